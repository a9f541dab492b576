#ifndef ZEMB_TOOLS_ZEMBPLAY_NULLVIDEORENDER_H
#define ZEMB_TOOLS_ZEMBPLAY_NULLVIDEORENDER_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "players/media/VideoRenderInterface.h"

// A video renderer without a window: it has every picture decoded (planar
// YV12, as the XVideo renderer gets them, or RGB32, as the X image renderer
// gets them on a 24-bit screen) into memory and puts nothing, so a movie
// plays with its full decoding work and timing where there is no display,
// or without the cost of the put. Given a file, it writes every picture it
// shows there (YV12 only), as raw I420 at the picture's size, and the
// picture's time in milliseconds to a second file, one a line.
class NullVideoRender : public VideoRenderInterface {
public:
    explicit NullVideoRender(bool rgb32 = false, std::FILE* pictures = nullptr, std::FILE* times = nullptr)
        : rgb32_(rgb32), pictures_(pictures), times_(times) {
        setClassType("NullVideoRender");
    }

    // Each decode takes that many milliseconds more, as on a machine too
    // slow for the movie (0: none).
    void setSlowDecode(int32_t milliseconds) { slowMilliseconds_ = milliseconds; }

    bool open(VideoFormat* format) override;
    bool close() override;
    void setVisible(bool) override {}
    bool redraw() override { return format_.load() != nullptr; }
    int32_t decodeNext() override;
    void show() override;
    double frameTime() override;

private:
    std::atomic<VideoFormat*> format_{nullptr};
    std::vector<unsigned char> buffer_;
    int32_t stride_ = 0;
    bool rgb32_;
    std::FILE* pictures_;
    std::FILE* times_;
    int32_t slowMilliseconds_ = 0;
};

#endif
