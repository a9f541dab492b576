// X servers and windows for the renderer tests: a plain window for the
// renderers to draw into, a private Xvfb of a chosen depth or without
// MIT-SHM, screenshots, and a stand-in for the XVideo calls that behaves
// like a server with an adaptor. Not part of the player.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xvlib.h>

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "players/media/linux/XVideoCalls.h"

namespace x_test {

// A mapped window of its own connection at (x, y), black, destroyed at the
// end. Check `id()` before use: 0 when there is no display.
class TestWindow {
public:
    TestWindow(int width, int height, int x = 0, int y = 0);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    Window id() const { return window_; }
    int32_t windowId() const { return static_cast<int32_t>(window_); }
    Display* display() const { return display_; }
    // The window's pixels as 8-bit R, G, B (the server's own copy).
    std::vector<uint8_t> rgb(int width, int height);

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

// An Xvfb of its own, the DISPLAY of the process while it lives.
class ScopedXServer {
public:
    // `screen` as Xvfb takes it ("640x480x16"); extra arguments after it.
    explicit ScopedXServer(const std::string& screen, const std::vector<std::string>& extra = {});
    ~ScopedXServer();
    ScopedXServer(const ScopedXServer&) = delete;
    ScopedXServer& operator=(const ScopedXServer&) = delete;

    bool running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// The number of open file descriptors of the process (an X connection is
// one).
int openDescriptors();

// Behaves like an X server's XVideo adaptors: lists the adaptors given,
// grabs free ports, makes the image formats it offers (laid out as common
// drivers do: YUY2 and UYVY rows of two bytes a pixel padded to 4, YV12
// luma rows padded to 4 and chroma rows padded to 4), and records puts.
class FakeXVideoCalls : public XVideoCalls {
public:
    struct Put {
        XvPortID port;
        Drawable drawable;
        bool shm;
        const char* data;
        int sourceWidth, sourceHeight;
        int destX, destY;
        unsigned destWidth, destHeight;
        // The first byte of the picture as the server read it: at once for
        // a put that carries its pixels, at the next sync for one from a
        // shared segment (or when the puts are looked at, as late as a
        // server behind the client may read it).
        unsigned char seen;
        bool read;
    };

    bool extension = true;
    bool adaptorsListed = true;
    std::vector<Adaptor> adaptors{{0x13, 100, 2}};
    std::set<XvPortID> busyPorts;
    std::set<int> imageIds;  // what the port makes
    // The largest image the port makes; larger requests are cut down.
    int maxWidth = 4096;
    int maxHeight = 4096;

    bool queryExtension(Display*) override { return extension; }
    bool queryAdaptors(Display*, Window, std::vector<Adaptor>& list) override;
    bool grabPort(Display*, XvPortID port) override;
    void ungrabPort(Display*, XvPortID port) override;
    XvImage* createImage(Display*, XvPortID, int id, int width, int height) override;
    XvImage* shmCreateImage(Display*, XvPortID, int id, int width, int height, XShmSegmentInfo* info) override;
    void freeImage(XvImage* image) override;
    void putImage(Display*, XvPortID port, Drawable drawable, GC, XvImage* image, int, int, unsigned sourceWidth,
                  unsigned sourceHeight, int destX, int destY, unsigned destWidth, unsigned destHeight) override;
    void shmPutImage(Display*, XvPortID port, Drawable drawable, GC, XvImage* image, int, int, unsigned sourceWidth,
                     unsigned sourceHeight, int destX, int destY, unsigned destWidth, unsigned destHeight) override;
    void sync(Display*) override;

    std::vector<Put> puts();
    std::set<XvPortID> grabbed();
    int liveImages();
    std::vector<int> createdIds();

private:
    XvImage* make(int id, int width, int height, XShmSegmentInfo* info);
    void readPending();  // under lock_

    std::mutex lock_;
    std::vector<Put> puts_;
    std::set<XvPortID> grabbed_;
    std::set<XvImage*> live_;
    std::vector<int> created_;
};

}  // namespace x_test
