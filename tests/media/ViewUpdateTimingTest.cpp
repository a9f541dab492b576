// What the user sees of a movie while the view updates its information:
// volume steps (every 10 ms, as a drag of the volume bar sends them) and
// window moves (the same information sent again) never bring a picture on
// screen before its time on the playback clock. The picture is read back
// from the window; sync-22s.avi tells each picture's time by its colour
// (one grey level a second, a white flash at 0.48 s of each).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "FixtureMedia.h"
#include "PlaybackRig.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/PlaybackFacade.h"
#include "players/media/TimeBaseInterface.h"

using playback_test::Rig;

namespace {

// The grey of the pixel in the middle of the window (0-255), -1 when it
// cannot be read.
int middleGrey(Display* display, Window window) {
    XImage* image = XGetImage(display, window, 160, 120, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<int>((pixel >> 8) & 0xff);
}

}  // namespace

TEST(ViewUpdateTiming, NoPictureComesBeforeItsTimeThroughVolumeStepsAndMoves) {
    const std::string movie = test_support::fixtureMedia("make-player-media.sh", "player", "sync-22s.avi");
    ASSERT_FALSE(movie.empty());
    Rig rig;
    if (!rig.window.ok()) GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Other tests' windows come up at the top-left corner of the shared
    // server: a window they cover shows none of the pictures put into it.
    const auto window = static_cast<Window>(static_cast<uint32_t>(rig.window.id()));
    XMoveWindow(display, window, 947, 771);
    XRaiseWindow(display, window);
    XSync(display, False);
    MediaOpenRequest request;
    request.setFileName(movie);
    request.setFileType(0);
    rig.facade->applyViewInfo(&rig.info);
    ASSERT_TRUE(rig.facade->open(request));
    rig.facade->applyViewInfo(&rig.info);
    TimeBaseInterface* clock = rig.facade->getClock();
    ASSERT_NE(clock, nullptr);
    rig.facade->play();
    rig.facade->start();

    std::atomic<bool> done{false};
    std::thread view([&] {
        for (int step = 0; !done.load(); ++step) {
            rig.info.setVolume(step % 2 == 0 ? 60 : 90);
            rig.facade->applyViewInfo(&rig.info);
            // A move of the window: the information as it stands.
            if (step % 5 == 0) rig.facade->applyViewInfo(&rig.info);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    // Every look at the window: the picture there must be due by the
    // clock read just after the look.
    double earliest = 0.0;
    std::string worst;
    int second = -1;
    int flashes = 0;
    int secondsSeen = 0;
    bool inFlash = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (clock->getTime() < 3300.0 && std::chrono::steady_clock::now() < giveUp) {
        const int grey = middleGrey(display, window);
        const double now = clock->getTime();
        if (grey < 0) continue;
        double due = 0.0;
        if (grey >= 200) {
            if (second < 0) continue;
            due = second * 1000.0 + 480.0;
            if (!inFlash) ++flashes;
            inFlash = true;
        } else {
            // Luma 16 + 8 a second, as RGB.
            const int seen = static_cast<int>(std::lround(grey * 219.0 / 255.0 / 8.0));
            if (seen != second) ++secondsSeen;
            second = seen;
            due = second * 1000.0;
            inFlash = false;
        }
        if (due - now > earliest) {
            earliest = due - now;
            worst = "grey " + std::to_string(grey) + " due at " + std::to_string(due) + " ms seen at " +
                    std::to_string(now) + " ms";
        }
    }
    done.store(true);
    view.join();
    rig.facade->pause();
    rig.facade->close();
    XCloseDisplay(display);
    // A flash is one picture, which a loaded machine may drop as late; the
    // grey of each second stands for 24 more.
    EXPECT_GE(secondsSeen, 3) << "the pictures of the first three seconds were seen (and " << flashes
                              << " of their flashes)";
    // The clock is read after the look; a millisecond of rounding.
    EXPECT_LE(earliest, 2.0) << worst;
}
