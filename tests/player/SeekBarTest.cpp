// Seeks made with the pointer on the main window's progress bar, as the user
// makes them: a click in a movie cut short goes to its share of the whole
// length the bar shows, or to the last key frame the file holds beyond the
// cut, and the knob then shows where it went; a drag during fast forward in
// an MP4 movie plays on from where it was let go.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "MovieCuts.h"
#include "PlayerHarness.h"
#include "players/playerUI/PlaybackTime.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/UIWindow.h"

using namespace std::chrono_literals;

namespace {

// The progress bar of the skin's main window, and the row of window points
// over it.
struct ProgressBar {
    UIWindow* window = nullptr;
    ScrollBar* bar = nullptr;
    int left = 0;
    int right = -1;
    int y = 0;

    // The window point at that share of the bar's width.
    QPoint at(double share) const { return QPoint(left + static_cast<int>(share * (right - left)), y); }
};

// Looks for it on the GUI thread.
ProgressBar findProgressBar(UIHandler& view) {
    ProgressBar found;
    Skin* skin = view.getSkin();
    UIWindow* window = view.getVideoWindow();
    if (skin == nullptr || window == nullptr) return found;
    const QSize size = window->size();
    for (int y = 0; y < size.height() && found.bar == nullptr; ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const std::optional<HitRecord> hit = skin->hitTest(window, int16_t(x), int16_t(y));
            if (!hit || hit->scrollBar == nullptr || hit->scrollBar->getAction() != SkinActionCode::PROGRESS) continue;
            if (found.bar == nullptr) found = {window, hit->scrollBar, x, x, y};
            found.right = x;
        }
    }
    // The middle of the bar's height.
    if (found.bar != nullptr) {
        int bottom = found.y;
        while (bottom + 1 < size.height()) {
            const std::optional<HitRecord> hit = skin->hitTest(window, int16_t(found.left), int16_t(bottom + 1));
            if (!hit || hit->scrollBar != found.bar) break;
            ++bottom;
        }
        found.y = (found.y + bottom) / 2;
    }
    return found;
}

// Where a seek to `percent` of a ten-second movie of `length` frames at 25
// frames a second lands, in whole seconds: the first of the key frames at or
// after that share, or the last key frame when none is.
int landing(double percent, int length, const std::vector<int>& keys) {
    const int target = static_cast<int>(length * percent / 100.0);
    for (int key : keys) {
        if (key >= target) return key / 25;
    }
    return keys.back() / 25;
}

}  // namespace

// An AVI movie cut short keeps the whole length its header gives; an MP4
// one lasts what its pictures before the cut last.
TEST(PlayerSeekBar, AClickInACutMovieGoesToItsShareOfItsLengthAndTheKnobShowsWhereItWent) {
    TempFolder folder;
    // Ten seconds, a key frame every second, cut inside the picture of frame
    // 115: the frames before it stay whole.
    const std::string avi = aviMovie("mp3-10s.avi");
    const std::string mp4 = mp4Clip("mp4-10s-faststart.mp4");
    ASSERT_FALSE(avi.empty());
    ASSERT_FALSE(mp4.empty());
    const struct Movie {
        std::string path;
        int length;
        std::vector<int> keys;  // the key frames the cut file holds
        double total;           // the length the bar shows
    } movies[] = {
        // The AVI muxer's empty picture at entry 1 shifts the key frames.
        {folder.write("cut.avi", test_support::cutAviInsidePicture(TempFolder::read(avi), 115)), 251,
         {0, 26, 51, 76, 101}, 10.0},
        {folder.write("cut.mp4", test_support::cutMp4InsidePicture(mp4, 115)), 115, {0, 25, 50, 75, 100}, 4.0},
    };
    struct Click {
        std::string movie;
        double sent = -1.0;
        int expected = -1;
        double length = 0.0;
        double total = 0.0;
        double shown = -1.0;
        int knob = -1;
        int expectedKnob = -2;
    };
    std::vector<Click> clicks;
    PlayerHarness player;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        for (const Movie& movie : movies) {
            player.gui([&] { player.view()->openFile(movie.path); });
            ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s));
            player.gui([&] { player.view()->pause(); });
            ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayPausedState"; }, 30s));
            ProgressBar progress;
            player.gui([&] { progress = findProgressBar(*player.view()); });
            ASSERT_NE(progress.bar, nullptr);
            // The start, a quarter in, beyond the cut, the end.
            for (double share : {0.0, 0.28, 0.8, 1.0}) {
                Click click;
                click.movie = movie.path;
                ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
                player.gui([&] {
                    QTest::mousePress(progress.window, Qt::LeftButton, Qt::NoModifier, progress.at(share));
                    click.sent = progress.bar->getValue();
                });
                click.expected = landing(click.sent, movie.length, movie.keys);
                click.length = movie.total;
                // A click takes a moment: the position reaches the view while
                // the bar is still held, and the knob stays with the pointer.
                player.waitFor([&] { return player.view()->getCurrentTime() == click.expected; }, 5s);
                player.gui([&] {
                    QTest::mouseRelease(progress.window, Qt::LeftButton, Qt::NoModifier, progress.at(share));
                });
                // Let go, the knob stands where the seek went; with a fault
                // it stays where the bar was let go.
                player.waitFor(
                    [&] {
                        click.total = player.view()->getTotalTime();
                        click.shown = player.view()->getCurrentTime();
                        click.knob = progress.bar->getValue();
                        click.expectedKnob = progressBarValue(click.expected, click.total, progress.bar->getMinValue(),
                                                              progress.bar->getMaxValue())
                                                 .value_or(-1);
                        return player.playbackState() == "PlayPausedState" && click.shown == click.expected &&
                               click.knob == click.expectedKnob;
                    },
                    5s);
                clicks.push_back(click);
            }
        }
        // Stopped, as the other whole-player tests end: paused, the view
        // sends its view information with each paint of its windows, on its
        // way out too.
        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 30s);
    }),
              0);
    ASSERT_EQ(clicks.size(), 8u);
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.movie + " at " + std::to_string(click.sent));
        EXPECT_EQ(click.total, click.length);
        EXPECT_EQ(click.shown, click.expected);
        EXPECT_EQ(click.knob, click.expectedKnob);
    }
    // A click at the start, a quarter in (in the AVI its share of the whole
    // length, not of the pictures the file holds), beyond the cut and at
    // the end.
    EXPECT_EQ(clicks[0].expected, 0);
    EXPECT_EQ(clicks[1].expected, 3);
    EXPECT_EQ(clicks[2].expected, 4);
    EXPECT_EQ(clicks[3].expected, 4);
    EXPECT_EQ(clicks[4].expected, 0);
    EXPECT_EQ(clicks[5].expected, 2);
    EXPECT_EQ(clicks[6].expected, 4);
    EXPECT_EQ(clicks[7].expected, 4);
    // The user is told what the MP4's cut leaves out; the AVI, which shows
    // its whole length, says nothing.
    const std::vector<std::string> messages = player.messageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("the file is incomplete: it ends before its pictures 115-249 (4.60-9.96 s)"),
              std::string::npos)
        << messages[0];
}

