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

#include <QTest>
#include <QWidget>

#include "PlayerHarness.h"
#include "players/media/PictureGeometry.h"
#include "players/media/ViewInfo.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/Color.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/UIWindow.h"
#include "tools/ZembLock.h"

// Xlib's macros (Bool, Status) come after the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "WindowReadBack.h"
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
// own size, centred on a display rectangle smaller than it.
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
    const PictureRect at =
        unscaledPictureRect(info.getVideoWidth(), info.getVideoHeight(),
                            PictureRect{info.getDisplayX(), info.getDisplayY(), info.getDisplayWidth(),
                                        info.getDisplayHeight()});
    spot.x = at.x;
    spot.y = at.y;
    spot.width = at.width;
    spot.height = at.height;
    return spot;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

const read_back::Colour movieColour{movieRed, movieGreen, movieBlue};

// The share of the picture's pixels that show the movie's colour, read
// from the window on screen; 0 when the window is not on screen.
double shareOfMovieColour(Display* display, const PictureSpot& spot) {
    if (spot.width <= 0 || spot.height <= 0) return 0.0;
    const read_back::Pixels pixels =
        read_back::read(display, spot.window, read_back::Box{spot.x, spot.y, spot.width, spot.height});
    // Cut by the window, the picture counts as missing where it is cut.
    return static_cast<double>(read_back::find(pixels, movieColour, tolerance).count) /
           (static_cast<double>(spot.width) * spot.height);
}

// Where the picture should be and where the movie's colour is, for a
// failure's message.
std::string whereThePictureIs(Display* display, const PictureSpot& spot) {
    const read_back::Pixels whole = read_back::read(display, spot.window);
    const read_back::Found found = read_back::find(whole, movieColour, tolerance);
    return "expected at " + read_back::describe(read_back::Box{spot.x, spot.y, spot.width, spot.height}) +
           " in a window of " + read_back::describe(read_back::viewableSize(display, spot.window)) + ", the movie's " +
           std::to_string(found.count) + " pixels within " + read_back::describe(found.bounds) +
           ", windows over it: " + read_back::describeCoveringWindows(display, spot.window);
}

// The picture where the view says it is, cut to the window (the picture
// is put at its own size and may reach past the window's edge).
read_back::Box pictureBox(Display* display, const PictureSpot& spot) {
    const read_back::Box window = read_back::viewableSize(display, spot.window);
    const int right = std::min(spot.x + spot.width, window.width);
    const int bottom = std::min(spot.y + spot.height, window.height);
    const int left = std::max(spot.x, 0);
    const int top = std::max(spot.y, 0);
    return read_back::Box{left, top, right - left, bottom - top};
}

// The movie's colour fills the picture's place in its window, as far as
// the window shows it.
bool pictureInPlace(Display* display, const PictureSpot& spot) {
    const read_back::Box box = pictureBox(display, spot);
    if (box.empty()) return false;
    const read_back::Pixels pixels = read_back::read(display, spot.window, box);
    if (pixels.rgb.empty()) return false;
    // A window of a test beside this one may stand over the picture: what
    // it covers says nothing about the picture.
    const auto covering = read_back::coveringWindows(display, spot.window);
    const read_back::Box where = read_back::onScreen(display, spot.window);
    const auto open = [&](int x, int y) {
        return !read_back::covered(covering, where, pixels.area.x + x, pixels.area.y + y);
    };
    const int64_t seen = read_back::findWhere(pixels, open).count;
    const read_back::Found found = read_back::findWhere(pixels, [&](int x, int y) {
        return open(x, y) && read_back::near(pixels.at(x, y), movieColour, tolerance);
    });
    return found.count >= seen * 99 / 100;
}

// A key as the user presses it in a window of the player.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (window != nullptr) QTest::keyClick(window, key, modifiers);
}

// The window the keys go to in the view's mode.
QWidget* keyWindow(UIHandler& view) {
    if (view.getDisplayMode() == 2) return view.getFullscreenWindow();
    if (view.getDisplayMode() == 1) return view.getCompactWindow();
    return view.getVideoWindow();
}

// Opens the movie and waits until it plays and the view shows so (it takes
// keys again once the opening is over); false, with the reason in
// `failures`, when it does not.
bool playMovie(PlayerHarness& player, const std::string& movie, std::vector<std::string>& failures) {
    if (!player.waitFor([&] { return player.view()->isReady(); })) {
        failures.push_back("the player did not come up");
        return false;
    }
    player.gui([&] { player.view()->openFile(movie); });
    if (!player.waitFor([&] {
            return player.playbackState() == "PlayPlayingState" && player.view()->isReady() &&
                   player.view()->getPlayState() == 2;
        },
                        40s)) {
        failures.push_back("the movie did not play");
        return false;
    }
    return true;
}

}  // namespace

