// The X11 video renderers. The X image renderer on servers of depth 24,
// 16 and 15, with and without MIT-SHM: the colour space and stride taken
// from the image the server describes, the picture put unscaled at the
// display position, refusals (no display, no window, a picture of size 0
// or beyond the decoder's limit, a pixel format the decoder cannot write)
// and its own connection closed again. The XVideo renderer over a stand-in
// for the XVideo calls: the adaptor, port and image format it takes, what
// it releases when it gives up, the destination rectangle, the two images
// taking turns, and the puts; on a server without XVideo the render context
// falls back to the X image renderer.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ManualClock.h"
#include "RenderTestDoubles.h"
#include "XTestSupport.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "http/RecordingLog.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/PlaybackObserver.h"
#include "players/media/SystemTimeBase.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoRenderContext.h"
#include "players/media/linux/LinuxDoubleBufferedYUVVideoRender.h"
#include "players/media/linux/LinuxSingleBufferedRGBVideoRender.h"

using x_test::FakeXVideoCalls;
using x_test::ScopedXServer;
using x_test::TestWindow;

namespace {

constexpr int kYUY2 = 0x32595559;
constexpr int kYV12 = 0x32315659;
constexpr int kUYVY = 0x59565955;

// Paints every picture one colour (pure red) in the colour space asked
// for, at the format's stride, and remembers where it wrote.
class RedVideo : public render_test::ScriptedVideo {
public:
    RedVideo() { frames = {{40.0}, {80.0}, {120.0}}; }
    int32_t decode(VideoFormat* format) override {
        const int32_t answer = ScriptedVideo::decode(format);
        if (answer != 0) return answer;
        buffers.push_back(format->getFrameBuffer());
        strides.push_back(format->getStride());
        const int bytes = format->getColorSpace() == ColorSpace::RGB32 ? 4 : 2;
        for (int row = 0; row < format->getHeight(); ++row) {
            unsigned char* line = format->getFrameBuffer() + static_cast<size_t>(row) * format->getStride() * bytes;
            for (int column = 0; column < format->getWidth(); ++column) {
                unsigned char* pixel = line + column * bytes;
                switch (format->getColorSpace()) {
                    case ColorSpace::RGB32: pixel[0] = 0; pixel[1] = 0; pixel[2] = 255; pixel[3] = 0; break;
                    case ColorSpace::RGB565: pixel[0] = 0x00; pixel[1] = 0xf8; break;
                    case ColorSpace::RGB555: pixel[0] = 0x00; pixel[1] = 0x7c; break;
                    default: break;
                }
            }
        }
        return answer;
    }
    std::vector<unsigned char*> buffers;
    std::vector<int32_t> strides;
};

VideoFormat pictureFormat(int width, int height, int32_t window, int x = 0, int y = 0) {
    VideoFormat format;
    format.setWidth(width);
    format.setHeight(height);
    format.setWindowId(window);
    format.setDisplayX(x);
    format.setDisplayY(y);
    format.setDisplayWidth(width);
    format.setDisplayHeight(height);
    format.setFrameTime(0.0);
    return format;
}

TEST(RgbVideoRender, TakesThePixelFormatOfTheServerAndPutsThePictureUnscaled) {
    struct Case {
        const char* screen;
        std::vector<std::string> extra;
        int32_t colorSpace;  // 0: refused
        bool shm;
    };
    const Case cases[] = {
        {"640x480x24", {}, ColorSpace::RGB32, true},  // depth 24 lays out 32 bits a pixel
        {"640x480x24", {"-extension", "MIT-SHM"}, ColorSpace::RGB32, false},
        {"640x480x16", {}, ColorSpace::RGB565, true},
        {"640x480x15", {"-extension", "MIT-SHM"}, ColorSpace::RGB555, false},

        {"640x480x8", {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + (c.shm ? " with MIT-SHM" : ""));
        RecordingLog log;
        ScopedXServer server(c.screen, c.extra);
        ASSERT_TRUE(server.running());
        TestWindow window(400, 300);
        ASSERT_NE(window.id(), 0u);
        LinuxSingleBufferedRGBVideoRender render;
        VideoFormat format = pictureFormat(322, 242, window.windowId(), 10, 20);
        ASSERT_EQ(render.open(&format), c.colorSpace != 0);
        if (c.colorSpace == 0) {
            EXPECT_TRUE(log.mentions("are none the decoder writes"));
            EXPECT_FALSE(render.isOpen());
            continue;
        }
        EXPECT_EQ(format.getColorSpace(), c.colorSpace);
        EXPECT_EQ(format.getRenderFlags(), 1);
        EXPECT_EQ(format.getColorKey(), -1);
        EXPECT_EQ(render.usesShm(), c.shm);
        EXPECT_GE(render.getStride(), 322);
        RedVideo video;
        render.setDecoder(&video);
        EXPECT_EQ(render.decodeNext(), 0);
        EXPECT_EQ(video.strides.back(), render.getStride());
        render.show();
        EXPECT_DOUBLE_EQ(render.frameTime(), 40.0);
        // The put went out flushed, not synced: the server may read it a
        // moment after the screenshot's request.
        std::vector<uint8_t> pixels;
        for (int tries = 0; tries < 600; ++tries) {
            pixels = window.rgb(400, 300);
            // A large put goes out in several requests, top rows first.
            const size_t last = (261 * 400 + 331) * 3;
            if (pixels[(20 * 400 + 10) * 3] == 255 && pixels[last] == 255) break;
            usleep(5000);
        }
        auto at = [&](int x, int y) {
            const size_t i = (static_cast<size_t>(y) * 400 + x) * 3;
            return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
        };
        const std::vector<int> red{255, 0, 0}, black{0, 0, 0};
        EXPECT_EQ(at(10, 20), red);
        EXPECT_EQ(at(331, 261), red);
        EXPECT_EQ(at(9, 20), black);
        EXPECT_EQ(at(10, 19), black);
        EXPECT_EQ(at(332, 262), black);
        EXPECT_TRUE(render.close());
    }
}

int linesWith(RecordingLog& log, const std::string& text) {
    int count = 0;
    for (const std::string& line : log.lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Waits until the server shows the colour at (x, y) of the window: a put
// goes out flushed, not synced.
bool showsColour(TestWindow& window, int width, int height, int x, int y, const std::vector<uint8_t>& colour) {
    for (int tries = 0; tries < 600; ++tries) {
        const std::vector<uint8_t> pixels = window.rgb(width, height);
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        if (pixels.size() > i + 2 && std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 3) == colour) {
            return true;
        }
        usleep(5000);
    }
    return false;
}

// The view moves the picture to another window when the display mode
// changes and says so through the format's window id: the next put goes
// there, through shared memory and through the connection alike; a window
// that has gone takes no put, and the renderer keeps going.
TEST(RgbVideoRender, PutsIntoTheWindowTheFormatNamesAtThatMoment) {
    const std::vector<uint8_t> red{255, 0, 0}, black{0, 0, 0};
    for (bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "with MIT-SHM" : "through the connection");
        ScopedXServer server("640x480x24");
        ASSERT_TRUE(server.running());
        TestWindow normal(200, 150, 0, 0);
        TestWindow compact(200, 150, 300, 0);
        RecordingLog log;
        LinuxSingleBufferedRGBVideoRender render;
        render.setShmAllowed(shm);
        VideoFormat format = pictureFormat(120, 90, normal.windowId(), 4, 6);
        ASSERT_TRUE(render.open(&format));
        EXPECT_EQ(render.usesShm(), shm);
        RedVideo video;
        render.setDecoder(&video);
        render.setVisible(true);
        ASSERT_EQ(render.decodeNext(), 0);
        render.show();
        EXPECT_TRUE(showsColour(normal, 200, 150, 4, 6, red));

        // A mode change: the redraw puts the picture into the new window
        // at once, the play thread's next picture goes there too.
        format.setWindowId(compact.windowId());
        format.setDisplayX(10);
        format.setDisplayY(12);
        EXPECT_TRUE(render.redraw());
        EXPECT_TRUE(showsColour(compact, 200, 150, 10, 12, red));
        EXPECT_TRUE(showsColour(compact, 200, 150, 129, 101, red));
        EXPECT_EQ(compact.rgb(200, 150)[(11 * 200 + 9) * 3], 0) << "unscaled, at the display position";
        ASSERT_EQ(render.decodeNext(), 0);
        render.show();
        EXPECT_TRUE(showsColour(compact, 200, 150, 10, 12, red));

        // A window that is gone: nothing is put, one log line.
        format.setWindowId(0x3ffffff);
        render.show();
        render.show();
        EXPECT_EQ(linesWith(log, "no window " + std::to_string(0x3ffffff)), 1);
        format.setWindowId(normal.windowId());
        ASSERT_EQ(render.decodeNext(), 0);
        render.show();
        EXPECT_TRUE(showsColour(normal, 200, 150, 10, 12, red));
        EXPECT_TRUE(render.close());
    }
}

// Over TCP the server cannot tell who the client is and refuses to attach
// a segment only its owner may read, as a remote display would: the
// renderer falls back to putting through the connection, the same
// picture in the same place.
TEST(RgbVideoRender, FallsBackToTheConnectionWhereTheServerCannotAttach) {
    ScopedXServer server("640x480x24", {"-listen", "tcp"});
    ASSERT_TRUE(server.running());
    setenv("DISPLAY", ("127.0.0.1" + server.display()).c_str(), 1);
    TestWindow window(200, 150);
    ASSERT_NE(window.id(), 0u);
    RecordingLog log;
    LinuxSingleBufferedRGBVideoRender render;
    VideoFormat format = pictureFormat(120, 90, window.windowId(), 4, 6);
    ASSERT_TRUE(render.open(&format));
    EXPECT_FALSE(render.usesShm());
    EXPECT_TRUE(log.mentions("MIT-SHM failed"));
    RedVideo video;
    render.setDecoder(&video);
    ASSERT_EQ(render.decodeNext(), 0);
    render.show();
    const std::vector<uint8_t> red{255, 0, 0}, black{0, 0, 0};
    EXPECT_TRUE(showsColour(window, 200, 150, 4, 6, red));
    EXPECT_TRUE(showsColour(window, 200, 150, 123, 95, red));
    EXPECT_TRUE(showsColour(window, 200, 150, 124, 96, black));
}

TEST(RgbVideoRender, RefusesWhatItCannotShowWithALogLine) {
    ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    TestWindow window(320, 240);
    struct Case {
        const char* name;
        int width, height;
        int32_t window;
        const char* line;
    };
    const Case cases[] = {
        {"no picture size", 0, 240, window.windowId(), "no picture of 0x240"},
        {"a negative height", 320, -5, window.windowId(), "no picture of 320x-5"},
        {"beyond the decoder's limit", 5000, 240, window.windowId(), "no picture of 5000x240"},
        {"no window", 320, 240, 0, "no window 0"},
        {"a window that does not exist", 320, 240, 0x3ffffff, "to draw into"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        LinuxSingleBufferedRGBVideoRender render;
        VideoFormat format = pictureFormat(c.width, c.height, c.window);
        EXPECT_FALSE(render.open(&format));
        EXPECT_TRUE(log.mentions(c.line)) << c.line;
        EXPECT_FALSE(render.isOpen());
        EXPECT_EQ(render.decodeNext(), 2);
        render.show();  // nothing to put, no crash
    }
    // Larger than the screen but within the limit: shown, cut by the window.
    LinuxSingleBufferedRGBVideoRender render;
    VideoFormat large = pictureFormat(1920, 1080, window.windowId());
    ASSERT_TRUE(render.open(&large));
    RedVideo video;
    render.setDecoder(&video);
    EXPECT_EQ(render.decodeNext(), 0);
    render.show();
    EXPECT_EQ(window.rgb(1, 1), (std::vector<uint8_t>{255, 0, 0}));
}

TEST(RgbVideoRender, NoDisplayMeansNoRenderer) {
    RecordingLog log;
    const char* previous = getenv("DISPLAY");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("DISPLAY", ":9999", 1);
    LinuxSingleBufferedRGBVideoRender rgb;
    FakeXVideoCalls calls;
    LinuxDoubleBufferedYUVVideoRender yuv(calls);
    VideoFormat format = pictureFormat(320, 240, 1);
    EXPECT_FALSE(rgb.open(&format));
    EXPECT_FALSE(yuv.open(&format));
    if (previous != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    EXPECT_TRUE(log.mentions("RGB video render: no X display"));
    EXPECT_TRUE(log.mentions("XVideo render: no X display"));
}

TEST(VideoRenderConnections, ClosingARendererClosesItsConnection) {
    ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    TestWindow window(320, 240);
    const int before = x_test::openDescriptors();
    {
        LinuxSingleBufferedRGBVideoRender render;
        VideoFormat format = pictureFormat(320, 240, window.windowId());
        ASSERT_TRUE(render.open(&format));
        ASSERT_TRUE(render.open(&format));  // a second movie: the first connection goes
        EXPECT_EQ(x_test::openDescriptors(), before + 1);
        EXPECT_TRUE(render.close());
        EXPECT_EQ(x_test::openDescriptors(), before);
        EXPECT_FALSE(render.close());
        ASSERT_TRUE(render.open(&format));
    }  // the destructor closes too
    EXPECT_EQ(x_test::openDescriptors(), before);

    FakeXVideoCalls calls;
    calls.imageIds = {kYUY2};
    LinuxDoubleBufferedYUVVideoRender render(calls);
    VideoFormat format = pictureFormat(320, 240, window.windowId());
    ASSERT_TRUE(render.open(&format));
    ASSERT_TRUE(render.open(&format));
    EXPECT_EQ(x_test::openDescriptors(), before + 1);
    EXPECT_TRUE(render.close());
    EXPECT_EQ(x_test::openDescriptors(), before);
    EXPECT_TRUE(calls.grabbed().empty());
    EXPECT_EQ(calls.liveImages(), 0);
}

TEST(VideoRenderConnections, WithoutXVideoTheContextFallsBackToTheXImageRenderer) {
    // A virtual server has no XVideo adaptor: the real calls say so.
    ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    TestWindow window(320, 240);
    RecordingLog log;
    const int before = x_test::openDescriptors();
    LinuxDoubleBufferedYUVVideoRender yuv;
    LinuxSingleBufferedRGBVideoRender rgb;
    VideoRenderContext context;
    context.addObjectPointer("doubleBufferedYUVVideoRender", &yuv);
    context.addObjectPointer("singleBufferedRGBVideoRender", &rgb);
    VideoFormat format = pictureFormat(320, 240, window.windowId());
    ASSERT_TRUE(context.open(&format));
    EXPECT_EQ(context.getActive(), &rgb);
    EXPECT_FALSE(yuv.isOpen());
    EXPECT_TRUE(log.mentions("XVideo render: "));
    EXPECT_TRUE(log.mentions("Using Single-Buffered RGB Render"));
    EXPECT_EQ(x_test::openDescriptors(), before + 1) << "the XVideo renderer's connection is closed again";
    EXPECT_TRUE(context.close());
    EXPECT_EQ(x_test::openDescriptors(), before);
}

TEST(YuvVideoRender, TakesTheFirstImageFormatThePortMakes) {
    ScopedXServer server("1280x1024x24");
    ASSERT_TRUE(server.running());
    TestWindow window(320, 240);
    struct Case {
        std::set<int> offered;
        int32_t colorSpace;  // 0: refused
        std::vector<int> tried;
    };
    const Case cases[] = {
        {{kYUY2, kYV12, kUYVY}, ColorSpace::YUY2, {kYUY2, kYUY2}},
        {{kYV12}, ColorSpace::YV12, {kYUY2, kYV12, kYV12}},
        {{kUYVY}, ColorSpace::UYVY, {kYUY2, kYV12, kUYVY, kUYVY}},
        // None: tried with shared memory, then through the connection.
        {{}, 0, {kYUY2, kYV12, kUYVY, kYUY2, kYV12, kUYVY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorSpace);
        RecordingLog log;
        FakeXVideoCalls calls;
        calls.imageIds = c.offered;
        LinuxDoubleBufferedYUVVideoRender render(calls);
        VideoFormat format = pictureFormat(320, 240, window.windowId());
        EXPECT_EQ(render.open(&format), c.colorSpace != 0);
        EXPECT_EQ(calls.createdIds(), c.tried);
        if (c.colorSpace == 0) {
            EXPECT_TRUE(calls.grabbed().empty()) << "the port is released again";
            EXPECT_EQ(calls.liveImages(), 0);
            EXPECT_FALSE(render.isOpen());
            EXPECT_TRUE(log.mentions("makes none of the YUY2, YV12 and UYVY images"));
            continue;
        }
        EXPECT_EQ(format.getColorSpace(), c.colorSpace);
        EXPECT_EQ(format.getRenderFlags(), 3);
        EXPECT_EQ(format.getColorKey(), -1);
        EXPECT_TRUE(render.usesShm());
        EXPECT_EQ(calls.liveImages(), 2);
        EXPECT_EQ(render.getStride(), c.colorSpace == ColorSpace::YV12 ? 320 : 320);
    }
    // An image cut down to the port's largest size is not one the decoder
    // can fill.
    FakeXVideoCalls small;
    small.imageIds = {kYUY2, kYV12};
    small.maxWidth = 256;
    LinuxDoubleBufferedYUVVideoRender render(small);
    VideoFormat format = pictureFormat(320, 240, window.windowId());
    EXPECT_FALSE(render.open(&format));
    EXPECT_EQ(small.liveImages(), 0);
}

TEST(YuvVideoRender, TakesTheFirstFreePortOfAnInputImageAdaptor) {
    ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    TestWindow window(320, 240);
    struct Case {
        const char* name;
        bool extension, listed;
        std::vector<XVideoCalls::Adaptor> adaptors;
        std::set<XvPortID> busy;
        XvPortID port;  // 0: refused
        const char* line;
    };
    const Case cases[] = {
        {"first port", true, true, {{0x13, 100, 2}}, {}, 100, ""},
        {"first free port", true, true, {{0x13, 100, 3}}, {100, 101}, 102, ""},
        {"output and video-only adaptors passed over", true, true, {{0x12, 50, 1}, {0x05, 60, 1}, {0x11, 70, 1}},
         {}, 70, ""},
        {"every port busy", true, true, {{0x13, 100, 2}}, {100, 101}, 0, "no free port"},
        {"no adaptor for images", true, true, {{0x12, 50, 4}}, {}, 0, "no free port"},
        {"no adaptors listed", true, false, {}, {}, 0, "lists no adaptors"},
        {"no XVideo", false, true, {{0x13, 100, 2}}, {}, 0, "no XVideo extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        FakeXVideoCalls calls;
        calls.imageIds = {kYUY2};
        calls.extension = c.extension;
        calls.adaptorsListed = c.listed;
        calls.adaptors = c.adaptors;
        calls.busyPorts = c.busy;
        LinuxDoubleBufferedYUVVideoRender render(calls);
        VideoFormat format = pictureFormat(320, 240, window.windowId());
        EXPECT_EQ(render.open(&format), c.port != 0);
        EXPECT_EQ(render.getPort(), c.port);
        if (c.port == 0) {
            EXPECT_TRUE(log.mentions(c.line)) << c.line;
            EXPECT_TRUE(calls.grabbed().empty());
        } else {
            EXPECT_EQ(calls.grabbed(), std::set<XvPortID>{c.port});
        }
    }
}

// The view moves the picture to another window when the display mode
// changes: every put goes to the window the format names at that moment.
TEST(YuvVideoRender, PutsIntoTheWindowTheFormatNamesAtThatMoment) {
    ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    TestWindow normal(320, 240);
    TestWindow compact(320, 240, 320, 0);
    RecordingLog log;
    FakeXVideoCalls calls;
    calls.imageIds = {kYUY2};
    LinuxDoubleBufferedYUVVideoRender render(calls);
    VideoFormat format = pictureFormat(320, 240, normal.windowId());
    ASSERT_TRUE(render.open(&format));
    render.setVisible(true);
    EXPECT_TRUE(render.redraw());
    format.setWindowId(compact.windowId());
    EXPECT_TRUE(render.redraw());
    render.show();
    format.setWindowId(0x3ffffff);  // gone: no put
    render.show();
    format.setWindowId(normal.windowId());
    render.show();
    std::vector<Drawable> drawables;
    for (const FakeXVideoCalls::Put& put : calls.puts()) drawables.push_back(put.drawable);
    EXPECT_EQ(drawables, (std::vector<Drawable>{normal.id(), compact.id(), compact.id(), normal.id()}));
    EXPECT_EQ(linesWith(log, "no window " + std::to_string(0x3ffffff)), 1);
}

// Each decode fills the picture with its number, from 1 on.
class NumberedVideo : public render_test::ScriptedVideo {
public:
    int32_t decode(VideoFormat* format) override {
        const int32_t answer = ScriptedVideo::decode(format);
        if (answer != 0) return answer;
        std::memset(format->getFrameBuffer(), ++number, static_cast<size_t>(format->getStride()) * 2 *
                                                             static_cast<size_t>(format->getHeight()));
        return answer;
    }
    int number = 0;
};

// With shared memory the server reads a picture from its image's segment
// only as it gets round to the put, and the picture after next is decoded
// into that segment (at once where play runs late). Each put waits until
// the server has read it, so the server shows every picture as put, however
// far behind it runs. (The put only flushed: a server two puts behind
// showed a later picture in the place of an earlier one.)
TEST(YuvVideoRender, TheServerHasReadEachPictureBeforeItsImageIsDecodedIntoAgain) {
    ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    TestWindow window(320, 240);
    FakeXVideoCalls calls;
    calls.imageIds = {kYUY2};
    LinuxDoubleBufferedYUVVideoRender render(calls);
    VideoFormat format = pictureFormat(64, 48, window.windowId());
    ASSERT_TRUE(render.open(&format));
    render.setVisible(true);
    NumberedVideo video;
    video.frames = {{40.0}, {80.0}, {120.0}, {160.0}, {200.0}, {240.0}};
    render.setDecoder(&video);
    for (int picture = 1; picture <= 6; ++picture) {
        ASSERT_EQ(render.decodeNext(), 0);
        render.show();
        EXPECT_TRUE(render.redraw());  // the view's redraw of the picture on show
    }
    std::vector<int> seen;
    for (const FakeXVideoCalls::Put& put : calls.puts()) {
        EXPECT_TRUE(put.shm);
        seen.push_back(put.seen);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
}

TEST(YuvVideoRender, DestinationAndTheTwoImagesTakingTurns) {
    ScopedXServer server("1280x1024x24");
    ASSERT_TRUE(server.running());
    TestWindow window(640, 480);
    FakeXVideoCalls calls;
    calls.imageIds = {kYUY2};
    LinuxDoubleBufferedYUVVideoRender render(calls);
    VideoFormat format = pictureFormat(320, 240, window.windowId(), 10, 20);
    ASSERT_TRUE(render.open(&format));
    int left, top, right, bottom;
    render.getDestination(left, top, right, bottom);
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({10, 20, 330, 260}));

    // Invisible: the rectangle follows, nothing is put.
    format.setDisplayWidth(640);
    format.setDisplayHeight(480);
    EXPECT_TRUE(render.redraw());
    render.getDestination(left, top, right, bottom);
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({10, 20, 650, 500}));
    EXPECT_TRUE(calls.puts().empty());

    // Full screen at the movie's aspect: letterboxed on the 1280x1024 screen.
    VideoFormat vga = pictureFormat(640, 480, window.windowId());
    ASSERT_TRUE(render.open(&vga));
    render.setFullScreen(true);
    render.setAspectRatio(0, 0);
    render.setVisible(true);
    EXPECT_TRUE(render.redraw());
    render.getDestination(left, top, right, bottom);
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({0, 32, 1280, 992}));
    ASSERT_EQ(calls.puts().size(), 1u);
    const FakeXVideoCalls::Put put = calls.puts().back();
    EXPECT_TRUE(put.shm);
    EXPECT_EQ(put.drawable, window.id());
    EXPECT_EQ(std::vector<int>({put.sourceWidth, put.sourceHeight, put.destX, put.destY, int(put.destWidth),
                                int(put.destHeight)}),
              std::vector<int>({640, 480, 0, 32, 1280, 960}));

    // Decoding goes into the image not on show, which then goes on show.
    RedVideo video;
    video.frames = {{40.0}, {80.0, 1}, {120.0}};
    render.setDecoder(&video);
    EXPECT_EQ(render.getCurrent(), 0);
    EXPECT_EQ(render.decodeNext(), 0);
    EXPECT_EQ(render.getCurrent(), 1);
    render.show();
    const char* first = calls.puts().back().data;
    EXPECT_EQ(reinterpret_cast<const char*>(video.buffers[0]), first);
    EXPECT_EQ(render.decodeNext(), 1);  // nothing new: the picture on show stays
    EXPECT_EQ(render.getCurrent(), 1);
    EXPECT_EQ(render.decodeNext(), 0);
    EXPECT_EQ(render.getCurrent(), 0);
    render.show();
    EXPECT_NE(calls.puts().back().data, first);
    EXPECT_EQ(video.strides, (std::vector<int32_t>{640, 640}));
    EXPECT_DOUBLE_EQ(render.frameTime(), 120.0);
    EXPECT_TRUE(render.close());
    EXPECT_DOUBLE_EQ(render.frameTime(), 0.0);
    EXPECT_EQ(render.decodeNext(), 2);
}

// A redraw puts only the picture already shown: one decoded and waiting
// for its time (during play, or the key picture trick play was about to
// show before a stop) comes at its time, not before, whether the redraw
// is the play thread's at its start or the view's (a volume step, a
// window moved). The next picture is never decoded into the one on show.
TEST(YuvVideoRender, RedrawLeavesAPictureNotYetShownForItsTime) {
    ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    TestWindow window(320, 240);
    FakeXVideoCalls calls;
    calls.imageIds = {kYUY2};
    LinuxDoubleBufferedYUVVideoRender render(calls);
    VideoFormat format = pictureFormat(320, 240, window.windowId());
    ASSERT_TRUE(render.open(&format));
    render.setVisible(true);
    RedVideo video;
    render.setDecoder(&video);
    ASSERT_EQ(render.decodeNext(), 0);
    EXPECT_TRUE(render.redrawShown());
    EXPECT_TRUE(calls.puts().empty()) << "nothing shown yet";
    render.show();
    ASSERT_EQ(render.decodeNext(), 0);
    EXPECT_TRUE(render.redrawShown());
    ASSERT_EQ(calls.puts().size(), 2u);
    EXPECT_EQ(calls.puts().back().data, reinterpret_cast<const char*>(video.buffers[0]));
    EXPECT_TRUE(render.redraw());
    EXPECT_EQ(calls.puts().back().data, reinterpret_cast<const char*>(video.buffers[0]));
    // Stopped before its time and decoded over: still not into the one on show.
    ASSERT_EQ(render.decodeNext(), 0);
    EXPECT_NE(video.buffers[2], video.buffers[0]);
    EXPECT_TRUE(render.redraw());
    EXPECT_EQ(calls.puts().back().data, reinterpret_cast<const char*>(video.buffers[0]));
    render.show();
    EXPECT_TRUE(render.redrawShown());
    EXPECT_EQ(calls.puts().back().data, reinterpret_cast<const char*>(video.buffers[2]));
    EXPECT_TRUE(render.close());
}

// Paints picture i in colours[i] (RGB32 only).
class ColouredVideo : public render_test::ScriptedVideo {
public:
    explicit ColouredVideo(std::vector<std::vector<uint8_t>> colours) : colours_(std::move(colours)) {
        for (size_t i = 0; i < colours_.size(); ++i) frames.push_back({40.0 * static_cast<double>(i + 1)});
    }
    int32_t decode(VideoFormat* format) override {
        const size_t index = painted_;
        const int32_t answer = ScriptedVideo::decode(format);
        if (answer != 0) return answer;
        ++painted_;
        const std::vector<uint8_t>& colour = colours_[index];
        for (int row = 0; row < format->getHeight(); ++row) {
            unsigned char* line = format->getFrameBuffer() + static_cast<size_t>(row) * format->getStride() * 4;
            for (int column = 0; column < format->getWidth(); ++column) {
                unsigned char* pixel = line + column * 4;
                pixel[0] = colour[2];
                pixel[1] = colour[1];
                pixel[2] = colour[0];
                pixel[3] = 0;
            }
        }
        return answer;
    }

private:
    std::vector<std::vector<uint8_t>> colours_;
    size_t painted_ = 0;
};

// What the user sees after a redraw while picture N is on show and N+1 is
// decoded and waits for its time: the window was covered (cleared here)
// and the view redraws, for a volume step or a window move. It shows N;
// N+1 comes with its show. Before anything was shown a redraw puts
// nothing. Through shared memory and through the connection alike.
TEST(RgbVideoRender, RedrawPutsThePictureOnShowNotTheOneWaitingForItsTime) {
    const std::vector<uint8_t> red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, black{0, 0, 0};
    for (bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "with MIT-SHM" : "through the connection");
        ScopedXServer server("640x480x24");
        ASSERT_TRUE(server.running());
        TestWindow window(200, 150, 0, 0);
        LinuxSingleBufferedRGBVideoRender render;
        render.setShmAllowed(shm);
        VideoFormat format = pictureFormat(120, 90, window.windowId(), 4, 6);
        ASSERT_TRUE(render.open(&format));
        ColouredVideo video({red, blue, green});
        render.setDecoder(&video);
        render.setVisible(true);
        auto cover = [&window] {
            XClearWindow(window.display(), window.id());
            XSync(window.display(), False);
        };
        auto shows = [&window](const std::vector<uint8_t>& colour) {
            // A put through the connection is flushed, not synced: the
            // server may take it after a look through another connection.
            // So the look waits for the colour expected (a wrong picture
            // never turns into it), 5 s at most.
            const size_t i = (static_cast<size_t>(50) * 200 + 60) * 3;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            std::vector<uint8_t> seen;
            for (;;) {
                const std::vector<uint8_t> pixels = window.rgb(200, 150);
                seen.assign(pixels.begin() + i, pixels.begin() + i + 3);
                if (seen == colour || std::chrono::steady_clock::now() > giveUp) return seen;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };

        ASSERT_EQ(render.decodeNext(), 0);
        EXPECT_TRUE(render.redraw());
        EXPECT_TRUE(render.redrawShown());
        EXPECT_EQ(shows(black), black) << "nothing shown yet";
        render.show();
        EXPECT_EQ(shows(red), red);

        ASSERT_EQ(render.decodeNext(), 0);  // blue, not yet due
        cover();
        EXPECT_TRUE(render.redraw());
        EXPECT_EQ(shows(red), red);
        cover();
        EXPECT_TRUE(render.redrawShown());
        EXPECT_EQ(shows(red), red);
        render.show();
        EXPECT_EQ(shows(blue), blue);
        cover();
        EXPECT_TRUE(render.redraw());
        EXPECT_EQ(shows(blue), blue);

        // A frame with nothing new leaves the picture on show as it is.
        video.frames.insert(video.frames.begin() + 2, {100.0, 1});
        ASSERT_EQ(render.decodeNext(), 1);
        render.show();
        cover();
        EXPECT_TRUE(render.redraw());
        EXPECT_EQ(shows(blue), blue);
        ASSERT_EQ(render.decodeNext(), 0);  // green
        render.show();
        EXPECT_EQ(shows(green), green);
        EXPECT_TRUE(render.close());
    }
}

}  // namespace

// The play thread starts the clock, which the sound follows, once its first
// picture can be seen: where the view is about to map the video window (it
// hides it while stopped), it waits for that, 2 s at most; where no window
// on the screen holds the video window, it starts at once. A child window
// of a window on the screen stands for the player's video window, mapped
// by "the view" from the play thread's waits when the test's clock says.
// (Every start of play into a video window inside a hidden window, such as
// the normal window's while compact mode hides it, cost 2 s.)
TEST(VideoWindowWait, PlayStartsAtOnceWhereTheVideoWindowIsNotOnTheScreen) {
    struct Case {
        const char* what;
        bool playerShown;
        // When the view maps the video window (ms from the start of play);
        // 0 mapped already, negative never.
        double mappedAt;
        // When the sound starts, and with it the first picture.
        double soundFrom, soundTo;
        // The video window is a top-level window itself.
        bool topLevel = false;
    } cases[] = {
        {"the video window shows", true, 0.0, 0.0, 0.0},
        {"the view maps it as play begins", true, 20.0, 20.0, 20.0},
        {"it stays hidden in a window on the screen", true, -1.0, 1980.0, 2000.0},
        {"its window is hidden (the normal window in compact mode)", false, -1.0, 0.0, 0.0},
        {"its window is hidden, it is mapped (a hidden player)", false, 0.0, 0.0, 0.0},
        {"it is a window of its own, not mapped", false, -1.0, 0.0, 0.0, true},
    };
    ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Window player =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0, 0);
        const Window video =
            XCreateSimpleWindow(display, c.topLevel ? DefaultRootWindow(display) : player, 10, 10, 160, 120, 0, 0, 0);
        if (c.playerShown) XMapWindow(display, player);
        if (c.mappedAt == 0.0) XMapWindow(display, video);
        XSync(display, False);

        media_test::ManualClock clock{0};
        SystemTimeBase timeBase{clock};
        const auto wall = [&clock] { return static_cast<double>(clock.nowMicroseconds()) / 1000.0; };
        LinuxSingleBufferedRGBVideoRender render;
        VideoRenderContext context;
        context.addObjectPointer("singleBufferedRGBVideoRender", &render);
        EventSupport events;
        context.addObjectPointer("controlEventSupport", &events);
        bool mapped = c.mappedAt == 0.0;
        context.setSleeper([&](int ms) {
            clock.advanceMs(ms);
            if (!mapped && c.mappedAt > 0.0 && wall() >= c.mappedAt) {
                XMapWindow(display, video);
                XSync(display, False);
                mapped = true;
            }
        });
        class Seen : public PlaybackObserver {
        public:
            explicit Seen(std::function<double()> wall) : wall_(std::move(wall)) {}
            void frameShown(double, double, bool) override {
                std::lock_guard<std::mutex> guard(lock);
                at.push_back(wall_());
            }
            void frameSkipped() override {}
            void frameShownStill(bool) override {}
            std::mutex lock;
            std::vector<double> at;

        private:
            std::function<double()> wall_;
        } seen(wall);
        context.setObserver(&seen);
        VideoFormat format = pictureFormat(160, 120, static_cast<int32_t>(video));
        ASSERT_TRUE(context.open(&format));
        RedVideo pictures;
        pictures.frames = {{0.0}, {40.0}, {80.0}};
        context.setDecoder(&pictures);
        context.setTimeBase(&timeBase);
        std::atomic<bool> ended{false};
        struct EndListener : Listener {
            std::atomic<bool>* ended;
            void propertyChange(Event) override { *ended = true; }
        } listener;
        listener.ended = &ended;
        events.addListener(&listener);
        ASSERT_TRUE(context.startPlayThread());
        for (int k = 0; k < 5000 && !ended; ++k) usleep(1000);
        context.stopPlayThread();
        ASSERT_TRUE(ended.load());
        // Where the clock started, and the sound with it.
        const double soundStart = wall() - timeBase.getTime();
        EXPECT_GE(soundStart, c.soundFrom);
        EXPECT_LE(soundStart, c.soundTo);
        std::lock_guard<std::mutex> guard(seen.lock);
        ASSERT_EQ(seen.at.size(), 3u);
        EXPECT_GE(seen.at[0], soundStart);
        EXPECT_LE(seen.at[0], soundStart + 1.0);
        EXPECT_DOUBLE_EQ(seen.at[1], soundStart + 40.0);
        EXPECT_DOUBLE_EQ(seen.at[2], soundStart + 80.0);
        context.close();
        XDestroyWindow(display, video);
        XDestroyWindow(display, player);
        XSync(display, False);
    }
    XCloseDisplay(display);
}
