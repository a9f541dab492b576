// The picture through the display modes: the whole player plays a movie of
// one colour and switches normal, compact, full screen and back to normal;
// in each mode the video window the view shows holds the movie's pixels
// where the picture goes, read back from the X server. Paused, a mode
// change puts the picture standing there into the new window at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlayerHarness.h"
#include "players/media/ViewInfo.h"
#include "players/playerUI/UIHandler.h"

// Xlib's macros (Bool, Status) come after the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "players/media/linux/XErrorTrap.h"

using namespace std::chrono_literals;

namespace {

// The movie's colour, as the decoder turns it into RGB (the encoder rounds
// it a little).
constexpr int movieRed = 32;
constexpr int movieGreen = 112;
constexpr int movieBlue = 224;
constexpr int tolerance = 12;

// Where the view says the picture goes: its video window, at the display
// position; without XVideo (a virtual X server) the picture is put at its
// own size.
struct PictureSpot {
    int32_t mode = -1;
    Window window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// On the GUI thread.
PictureSpot pictureSpot(UIHandler& view) {
    PictureSpot spot;
    ViewInfo& info = view.getViewInfo();
    spot.mode = view.getDisplayMode();
    spot.window = static_cast<Window>(static_cast<uint32_t>(info.getWindowId()));
    spot.x = info.getDisplayX();
    spot.y = info.getDisplayY();
    spot.width = info.getVideoWidth();
    spot.height = info.getVideoHeight();
    return spot;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The share of the picture's pixels that show the movie's colour, read
// from the window on screen; 0 when the window is not on screen.
double shareOfMovieColour(Display* display, const PictureSpot& spot) {
    XWindowAttributes attributes{};
    if (spot.window == 0 || XGetWindowAttributes(display, spot.window, &attributes) == 0) return 0.0;
    if (attributes.map_state != IsViewable) return 0.0;
    const int width = std::min(spot.width, attributes.width - spot.x);
    const int height = std::min(spot.height, attributes.height - spot.y);
    if (spot.x < 0 || spot.y < 0 || width <= 0 || height <= 0) return 0.0;
    XImage* image = XGetImage(display, spot.window, spot.x, spot.y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return 0.0;
    int64_t matching = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            const int red = static_cast<int>((pixel >> 16) & 0xff);
            const int green = static_cast<int>((pixel >> 8) & 0xff);
            const int blue = static_cast<int>(pixel & 0xff);
            if (std::abs(red - movieRed) <= tolerance && std::abs(green - movieGreen) <= tolerance &&
                std::abs(blue - movieBlue) <= tolerance) {
                ++matching;
            }
        }
    }
    XDestroyImage(image);
    // Cut by the window, the picture counts as missing where it is cut.
    return static_cast<double>(matching) / (static_cast<double>(spot.width) * spot.height);
}

}  // namespace

TEST(PlayerDisplayModes, ThePictureFollowsEveryModeWhilePlayingAndPaused) {
    const std::string movie = playerMovie("modes-30s.avi");
    ASSERT_FALSE(movie.empty());
    PlayerHarness player;
    std::vector<std::string> failures;
    std::vector<std::string> seen;
    // A connection of the test's own; the renderers' error handler logs a
    // request on a window that went away instead of ending the process.
    XErrorTrap::install();
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    ASSERT_NE(display, nullptr);

    auto pictureShown = [&](const std::string& mode) {
        PictureSpot spot;
        double share = 0.0;
        // The put follows the mode change within a picture or two.
        const bool shown = player.waitFor([&] {
            spot = pictureSpot(*player.view());
            share = shareOfMovieColour(display.get(), spot);
            return share >= 0.99;
        },
                                          20s);
        seen.push_back(mode + ": window " + std::to_string(spot.window) + ", " + std::to_string(share * 100.0) +
                       " % of the picture");
        if (!shown) failures.push_back("no picture in " + mode + " mode (" + seen.back() + ")");
    };
    auto switchTo = [&](int32_t mode, const std::function<void()>& command) {
        player.gui(command);
        return player.waitFor([&] { return player.view()->getDisplayMode() == mode; });
    };

    EXPECT_EQ(player.run([&] {
        if (!player.waitFor([&] { return player.view()->isReady(); })) {
            failures.push_back("the player did not come up");
            return;
        }
        player.gui([&] { player.view()->openFile(movie); });
        if (!player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s)) {
            failures.push_back("the movie did not play");
            return;
        }
        pictureShown("normal");
        if (switchTo(1, [&] { player.view()->showCompact(); })) pictureShown("compact");
        if (switchTo(2, [&] { player.view()->showFullScreen(); })) pictureShown("full screen");
        if (switchTo(0, [&] { player.view()->showNormal(); })) pictureShown("normal again");
        if (player.playbackState() != "PlayPlayingState") {
            failures.push_back("not playing through the mode changes: " + player.playbackState());
        }
        // Paused, the picture moves with the mode too.
        player.gui([&] { player.view()->pause(); });
        if (!player.waitFor([&] { return player.playbackState() == "PlayPausedState"; })) {
            failures.push_back("did not pause: " + player.playbackState());
            return;
        }
        if (switchTo(1, [&] { player.view()->showCompact(); })) pictureShown("compact, paused");
        if (switchTo(0, [&] { player.view()->showNormal(); })) pictureShown("normal, paused");
    }),
              0);
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_EQ(seen.size(), 6u);
    for (const std::string& text : player.messageTexts()) ADD_FAILURE() << "message box: " << text;
}