// A player with the one-colour movie to play, a connection of the test's
// own to read the screen back, and the failures the test collects; at the
// end every failure and every message box the player showed is reported.
class PlayerDisplayModes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(movie.empty());
        // The renderers' error handler logs a request on a window that went
        // away instead of ending the process.
        XErrorTrap::install();
        display.reset(XOpenDisplay(nullptr));
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        for (const std::string& failure : failures) ADD_FAILURE() << failure;
        for (const std::string& text : player.messageTexts()) ADD_FAILURE() << "message box: " << text;
    }

    const std::string movie = playerMovie("modes-30s.avi");
    PlayerHarness player;
    std::vector<std::string> failures;
    std::unique_ptr<Display, DisplayCloser> display;
};

TEST_F(PlayerDisplayModes, ThePictureFollowsEveryModeWhilePlayingAndPaused) {
    std::vector<std::string> seen;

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
        if (!shown) {
            std::string where;
            player.gui([&] { where = whereThePictureIs(display.get(), spot); });
            failures.push_back("no picture in " + mode + " mode (" + seen.back() + "; " + where + ")");
        }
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
    EXPECT_EQ(seen.size(), 6u);
}

// The movie ends in full screen: the full-screen window stays and turns
// black everywhere (the controls say stopped; no last picture stays).
TEST_F(PlayerDisplayModes, TheFullScreenWindowTurnsBlackWhenTheMovieEnds) {

    EXPECT_EQ(player.run([&] {
        if (!playMovie(player, movie, failures)) return;
        player.gui([&] { press(keyWindow(*player.view()), Qt::Key_Return, Qt::AltModifier); });
        PictureSpot spot;
        if (!player.waitFor([&] {
                spot = pictureSpot(*player.view());
                return spot.mode == 2 && pictureInPlace(display.get(), spot);
            })) {
            failures.push_back("no picture in full screen (" + whereThePictureIs(display.get(), spot) + ")");
            return;
        }
        // A press on the progress bar at 95 %, then its release.
        player.gui([&] {
            player.view()->fireCommand(VIEW_TO_CONTROL_SLIDE_SEEK, "95");
            player.view()->fireCommand(VIEW_TO_CONTROL_SEEK, "95");
        });
        if (!player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 40s)) {
            failures.push_back("the movie did not end: " + player.playbackState());
            return;
        }
        Window fullScreen = 0;
        player.gui([&] {
            if (FullscreenWindow* window = player.view()->getFullscreenWindow()) fullScreen = window->winId();
        });
        // Every pixel of the window that no other window covers is black.
        int64_t lit = 0;
        read_back::Box litBounds;
        const bool black = player.waitFor([&] {
            const read_back::Pixels pixels = read_back::read(display.get(), fullScreen);
            if (pixels.rgb.empty()) return false;
            const auto covering = read_back::coveringWindows(display.get(), fullScreen);
            const read_back::Box where = read_back::onScreen(display.get(), fullScreen);
            const read_back::Found found = read_back::findWhere(pixels, [&](int x, int y) {
                return pixels.at(x, y) != 0 && !read_back::covered(covering, where, x, y);
            });
            lit = found.count;
            litBounds = found.bounds;
            return lit == 0;
        });
        if (!black) {
            failures.push_back(std::to_string(lit) + " pixels not black in the full-screen window after the end, within " +
                               read_back::describe(litBounds));
        }
        if (player.view()->getDisplayMode() != 2) failures.push_back("full screen was left at the end");
    }),
              0);
}

