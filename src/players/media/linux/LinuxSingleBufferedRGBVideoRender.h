#ifndef ZEMB_PLAYERS_MEDIA_LINUX_LINUXSINGLEBUFFEREDRGBVIDEORENDER_H
#define ZEMB_PLAYERS_MEDIA_LINUX_LINUXSINGLEBUFFEREDRGBVIDEORENDER_H

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "players/media/VideoRenderInterface.h"
#include "players/media/linux/SharedImageSegment.h"
#include "players/media/linux/VideoWindowTarget.h"

// The video renderer without XVideo: one X image in the pixel format of
// the video window, put unscaled at the top left of the display rectangle
// of the window the format names at that moment (the display mode decides
// which), over a connection of its own. The image lives in shared memory when the
// server offers MIT-SHM. Its size and the colour space the decoder writes
// come from the image the server describes (bytes per line, bits per
// pixel, colour masks), so a depth-24 window with 32 bits per pixel gets
// RGB32 rows and a 16-bit one RGB565.
//
// It keeps two images: the picture last shown stays in one while the next
// is decoded into the other and waits for its time, so a redraw (the
// view's, for a window that was covered or moved) puts the picture on
// show and never one before its time. Decoding and puts hold one lock, so
// a redraw from the facade's thread never races the play thread's
// connection or indexes.
class LinuxSingleBufferedRGBVideoRender : public VideoRenderInterface {
public:
    // The largest picture side it takes (the decoder's own limit).
    static constexpr int32_t maxPictureSide = 4096;

    LinuxSingleBufferedRGBVideoRender();
    ~LinuxSingleBufferedRGBVideoRender() override;

    // False (and a log line) without an X display, a window to draw into,
    // a picture size of 1 to 4096 on each side or a pixel format the
    // decoder writes (15, 16, 24 or 32 bits, little-endian RGB).
    bool open(VideoFormat* format) override;
    // Releases the image and closes the connection; false when not open.
    bool close() override;
    void setVisible(bool visible) override { visible_.store(visible); }
    // Puts the picture last shown again while visible; a picture decoded
    // and not yet due stays back, and before the first show nothing is put.
    bool redraw() override;
    // The same as `redraw`.
    bool redrawShown() override;
    int32_t decodeNext() override;
    void show() override;
    double frameTime() override;
    bool isWindowAboutToShow() override;

    // Leaves MIT-SHM unused even where the server has it.
    void setShmAllowed(bool allowed) { shmAllowed_ = allowed; }
    bool usesShm() const { return useShm_; }
    bool isOpen();
    int32_t getStride() const { return stride_; }

private:
    struct Picture {
        XImage* image = nullptr;
        std::unique_ptr<unsigned char[]> buffer;
        SharedImageSegment segment;
    };

    // Both images, in shared memory where the server can attach it.
    bool createImages(Visual* visual, int depth, int width, int height);
    bool createImage(Picture& picture, Visual* visual, int depth, int width, int height);
    bool createShmImage(Picture& picture, Visual* visual, int depth, int width, int height);
    bool createPlainImage(Picture& picture, Visual* visual, int depth, int width, int height);
    // The colour space and stride of the images; false when the decoder has
    // no format for them.
    bool takePixelFormat(int depth);
    void destroyImages();
    void release();
    void put(int index);
    void putShown();

    std::mutex lock_;
    Display* display_ = nullptr;
    VideoWindowTarget target_;
    int screen_ = 0;
    Picture pictures_[2];
    bool useShm_ = false;
    bool shmAllowed_ = true;
    std::atomic<VideoFormat*> format_{nullptr};
    int32_t colorSpace_ = 0;
    int32_t stride_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    std::atomic<bool> visible_{false};
    // The image on show and the one holding a picture decoded and not yet
    // shown; -1 for none.
    int shown_ = -1;
    int pending_ = -1;
};

#endif
