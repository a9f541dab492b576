#ifndef ZEMB_PLAYERS_MEDIA_VIDEORENDERINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_VIDEORENDERINTERFACE_H

#include <atomic>
#include <cstdint>

#include "framework/GraphNode.h"

class VideoDecoderContextInterface;
class VideoFormat;

// The base of every video renderer: it decodes each picture straight into
// its own back buffer through its decoder (not owned) and puts it on the
// window the format names.
//
// The facade's thread opens, closes, redraws and sets the flags; the video
// play thread decodes and shows. The aspect ratio and full-screen flag
// matter only where a renderer scales.
class VideoRenderInterface : public GraphNode {
public:
    // Answers of decodeNext: those of the decoder.
    static constexpr int32_t pictureDecoded = 0;
    static constexpr int32_t nothingToShow = 1;
    static constexpr int32_t endOfStream = 2;

    // Chooses the colour space for the format and sets its render flags,
    // colour space and colour key; the format is kept (not owned).
    virtual bool open(VideoFormat* format) = 0;
    // Releases what open took; false when it was not open.
    virtual bool close() = 0;
    // Whether redraw puts the picture.
    virtual void setVisible(bool visible) = 0;
    // Recomputes where the picture goes and puts the current picture again.
    virtual bool redraw() = 0;
    // As redraw, but puts only a picture already shown: one decoded and
    // not yet shown (a pause stopped the play thread while it waited for
    // its time) goes on show at its time, not before.
    virtual bool redrawShown() { return redraw(); }
    virtual int32_t decodeNext() = 0;
    // Puts the picture decoded last.
    virtual void show() = 0;
    // The kept format's frame time in milliseconds; 0.0 without a format.
    virtual double frameTime() = 0;
    // Whether the window the pictures go to is hidden for now inside a
    // window on the screen, which the view shows as play begins: a picture
    // put there before is not seen. False once it shows, where no window on
    // the screen holds it (nothing put there is seen soon: the video window
    // of the normal window while compact mode hides it, a player minimised
    // or hidden), and where that cannot be told.
    virtual bool isWindowAboutToShow() { return false; }

    void setDecoder(VideoDecoderContextInterface* decoder) { decoder_.store(decoder); }
    VideoDecoderContextInterface* getDecoder() const { return decoder_.load(); }
    void setAspectRatio(int32_t x, int32_t y) {
        aspectX_.store(x);
        aspectY_.store(y);
    }
    int32_t getAspectX() const { return aspectX_.load(); }
    int32_t getAspectY() const { return aspectY_.load(); }
    void setFullScreen(bool fullScreen) { fullScreen_.store(fullScreen); }
    bool isFullScreen() const { return fullScreen_.load(); }

private:
    std::atomic<VideoDecoderContextInterface*> decoder_{nullptr};
    std::atomic<int32_t> aspectX_{-1};
    std::atomic<int32_t> aspectY_{-1};
    std::atomic<bool> fullScreen_{false};
};

#endif