// Fast forward, press the bar a third in, drag it two thirds in, let go:
// the movie plays on from there.
TEST(PlayerSeekBar, ADragDuringFastForwardInAnMp4PlaysOnFromWhereItWasLetGo) {
    const std::string mp4 = mp4Clip("mp4-10s-faststart.mp4");
    ASSERT_FALSE(mp4.empty());
    double sent = -1.0;
    double landed = -1.0;
    std::string stateAfterTheDrag;
    double reached = -1.0;
    double secondsSinceTheRelease = 0.0;
    PlayerHarness player;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        player.gui([&] { player.view()->openFile(mp4); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s));
        ProgressBar progress;
        player.gui([&] { progress = findProgressBar(*player.view()); });
        ASSERT_NE(progress.bar, nullptr);
        player.gui([&] { player.view()->fastForward(); });
        ASSERT_TRUE(player.waitFor([&] { return player.playbackState() == "PlayTrickPlayingState"; }, 30s));
        // The pointer moves while the player goes on: each step a call of
        // its own on the GUI thread.
        player.gui([&] { QTest::mousePress(progress.window, Qt::LeftButton, Qt::NoModifier, progress.at(0.3)); });
        for (double share : {0.4, 0.5, 0.6, 0.67}) {
            player.gui([&] { QTest::mouseMove(progress.window, progress.at(share)); });
        }
        const auto released = PlayerHarness::Clock::now();
        player.gui([&] {
            sent = progress.bar->getValue();
            QTest::mouseRelease(progress.window, Qt::LeftButton, Qt::NoModifier, progress.at(0.67));
        });
        landed = landing(sent, 250, {0, 25, 50, 75, 100, 125, 150, 175, 200, 225});
        // It plays on, not paused; pausing it at once keeps it near where
        // the drag let it go.
        player.waitFor(
            [&] {
                stateAfterTheDrag = player.playbackState();
                return stateAfterTheDrag == "PlayPlayingState";
            },
            30s);
        player.gui([&] { player.view()->pause(); });
        player.waitFor([&] { return player.playbackState() == "PlayPausedState"; }, 30s);
        secondsSinceTheRelease = std::chrono::duration<double>(PlayerHarness::Clock::now() - released).count();
        // The last position report may still be on its way to the view.
        player.waitFor([&] { return player.view()->getCurrentTime() >= landed; }, 5s);
        player.gui([&] { reached = player.view()->getCurrentTime(); });
        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; }, 30s);
    }),
              0);
    EXPECT_GE(sent, 60.0);
    EXPECT_LE(sent, 70.0);
    EXPECT_EQ(stateAfterTheDrag, "PlayPlayingState");
    // No further than the time since the drag let it play (whole seconds
    // shown; a picture may come a little before its time).
    EXPECT_GE(reached, landed);
    EXPECT_LE(reached, landed + secondsSinceTheRelease + 0.5) << "the drag ended at " << sent << " %";
    EXPECT_TRUE(player.messageTexts().empty());
}
