#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlaybackMachine.h"
#include "TempFolder.h"
#include "players/control/BatchRunner.h"
#include "players/control/PlayerEventId.h"

// The hidden batch command drives the real playback control: the runner
// fires view commands on the view's source from its own thread and waits on
// the context's state name while the control changes it on other threads.
TEST(BatchPlayback, ABatchRunDrivesTheControlToTheEndOfAMovie) {
    Watchdog watchdog("the batch playback", 60);
    TempFolder folder;
    const std::string avi = folder.write("movie.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
    const std::string batchFile = folder.write(
        "batch.xml",
        "<GraphNode name=\"batch\">"
        "<BatchEventList name=\"toEnd\"><BatchPlayToEnd name=\"wait\"/></BatchEventList>"
        "<BatchOpenFileList name=\"movies\" eventList=\"*toEnd\">"
        "<EventWrapper name=\"open\" eventType=\"VIEW_TO_CONTROL_OPEN_FILE\" payload=\"" + avi + "\"/>"
        "</BatchOpenFileList></GraphNode>");

    PlaybackMachine machine(Delivery::Synchronous);
    BatchRunner runner;
    runner.setFileName(batchFile);
    runner.addObjectPointer("playEventSupport", &machine.viewCommands);
    machine.batch.addObjectPointer("batchRunner", &runner);

    machine.fireView(VIEW_TO_CONTROL_VIEW_INFO, ViewInfo().toText());
    machine.fireView(VIEW_TO_CONTROL_START_BATCH, "");
    ASSERT_TRUE(waitFor([&] { return machine.context.getStateName() == "PlayPlayingState"; }));
    EXPECT_TRUE(runner.isRunning());  // waiting for the end of the movie
    machine.fireFromPlaybackThread(VIEW_TO_CONTROL_STOP, "");
    ASSERT_TRUE(waitFor([&] { return !runner.isRunning(); }));
    EXPECT_EQ(machine.context.getStateName(), "PlayStoppedState");

    std::vector<int32_t> requests;
    for (const Event& event : machine.toModel.events()) requests.push_back(event.getId());
    EXPECT_EQ(requests, (std::vector<int32_t>{CONTROL_TO_MODEL_VIEW_INFO, CONTROL_TO_MODEL_OPEN_MEDIA,
                                              CONTROL_TO_MODEL_PLAY, CONTROL_TO_MODEL_STOP}));
}
