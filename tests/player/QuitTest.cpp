// Leaving the player while it plays, with requests still on their way to the
// player model: the model's delivery thread is still at work when the program
// takes the player down, and nothing it still holds may reach the media part
// (the playback facade, its decoder and renderers) once that is being
// deleted. The player ends as usual and leaves no thread behind; the
// sanitizer builds watch every access of the teardown.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PlayerHarness.h"
#include "framework/Event.h"
#include "framework/EventSupport.h"
#include "players/control/PlayerEventId.h"
#include "players/media/MediaOpenRequest.h"
#include "players/playerUI/UIHandler.h"

using namespace std::chrono_literals;

// Playing, or paused: a paused player sends its view to the model with every
// paint of its windows, on the way out too.
class PlayerQuit : public testing::TestWithParam<bool> {};

TEST_P(PlayerQuit, RequestsStillOnTheirWayWhenThePlayerEndsNeverReachTheMediaPart) {
    const bool paused = GetParam();
    const std::string movie = playerMovie("controls-8s.avi");
    ASSERT_FALSE(movie.empty());
    MediaOpenRequest request;
    request.setFileName(movie);
    request.setFileType(0);
    const std::string open = request.toText();

    PlayerHarness player;
    bool playing = false;
    bool queued = false;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        player.gui([&] { player.view()->openFile(movie); });
        playing = player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; }, 40s);
        if (playing && paused) {
            player.gui([&] { player.view()->pause(); });
            playing = player.waitFor([&] { return player.playbackState() == "PlayPausedState"; }, 40s);
        }
        player.gui([&] {
            EventSupport* toModel = player.source("playerModelEventSupport");
            if (toModel == nullptr) return;
            // The user leaves, and before the model has got so far, the
            // window is resized, the volume and the quality change, and
            // movies are asked for (each open keeps the model busy a while).
            player.view()->exit();
            for (int i = 0; i < 20; ++i) {
                toModel->fireEvent(Event(CONTROL_TO_MODEL_OPEN_MEDIA, open));
                player.view()->sendViewInfo();
                player.view()->setVolume(i % 2 == 0 ? 40 : 60);
                toModel->fireEvent(Event(CONTROL_TO_MODEL_POSTPROCESSING, std::to_string(i % 5)));
            }
            queued = true;
        });
    }),
              0);
    EXPECT_TRUE(playing);
    EXPECT_TRUE(queued);
    EXPECT_EQ(playerThreadsLeftBeyond(player.threadsBeforeRun()), "");
}

INSTANTIATE_TEST_SUITE_P(WhilePlayingOrPaused, PlayerQuit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Paused") : std::string("Playing");
                         });
