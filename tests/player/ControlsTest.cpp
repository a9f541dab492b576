#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PlayerHarness.h"
#include "players/control/PlayerEventId.h"
#include "players/media/ViewInfo.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/UIWindow.h"

using namespace std::chrono_literals;

namespace {

// The loudest sample of a stretch of 16-bit sound.
int loudest(const std::string& pcm, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from & ~std::size_t{1}; i + 1 < to && i + 1 < pcm.size(); i += 2) {
        int16_t sample = 0;
        std::memcpy(&sample, pcm.data() + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

}  // namespace

// While a movie plays: pause and play on, seek by the progress bar, fast
// forward and rewind over key pictures and back to play, compact mode and
// full screen and back, the volume down to nothing; then stop.
TEST(PlayerControls, EveryControlWhileAMoviePlays) {
    const std::string movie = playerMovie("controls-8s.avi");
    ASSERT_FALSE(movie.empty());
    PlayerHarness player;
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back(what + " (state " + player.playbackState() + ")");
        return ok;
    };
    auto state = [&](const char* name) {
        return player.waitFor([&] { return player.playbackState() == name; }, 30s);
    };
    auto command = [&](int32_t id, const std::string& payload) {
        player.gui([&] { player.view()->fireCommand(id, payload); });
    };
    auto seekTo = [&](const std::string& percent) {
        // A press on the progress bar, then its release.
        command(VIEW_TO_CONTROL_SLIDE_SEEK, percent);
        command(VIEW_TO_CONTROL_SEEK, percent);
    };
    std::size_t soundBeforeMute = 0;
    double reachedTime = 0.0;
    double totalTime = 0.0;
    QRect screen;
    QRect fullScreenWindow;

    EXPECT_EQ(player.run([&] {
        if (!check(player.waitFor([&] { return player.view()->isReady(); }), "ready")) return;
        player.gui([&] { player.view()->openFile(movie); });
        if (!check(state("PlayPlayingState"), "playing")) return;

        player.gui([&] { player.view()->pause(); });
        check(state("PlayPausedState"), "paused");
        player.gui([&] { player.view()->play(); });
        check(state("PlayPlayingState"), "playing after the pause");

        player.gui([&] { player.view()->showCompact(); });
        check(player.waitFor([&] {
            UIWindow* compact = player.view()->getCompactWindow();
            return player.view()->getDisplayMode() == 1 && compact != nullptr && compact->isVisible();
        }),
              "compact mode");
        player.gui([&] { player.view()->showNormal(); });
        check(player.waitFor([&] { return player.view()->getDisplayMode() == 0; }), "normal mode");
        player.gui([&] { player.view()->showFullScreen(); });
        check(player.waitFor([&] { return player.view()->getDisplayMode() == 2; }), "full screen");
        player.gui([&] {
            screen = QGuiApplication::primaryScreen()->geometry();
            if (FullscreenWindow* window = player.view()->getFullscreenWindow()) {
                fullScreenWindow = window->geometry();
            }
        });
        player.gui([&] { player.view()->leaveFullScreen(); });
        check(player.waitFor([&] { return player.view()->getDisplayMode() == 0; }), "back from full screen");
        check(state("PlayPlayingState"), "playing through the mode changes");

        player.gui([&] { player.view()->fastForward(); });
        check(state("PlayTrickPlayingState"), "fast forward");
        player.gui([&] { player.view()->play(); });
        check(state("PlayPlayingState"), "playing after fast forward");
        seekTo("50");
        check(state("PlayPlayingState"), "playing after a seek to the middle");
        player.gui([&] { player.view()->rewind(); });
        check(state("PlayTrickPlayingState"), "rewind");
        player.gui([&] { player.view()->play(); });
        check(state("PlayPlayingState"), "playing after rewind");

        // From here on the movie is silent.
        soundBeforeMute = TempFolder::read(player.soundFile).size();
        player.gui([&] {
            player.view()->getViewInfo().setVolume(0);
            player.view()->sendViewInfo();
        });
        // Three quarters in: two seconds are left to play. The time label
        // goes up to the end; the stop at the end then rewinds the movie.
        seekTo("75");
        check(player.waitFor([&] {
            reachedTime = std::max(reachedTime, player.view()->getCurrentTime());
            totalTime = player.view()->getTotalTime();
            return player.playbackState() == "PlayStoppedState";
        },
                             30s),
              "stopped at the end");
    }),
              0);
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_TRUE(player.messageTexts().empty());

    EXPECT_EQ(fullScreenWindow, screen);

    EXPECT_EQ(totalTime, 8.0);
    // The label shows whole seconds of the last picture's time; on a slow
    // machine the last second may end between two position reports.
    EXPECT_GE(reachedTime, totalTime - 1.0) << "the time label reaches the duration";

    // 44.1 kHz stereo, 16 bits: 176400 bytes a second. The seek left out
    // seconds of sound; the last second is past what was queued when the
    // volume went down.
    const std::size_t second = 4 * 44100;
    const std::string pcm = TempFolder::read(player.soundFile);
    ASSERT_GT(pcm.size(), soundBeforeMute + second);
    EXPECT_LT(pcm.size(), 7 * second);
    EXPECT_GT(loudest(pcm, 0, soundBeforeMute), 1000);
    EXPECT_EQ(loudest(pcm, pcm.size() - second, pcm.size()), 0);
    EXPECT_EQ(playerThreadsLeftBeyond(player.threadsBeforeRun()), "");
}

// Play or Stop pressed while a pause is still under way (the two presses
// come one right after the other, so the second falls into the pause) is
// acted on once the pause is done: the movie is heard again, or stops. Both
// presses were lost: the movie stayed paused, the Play button showing, until
// the next command. What the user hears is the sound written on: more than
// the device can hold beyond where the press found it.
TEST(PlayerControls, APressWhileThePauseIsUnderWayIsActedOn) {
    const std::string movie = playerMovie("controls-8s.avi");
    ASSERT_FALSE(movie.empty());
    PlayerHarness player;
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back(what + " (state " + player.playbackState() + ")");
        return ok;
    };
    const std::size_t second = 4 * 44100;  // 44.1 kHz stereo, 16 bits
    const auto soundSize = [&] { return TempFolder::read(player.soundFile).size(); };
    std::size_t soundAtPress = 0;

    EXPECT_EQ(player.run([&] {
        if (!check(player.waitFor([&] { return player.view()->isReady(); }), "ready")) return;
        player.gui([&] { player.view()->openFile(movie); });
        if (!check(player.waitFor([&] { return soundSize() > second / 2; }, 30s), "heard playing")) return;

        player.gui([&] {
            soundAtPress = soundSize();
            player.view()->pause();
            player.view()->play();
        });
        check(player.waitFor([&] { return soundSize() > soundAtPress + second; }, 30s),
              "heard again after Play pressed during the pause");
        check(player.waitFor([&] { return player.view()->getPlayState() == 2; }, 30s), "shown playing");

        player.gui([&] {
            player.view()->pause();
            player.view()->stop();
        });
        check(player.waitFor([&] { return player.view()->getPlayState() == 0; }, 30s),
              "shown stopped after Stop pressed during the pause");
        check(player.playbackState() == "PlayStoppedState", "stopped");
    }),
              0);
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_TRUE(player.messageTexts().empty());
}
