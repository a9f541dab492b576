#ifndef ZEMB_PLAYERS_MEDIA_LINUX_LINUXDOUBLEBUFFEREDYUVVIDEORENDER_H
#define ZEMB_PLAYERS_MEDIA_LINUX_LINUXDOUBLEBUFFEREDYUVVIDEORENDER_H

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "players/media/VideoRenderInterface.h"
#include "players/media/linux/SharedImageSegment.h"
#include "players/media/linux/VideoWindowTarget.h"
#include "players/media/linux/XVideoCalls.h"

// The video renderer over XVideo: two YUV images (in shared memory where
// the server has MIT-SHM), one decoded into while the other stays on show,
// scaled by the server into the display rectangle or, in full screen, into
// the screen at the chosen aspect. It takes the first free port of an
// adaptor for input images and the first of YUY2, YV12 and UYVY that the
// port makes with a row layout the decoder can write (the row pitch sets
// the stride; a planar layout must match the decoder's planes).
//
// Each put goes to the window the format names at that moment, which the
// view changes with the display mode. Every put holds `putMutex`, so the
// play thread's show and the facade's redraw never use the connection at
// the same time.
class LinuxDoubleBufferedYUVVideoRender : public VideoRenderInterface {
public:
    struct ImageFormat {
        const char* fourCC;
        int32_t colorSpace;
    };
    // In the order they are tried.
    static const ImageFormat yuvImageFormats[3];
    static constexpr int32_t maxPictureSide = 4096;

    explicit LinuxDoubleBufferedYUVVideoRender(XVideoCalls& calls = XVideoCalls::library());
    ~LinuxDoubleBufferedYUVVideoRender() override;

    // False (and a log line) without an X display, a window, XVideo, a free
    // port of an input image adaptor or an image format it can make; it
    // leaves nothing open then.
    bool open(VideoFormat* format) override;
    bool close() override;
    void setVisible(bool visible) override { visible_.store(visible); }
    // Puts the picture last shown (recomputing where it goes); a picture
    // decoded and not yet due stays back for its time.
    bool redraw() override;
    // The same as `redraw`.
    bool redrawShown() override;
    // Decodes into the image not on show; a decoded picture becomes the
    // current one, shown by the next `show`.
    int32_t decodeNext() override;
    void show() override;
    double frameTime() override;
    bool isWindowAboutToShow() override;

    // Makes both images of the format at `position` of yuvImageFormats;
    // false (those made released again) when the port cannot.
    bool createImages(int width, int height, int position);

    // The XVideo image id of a four-character code: its bytes, lowest first.
    static int imageId(const char* fourCC);

    void setXVideoCalls(XVideoCalls& calls) { calls_ = &calls; }
    bool usesShm() const { return useShm_; }
    bool isOpen();
    int getCurrent() const { return current_.load(); }
    XvPortID getPort() const { return port_; }
    int32_t getStride() const { return stride_; }
    // Left, top, right, bottom of the picture in the window.
    void getDestination(int& left, int& top, int& right, int& bottom);

private:
    bool grabPort();
    bool makeImage(int index, int id, int width, int height, int32_t colorSpace);
    void releaseImages();
    void computeDestination();
    void put(int index);
    void release();

    XVideoCalls* calls_;
    std::mutex putMutex_;
    Display* display_ = nullptr;
    VideoWindowTarget target_;
    int screen_ = 0;
    XvPortID port_ = 0;
    XvImage* images_[2] = {nullptr, nullptr};
    SharedImageSegment segments_[2];
    std::unique_ptr<unsigned char[]> plainData_[2];
    bool useShm_ = false;
    std::atomic<VideoFormat*> format_{nullptr};
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    // The image decoded into last and the one on show (put by `show`).
    std::atomic<int> current_{0};
    std::atomic<int> shown_{0};
    // The current picture is decoded and not yet shown; a picture was
    // shown since the open.
    std::atomic<bool> unshown_{false};
    bool shownSinceOpen_ = false;
    int destLeft_ = 0;
    int destRight_ = 0;
    int destTop_ = 0;
    int destBottom_ = 0;
    std::atomic<bool> visible_{false};
    int32_t stride_ = 0;
};

#endif
