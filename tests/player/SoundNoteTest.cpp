#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "PlayerHarness.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/UIHandler.h"
#include "tools/CallThread.h"

using namespace std::chrono_literals;

namespace {

// The positions the view is told, in whole seconds, in the order they come.
class Positions : public Listener {
public:
    void propertyChange(Event event) override {
        if (event.getId() != CONTROL_TO_VIEW_CURRENT_TIME) return;
        std::lock_guard<std::mutex> guard(lock_);
        seconds_.push_back(event.getPayload());
    }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock_);
        return seconds_.size();
    }
    // Whether one of the positions after the first `from` is that second.
    bool reachedAfter(std::size_t from, const std::string& second) {
        std::lock_guard<std::mutex> guard(lock_);
        for (std::size_t i = from; i < seconds_.size(); ++i) {
            if (seconds_[i] == second) return true;
        }
        return false;
    }

private:
    std::mutex lock_;
    std::vector<std::string> seconds_;
};

}  // namespace

// A movie whose sound the player does not decode (it decodes MP3 only)
// played silent and nobody was told. Now a box says what the sound is,
// once for each movie, while its pictures play on to their end: the box
// does not stop or hold the movie, and opening the movie again does not
// tell it twice.
TEST(PlayerSound, SoundThePlayerDoesNotDecodeIsToldOnceWhileThePicturesPlay) {
    struct Case {
        std::string path;
        std::string kind;
        std::string box = "";
        bool played = false;
    };
    std::vector<Case> cases = {
        {mp4Clip("mp4-aac.mp4"), "AAC"},
        {aviMovie("sound-ac3.avi"), "AC-3"},
        {aviMovie("sound-mp2.avi"), "MPEG Layer II"},
        {aviMovie("sound-pcm.avi"), "PCM"},
        // The first movie again: nothing more to tell.
        {mp4Clip("mp4-aac.mp4"), ""},
    };
    for (const Case& c : cases) ASSERT_FALSE(c.path.empty());
    PlayerHarness player;
    Positions positions;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        player.source("viewEventSupport")->addListener(&positions, new CallThread());
        for (Case& c : cases) {
            player.gui([&] { player.view()->stop(); });
            player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
            const std::size_t boxes = player.messageTexts().size();
            const std::size_t seen = positions.count();
            player.gui([&] { player.view()->openFile(c.path); });
            if (!c.kind.empty() && player.waitFor([&] { return player.messageTexts().size() > boxes; })) {
                c.box = player.messageTexts().back();
            }
            // Two seconds of its pictures after the open: the movie plays on.
            c.played = player.waitFor([&] { return positions.reachedAfter(seen, "2"); }, 30s);
            if (c.kind.empty()) c.box = player.messageTexts().size() > boxes ? player.messageTexts().back() : "";
        }
        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
    }),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.kind);
        if (c.kind.empty()) {
            EXPECT_EQ(c.box, "");
        } else {
            EXPECT_EQ(c.box, c.path + ": its sound is " + c.kind +
                                 ", which this player does not play; the pictures play without sound.");
        }
        EXPECT_TRUE(c.played);
    }
    EXPECT_EQ(player.messageTexts().size(), 4u);
}