// Paused, after full screen and back: each new size puts the picture at a
// new place, and nothing of it stays where it stood before; outside the
// video the main window shows the skin as the window composes it.
TEST_F(PlayerDisplayModes, APictureMovedByASizeChangeLeavesNothingBehind) {

    auto key = [&](Qt::Key pressed) {
        player.gui([&] { press(keyWindow(*player.view()), pressed, Qt::AltModifier); });
    };
    // The picture at the view's place in the view's mode; false with the
    // reason in failures.
    auto pictureAt = [&](int32_t mode, int32_t displayWidth, const std::string& step) {
        PictureSpot spot;
        if (player.waitFor([&] {
                spot = pictureSpot(*player.view());
                return spot.mode == mode && player.view()->getViewInfo().getDisplayWidth() == displayWidth &&
                       pictureInPlace(display.get(), spot);
            })) {
            return true;
        }
        failures.push_back("no picture after " + step + " (" + whereThePictureIs(display.get(), spot) + ")");
        return false;
    };
    // At the moment the new picture shows, its window holds nothing of the
    // movie outside it. Where another window (of a test beside this one)
    // covers it, the screen holds that window's pixels, which may show a
    // movie of the same colour.
    auto nothingLeftBehind = [&](const std::string& step) {
        PictureSpot spot;
        read_back::Found stale;
        player.gui([&] {
            spot = pictureSpot(*player.view());
            const read_back::Pixels pixels = read_back::read(display.get(), spot.window);
            const read_back::Box box = pictureBox(display.get(), spot);
            const auto covering = read_back::coveringWindows(display.get(), spot.window);
            const read_back::Box where = read_back::onScreen(display.get(), spot.window);
            stale = read_back::findWhere(pixels, [&](int x, int y) {
                return !box.contains(x, y) && read_back::near(pixels.at(x, y), movieColour, tolerance) &&
                       !read_back::covered(covering, where, x, y);
            });
        });
        if (stale.count > 0) {
            failures.push_back("after " + step + " " + std::to_string(stale.count) +
                               " pixels of the movie outside the picture (" + whereThePictureIs(display.get(), spot) +
                               ")");
        }
    };
    // A picture the video window can hold is seen whole: none of it is cut
    // off at the window's edge (half size shows the picture at its own
    // size, larger than the rectangle the view chose for it).
    auto wholeWhereItFits = [&](const std::string& step) {
        PictureSpot spot;
        read_back::Box window;
        read_back::Box seen;
        player.gui([&] {
            spot = pictureSpot(*player.view());
            window = read_back::viewableSize(display.get(), spot.window);
            seen = pictureBox(display.get(), spot);
        });
        if (spot.width > window.width || spot.height > window.height) return;
        if (seen.width != spot.width || seen.height != spot.height) {
            failures.push_back("after " + step + " only " + read_back::describe(seen) + " of the picture is in view (" +
                               whereThePictureIs(display.get(), spot) + ")");
        }
    };
    // The main window outside its video window shows what it composes.
    auto skinAsComposed = [&](const std::string& step) {
        int64_t wrong = 0;
        read_back::Box wrongBounds;
        const bool same = player.waitFor([&] {
            UIWindow* main = player.view()->getVideoWindow();
            const read_back::Pixels pixels = read_back::read(display.get(), main->winId());
            const QRect video = main->getVideoWindowRect();
            const auto covering = read_back::coveringWindows(display.get(), main->winId());
            const read_back::Box where = read_back::onScreen(display.get(), main->winId());
            const Color* mask = main->getMaskColor();
            // The pixels as the next paint composes them: a change of
            // size leaves them blank until then.
            const VideoAreaState state = main->getVideoAreaState();
            if (!main->compose(&state)) return false;
            ZembLock hold(&main->getDrawingLock());
            const std::vector<uint32_t>& composed = main->getPixels();
            if (pixels.rgb.size() != composed.size()) return false;
            const read_back::Found found = read_back::findWhere(pixels, [&](int x, int y) {
                const uint32_t own = composed[static_cast<size_t>(y) * pixels.area.width + x] & 0xffffff;
                return !video.contains(x, y) && !(mask != nullptr && own == (mask->getValue() & 0xffffff)) &&
                       !read_back::covered(covering, where, x, y) && pixels.at(x, y) != own;
            });
            wrong = found.count;
            wrongBounds = found.bounds;
            return wrong == 0;
        });
        if (!same) {
            failures.push_back("after " + step + " the main window shows " + std::to_string(wrong) +
                               " pixels other than its skin, within " + read_back::describe(wrongBounds));
        }
    };

    EXPECT_EQ(player.run([&] {
        if (!playMovie(player, movie, failures)) return;
        player.gui([&] { player.view()->pause(); });
        if (!player.waitFor([&] {
                return player.playbackState() == "PlayPausedState" && player.view()->getPlayState() == 1;
            })) {
            failures.push_back("did not pause: " + player.playbackState());
            return;
        }
        int32_t width = 0;
        player.gui([&] { width = player.view()->getViewInfo().getVideoWidth(); });
        key(Qt::Key_Return);
        if (!pictureAt(2, width, "full screen")) return;
        key(Qt::Key_Return);
        if (!pictureAt(0, width, "full screen and back")) return;
        struct Step {
            Qt::Key key;
            int32_t displayWidth;
            const char* what;
        };
        const Step steps[] = {
            {Qt::Key_2, width / 2, "half size"},
            {Qt::Key_3, width * 2, "double size"},
            {Qt::Key_2, width / 2, "half size from double"},
            {Qt::Key_1, width, "normal size"},
        };
        for (const Step& step : steps) {
            key(step.key);
            if (!pictureAt(0, step.displayWidth, step.what)) return;
            wholeWhereItFits(step.what);
            nothingLeftBehind(step.what);
            skinAsComposed(step.what);
        }
    }),
              0);
}
