/*
 * Runs the player's batch mode over a temporary folder holding two copies of one movie and a text
 * file, and checks which movies were opened. The test writes a batch file, starts the batch with a
 * command fired on the view, and collects the announced media names through a listener. It then
 * polls until both names are in, the runner is idle and playback has stopped. The names are
 * compared after the player's run has returned.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "PlayerHarness.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "tools/CallThread.h"
#include "players/control/BatchRunner.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/UIHandler.h"
#include "program/LinuxPlayerBuilder.h"
#include "program/PlayerProgram.h"

using namespace std::chrono_literals;

namespace {

// The names of the movies the control tells the view of.
class MediaNames : public Listener {
public:
    void propertyChange(Event event) override {
        if (event.getId() != CONTROL_TO_VIEW_MEDIANAME) return;
        std::lock_guard<std::mutex> guard(lock_);
        // A name announced twice counts once, so the size of the set is the number of different
        // movies.
        names_.insert(event.getPayload());
    }
    std::set<std::string> names() {
        // Returns a copy made under the lock, so the caller can read it while further events
        // arrive.
        std::lock_guard<std::mutex> guard(lock_);
        return names_;
    }

private:
    std::mutex lock_;
    std::set<std::string> names_;
};

}  // namespace

// The batch mode (its hidden key sends VIEW_TO_CONTROL_START_BATCH) plays
// every movie of the folder its file names, one after the other, to the end.
TEST(PlayerBatch, PlaysEveryMovieOfTheFolderInTurn) {
    const std::string movie = aviWithSound();
    ASSERT_FALSE(movie.empty());
    PlayerHarness player;
    const std::string folder = player.home.file("movies");
    std::filesystem::create_directory(folder);
    for (const char* name : {"first.avi", "second.avi"}) {
        std::filesystem::copy_file(movie, folder + "/" + name);
    }
    player.home.write("notes.txt", "not a movie");
    // The batch file in the working folder, under the configured name.
    player.home.write("zembPlayerBatch.xml",
                      "<GraphNode name=\"batch\">"
                      "<BatchEventList name=\"afterOpen\">"
                      "<EventWrapper name=\"play\" eventType=\"VIEW_TO_CONTROL_PLAY\"/>"
                      "<BatchPlayToEnd name=\"toEnd\"/>"
                      "</BatchEventList>"
                      "<BatchOpenFileList name=\"movies\" rootDirectory=\"" +
                          folder + "\" readAllFiles=\"true\" fileTypes=\"avi,mp4\" eventList=\"*afterOpen\"/>"
                          "</GraphNode>");

    MediaNames names;
    std::set<std::string> opened;
    // Stays false if an assertion leaves the lambda early, since that ends the lambda but not the
    // test.
    bool finished = false;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        auto* runner = dynamic_cast<BatchRunner*>(
            PlayerProgram::current()->getBuilder()->getRoot()->getGraphNode("batchRunner"));
        ASSERT_NE(runner, nullptr);
        // Added before the batch starts, so that the first movie's name is not missed.
        player.source("viewEventSupport")->addListener(&names, new CallThread());
        player.gui([&] { player.view()->fireCommand(VIEW_TO_CONTROL_START_BATCH, ""); });
        finished = player.waitFor(
            [&] {
                opened = names.names();
                // Idle and stopped also hold before the batch begins; the two names rule that
                // moment out.
                return opened.size() == 2 && !runner->isRunning() && player.playbackState() == "PlayStoppedState";
            },
            40s);
    }),
              0);
    EXPECT_TRUE(finished);

    EXPECT_EQ(opened, (std::set<std::string>{folder + "/first.avi", folder + "/second.avi"}));
    EXPECT_TRUE(player.messageTexts().empty());
}
