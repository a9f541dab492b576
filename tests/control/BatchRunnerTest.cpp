/*
 * Runs batch files through a BatchRunner and compares the events it fires with those expected.
 * Most tests write XML into a temporary folder and start the runner, which fires into an
 * EventSupport. A FakePlayer listens there and also serves as the context whose state name the
 * runner waits on, so a play event it receives decides how long the batch waits. The run goes on
 * after run() returns, so the tests wait for a condition before they compare. The last two tests
 * call the batch commands directly, without a file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ControlTestSupport.h"
#include "TempFolder.h"
#include "framework/EventSupport.h"
#include "framework/EventTestSupport.h"
#include "framework/StateName.h"
#include "players/control/BatchEventList.h"
#include "players/control/BatchOpenFileList.h"
#include "players/control/BatchPlayToEnd.h"
#include "players/control/BatchRunner.h"
#include "players/control/BatchSleep.h"
#include "players/control/EventFactory.h"
#include "players/control/EventWrapper.h"
#include "players/control/PlayerEventId.h"
#include "tools/FileUtility.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays the control's part for the batch: it records the events, and after
// a play it reports "PlayPlayingState" for a while, then "PlayStoppedState".
class FakePlayer : public Listener, public StateName {
public:
    // With 0 the player counts as stopped even right after a play; with 600000 a movie outlasts
    // the 60-second watchdogs.
    explicit FakePlayer(int playMilliseconds) : playFor_(playMilliseconds) {}

    void propertyChange(Event event) override {
        // Events arrive on the runner's thread while the test reads the records from its own, so
        // every access to them takes the lock.
        std::lock_guard<std::mutex> guard(lock_);
        // The state is noted at the moment of the open: false here means that a movie was opened
        // while another still played.
        if (event.getId() == VIEW_TO_CONTROL_OPEN_FILE) openedWhileStopped_.push_back(stoppedLocked());
        if (event.getId() == VIEW_TO_CONTROL_PLAY) playedAt_ = Clock::now();
        events_.push_back(describe(event));
    }
    std::string getStateName() override {
        std::lock_guard<std::mutex> guard(lock_);
        // Worked out from the clock at each call, so a movie ends without any thread or event to
        // end it.
        return stoppedLocked() ? "PlayStoppedState" : "PlayPlayingState";
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    size_t count(int32_t id) {
        // The name is the described text up to its first space. Lines are compared with that space
        // included, so a message whose name only begins the same way is not counted. events()
        // takes the lock itself, so this method must not hold it.
        const std::string name = describe(Event(id, "")).substr(0, describe(Event(id, "")).find(' '));
        size_t found = 0;
        for (const std::string& line : events()) found += line.rfind(name + " ", 0) == 0;
        return found;
    }
    std::vector<bool> openedWhileStopped() {
        std::lock_guard<std::mutex> guard(lock_);
        return openedWhileStopped_;
    }

private:
    // The caller must hold lock_. With a play time of 30 the player is stopped before the first
    // play, playing for the 30 milliseconds after it, then stopped again.
    bool stoppedLocked() const {
        return playedAt_ == Clock::time_point() || Clock::now() - playedAt_ >= std::chrono::milliseconds(playFor_);
    }

    // Not recursive: a method that holds it must not call another that locks.
    std::mutex lock_;
    int playFor_;
    // The default value stands for "nothing played yet"; each further play starts the period
    // again.
    Clock::time_point playedAt_;
    std::vector<std::string> events_;
    std::vector<bool> openedWhileStopped_;
};

// Expected lines go through the same describe() as the recorded ones, so the two can be compared
// as text.
std::string line(int32_t id, const std::string& payload = std::string()) { return describe(Event(id, payload)); }
// What a wrapper without a "payload" attribute fires: the element default.
std::string unsetPayload(int32_t id) { return line(id, "VALUE NOT SET"); }

// Connects the runner to a player whose movies last 30 milliseconds. Tests that need another play
// time bring their own player and source.
class BatchTest : public ::testing::Test {
protected:
    BatchTest() : player(30) {
        source.addListener(&player);
        runner.addObjectPointer("playEventSupport", &source);
        runner.setContext(&player);
    }

    // The body becomes the content of one top GraphNode, so it may hold several elements side by
    // side. Each call uses the same file name, so a later batch takes the place of the earlier
    // one.
    std::string writeBatch(const std::string& body) {
        const std::string path = folder.write("batch.xml", "<GraphNode name=\"batch\">" + body + "</GraphNode>");
        runner.setFileName(path);
        return path;
    }
    // True says only that the run is over, not that it went well: a run that ended by an exception
    // gives true as well, so the tests look at failure() or the events too.
    bool runToEnd() {
        runner.run();
        return waitFor([&] { return !runner.isRunning(); });
    }
    // The log line of a run that ended by an exception, from the log
    // entries after the first ones.
    std::string failure(size_t first = 0) {
        const std::vector<std::string> log = environment.logger.messages();
        for (size_t i = first; i < log.size(); ++i) {
            if (log[i].find("batch run ended by an exception") != std::string::npos) return log[i];
        }
        return std::string();
    }

    SharedRecordingEnvironment environment;
    // Message names become event ids only while such a scope lives; without one,
    // EventWrapper::createEvent() throws.
    PlayerMessagesScope messages;
    TempFolder folder;
    FakePlayer player;
    EventSupport source;
    // Declared last and so destroyed first, while the source and the player it points to still
    // exist.
    BatchRunner runner;
};

}  // namespace

// Expects an open and a play for each of the three movies, with notes.txt left out by its type.
// Then the wrapper inside the list fires its volume event, and the event list runs once more after
// it, which gives the fourth play. The list named "last" has no event list, so only its stop
// follows. The top-level sleep of 600000 milliseconds must not run, or the watchdog would end the
// test.
TEST_F(BatchTest, PlaysEveryMovieOfAFolderToItsEnd) {
    Watchdog watchdog("the batch run", 60);
    const std::string movies = folder.path() + "/movies";
    ASSERT_TRUE(FileUtility::makeDirectory(movies));
    for (const char* name : {"a.avi", "b.avi", "c.mp4", "notes.txt"}) folder.write(std::string("movies/") + name, "x");
    writeBatch(
        "<BatchEventList name=\"afterOpen\">"
        "  <EventWrapper name=\"play\" eventType=\"VIEW_TO_CONTROL_PLAY\"/>"
        "  <BatchPlayToEnd name=\"toEnd\"/>"
        "  <BatchSleep name=\"nap\" time=\"5\"/>"
        "</BatchEventList>"
        "<BatchSleep name=\"notRun\" time=\"600000\"/>"
        "<BatchOpenFileList name=\"movies\" rootDirectory=\"" + movies + "\" readAllFiles=\"true\""
        "   fileTypes=\"avi,mp4\" eventList=\"*afterOpen\">"
        "  <EventWrapper name=\"louder\" eventType=\"VIEW_TO_CONTROL_VOLUME\" payload=\"*50\"/>"
        "</BatchOpenFileList>"
        "<BatchOpenFileList name=\"last\">"
        "  <EventWrapper name=\"stop\" eventType=\"VIEW_TO_CONTROL_STOP\"/>"
        "</BatchOpenFileList>");

    ASSERT_TRUE(runToEnd());
    std::vector<std::string> expected;
    // The order comes from getFiles() itself, so the test does not depend on how the file system
    // lists a folder.
    for (const std::string& path : FileUtility::getFiles(movies, "avi,mp4")) {
        expected.push_back(line(VIEW_TO_CONTROL_OPEN_FILE, path));
        expected.push_back(unsetPayload(VIEW_TO_CONTROL_PLAY));
    }
    // Three movies with two events each. Without this check an empty listing could go unnoticed,
    // as the expectation is built from it.
    ASSERT_EQ(expected.size(), 6u);
    expected.push_back(line(VIEW_TO_CONTROL_VOLUME, "*50"));  // a value is text, never a reference
    expected.push_back(unsetPayload(VIEW_TO_CONTROL_PLAY));
    expected.push_back(unsetPayload(VIEW_TO_CONTROL_STOP));
    EXPECT_EQ(player.events(), expected);
    // Every movie was opened only once the one before had played to its end.
    EXPECT_EQ(player.openedWhileStopped(), std::vector<bool>(3, true));
    EXPECT_EQ(failure(), "");

    // Each run loads the file again: a change between runs takes effect.
    writeBatch("<BatchOpenFileList name=\"l\"><EventWrapper name=\"p\" eventType=\"VIEW_TO_CONTROL_PAUSE\"/>"
               "</BatchOpenFileList>");
    ASSERT_TRUE(runToEnd());
    // The player still holds the events of the first run, so only the last one is compared.
    EXPECT_EQ(player.events().back(), unsetPayload(VIEW_TO_CONTROL_PAUSE));
}

TEST_F(BatchTest, StopsPromptlyWhenTold) {
    Watchdog watchdog("stopping a batch run", 60);
    // Plays for ten minutes, so BatchPlayToEnd can only end by being stopped.
    FakePlayer endless(600000);
    EventSupport endlessSource;
    endlessSource.addListener(&endless);
    // Takes the place of the source set by the fixture; from here on the fixture's own player gets
    // no events.
    runner.addObjectPointer("playEventSupport", &endlessSource);
    runner.setContext(&endless);
    writeBatch(
        "<BatchEventList name=\"after\">"
        "  <EventWrapper name=\"play\" eventType=\"VIEW_TO_CONTROL_PLAY\"/>"
        "  <BatchPlayToEnd name=\"toEnd\"/>"
        "  <BatchSleep name=\"nap\" time=\"600000\"/>"
        "</BatchEventList>"
        "<BatchOpenFileList name=\"l\" eventList=\"*after\">"
        "  <EventWrapper name=\"a\" eventType=\"VIEW_TO_CONTROL_OPEN_FILE\" payload=\"a.avi\"/>"
        "  <EventWrapper name=\"b\" eventType=\"VIEW_TO_CONTROL_OPEN_FILE\" payload=\"b.avi\"/>"
        "</BatchOpenFileList>");

    // Waiting for a movie that never ends.
    runner.run();
    // One play means that the first file was opened and the run has reached the wait that follows.
    ASSERT_TRUE(waitFor([&] { return endless.count(VIEW_TO_CONTROL_PLAY) == 1; }));
    // Another start does not wait for the run in progress (the watchdog
    // would end a wait): it ends that run and starts anew.
    runner.run();
    ASSERT_TRUE(waitFor([&] { return endless.count(VIEW_TO_CONTROL_PLAY) == 2; }));
    EXPECT_EQ(endless.count(VIEW_TO_CONTROL_OPEN_FILE), 2u);  // "a.avi" twice, never "b.avi"

    // Also needed for the objects' lifetimes: the local player and source go away before the
    // fixture's runner does, so no run may still use them.
    runner.stop();
    // Checked without waiting, as the run must be over by the time stop() returns.
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(endless.events(), (std::vector<std::string>{line(VIEW_TO_CONTROL_OPEN_FILE, "a.avi"),
                                                          unsetPayload(VIEW_TO_CONTROL_PLAY),
                                                          line(VIEW_TO_CONTROL_OPEN_FILE, "a.avi"),
                                                          unsetPayload(VIEW_TO_CONTROL_PLAY)}));
}

TEST_F(BatchTest, ARunnerGoingAwayEndsItsRun) {
    Watchdog watchdog("a batch runner's end", 60);
    // A play time of 0 keeps the state stopped, so nothing but the sleep can hold the run.
    FakePlayer stopped(0);
    EventSupport quickSource;
    quickSource.addListener(&stopped);
    auto doomed = std::make_unique<BatchRunner>();
    doomed->addObjectPointer("playEventSupport", &quickSource);
    doomed->setContext(&stopped);
    // The event list may name a single command instead of a BatchEventList, and one that comes
    // later in the file.
    doomed->setFileName(folder.write("sleepy.xml",
                                     "<GraphNode name=\"b\"><BatchOpenFileList name=\"l\" eventList=\"*nap\">"
                                     "<EventWrapper name=\"a\" eventType=\"VIEW_TO_CONTROL_PLAY\"/></BatchOpenFileList>"
                                     "<BatchSleep name=\"nap\" time=\"600000\"/></GraphNode>"));
    doomed->run();
    ASSERT_TRUE(waitFor([&] { return stopped.count(VIEW_TO_CONTROL_PLAY) == 1; }));
    doomed.reset();  // waits for the run, which the stop request ends at once
    EXPECT_EQ(stopped.events().size(), 1u);
}

// Most cases put a valid play event beside the fault, so an event that reaches the player would
// show that the run began before the whole file was checked.
TEST_F(BatchTest, AFileFromOutsideIsCheckedBeforeAnythingFires) {
    struct Case {
        const char* what;
        std::string body;
        // Text that the logged failure has to contain.
        const char* reason;
    };
    // The list that runs itself does so by a detour: "l" runs "again", which holds "deeper", which
    // holds "inner", which names "again" once more. A check of direct references alone would miss
    // it.
    const std::vector<Case> cases = {
        {"an unknown message",
         "<BatchOpenFileList name=\"l\"><EventWrapper name=\"a\" eventType=\"VIEW_TO_CONTROL_PLAY\"/>"
         "<EventWrapper name=\"b\" eventType=\"VIEW_TO_CONTROL_DANCE\"/></BatchOpenFileList>",
         "VIEW_TO_CONTROL_DANCE"},
        {"a message without a name",
         "<BatchOpenFileList name=\"l\"><EventWrapper name=\"a\"/></BatchOpenFileList>", "unknown eventType"},
        {"a reference to nothing",
         "<BatchOpenFileList name=\"l\" eventList=\"*nowhere\">"
         "<EventWrapper name=\"a\" eventType=\"VIEW_TO_CONTROL_PLAY\"/></BatchOpenFileList>",
         "nowhere"},
        {"a name that is no reference",
         "<BatchEventList name=\"after\"/><BatchOpenFileList name=\"l\" eventList=\"after\">"
         "<EventWrapper name=\"a\" eventType=\"VIEW_TO_CONTROL_PLAY\"/></BatchOpenFileList>",
         "not a reference"},
        {"a list that runs itself",
         "<BatchOpenFileList name=\"l\" eventList=\"*again\">"
         "<EventWrapper name=\"a\" eventType=\"VIEW_TO_CONTROL_PLAY\"/></BatchOpenFileList>"
         "<BatchEventList name=\"again\"><BatchEventList name=\"deeper\">"
         "<BatchOpenFileList name=\"inner\" eventList=\"*again\"/></BatchEventList></BatchEventList>",
         "runs itself"},
        {"a class batch files do not hold",
         "<EventSupport name=\"s\"/><BatchOpenFileList name=\"l\">"
         "<EventWrapper name=\"a\" eventType=\"VIEW_TO_CONTROL_PLAY\"/></BatchOpenFileList>",
         "EventSupport"},
        {"a document that is no XML", "<BatchOpenFileList name=\"l\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the failure of an earlier case from passing for this one's.
        const size_t logged = environment.logger.messages().size();
        writeBatch(c.body);
        ASSERT_TRUE(runToEnd());
        // The player is shared by all the cases, so this also covers those before.
        EXPECT_TRUE(player.events().empty());
        const std::string reason = failure(logged);
        EXPECT_NE(reason, "");
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // A top element that is no batch class at all.
    folder.write("batch.xml", "<Environment name=\"e\"/>");
    // Only the absence of events is checked here, not what is logged.
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(player.events().empty());
}

TEST_F(BatchTest, AMissingFileIsLookedForInTheWorkingFolder) {
    folder.write("batch.xml",
                 "<GraphNode name=\"b\"><BatchOpenFileList name=\"l\"><EventWrapper name=\"a\""
                 " eventType=\"VIEW_TO_CONTROL_STOP\"/></BatchOpenFileList></GraphNode>");
    // Makes the temporary folder the working folder while it lives; the runner's second lookup
    // depends on that.
    WorkingFolder inside(folder.path());
    runner.setFileName("/no/such/folder/batch.xml");
    ASSERT_TRUE(runToEnd());
    // After the fallback the runner keeps the bare file name in place of the path it was given.
    EXPECT_EQ(runner.getFileName(), "batch.xml");
    EXPECT_EQ(player.events(), std::vector<std::string>{unsetPayload(VIEW_TO_CONTROL_STOP)});

    const size_t logged = environment.logger.messages().size();
    runner.setFileName("/no/such/folder/other.xml");
    ASSERT_TRUE(runToEnd());
    const std::string reason = failure(logged);
    // Neither place has this file, and the message names the shortened form, the one looked for
    // last.
    EXPECT_NE(reason.find("BatchRunner::execute() File Not Found: other.xml"), std::string::npos) << reason;
    // Still the single stop event of the first run.
    EXPECT_EQ(player.events().size(), 1u);
}

TEST(BatchCommands, EventsFactoryAndLinks) {
    // Attributes a batch file leaves out keep the element default.
    EventWrapper fresh;
    EXPECT_EQ(fresh.getEventType(), "VALUE NOT SET");
    EXPECT_EQ(fresh.getPayload(), "VALUE NOT SET");
    // The payload comes first and the message name second.
    EventWrapper unnamed("p", "NO_SUCH_MESSAGE");
    EXPECT_THROW(unnamed.createEvent(), ExecutionException);  // no message table at all
    {
        // Provides the message table for this block only; the calls before and after it run
        // without one and must throw.
        PlayerMessagesScope messages;
        EXPECT_EQ(unnamed.createEvent().getId(), 0);  // an unknown name fires id 0 when made in code
        EventWrapper play("now", "VIEW_TO_CONTROL_PLAY");
        const Event event = play.createEvent();
        EXPECT_EQ(event.getId(), VIEW_TO_CONTROL_PLAY);
        EXPECT_EQ(event.getPayload(), "now");
    }
    try {
        unnamed.createEvent();
        FAIL() << "no exception";
    } catch (const ExecutionException& e) {
        EXPECT_EQ(e.getMessage(), "EventWrapper EventWrapper::createEvent enumMessages == NULL ");
        EXPECT_EQ(e.getId(), ExecutionException::nullPointerError);
    }

    EventFactory factory;
    for (const std::string name : {"EventWrapper", "BatchOpenFileList", "BatchEventList", "BatchSleep",
                                   "BatchPlayToEnd"}) {
        // create() hands over ownership, so the pointer goes straight into a unique_ptr.
        std::unique_ptr<GraphNodePattern> made(factory.create(name));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->getClassType(), name);
    }
    // GraphNode is not one of this factory's classes, and names are matched with their case; both
    // give null instead of an exception.
    EXPECT_EQ(factory.create("GraphNode"), nullptr);
    EXPECT_EQ(factory.create("eventWrapper"), nullptr);

    BatchOpenFileList list;
    BatchSleep sleep;
    // The link takes any batch command, here a sleep, and the getter returns the same object.
    list.addObjectPointer("eventList", &sleep);
    EXPECT_EQ(list.getEventList(), &sleep);
    try {
        // Links are told apart by their exact name: "events" is refused although the same object
        // was accepted as "eventList".
        list.addObjectPointer("events", &sleep);
        FAIL() << "no exception";
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getMessage(), "BatchOpenFileList BatchOpenFileList::addObjectPointer Unhandled object: events");
        EXPECT_EQ(e.getId(), ConfigurationException::addObjectPointerError);
        EXPECT_EQ(e.getType(), ExceptionType::errorWarning);
    }
    BatchRunner runner;
    try {
        // The runner knows its source as "playEventSupport"; this similar name must be refused,
        // even with a null object.
        runner.addObjectPointer("eventSupport", nullptr);
        FAIL() << "no exception";
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getMessage(), "BatchRunner BatchRunner::addObjectPointer Unhandled object: eventSupport");
    }
}

TEST(BatchCommands, PlayToEndReadsTheStateBeforeItSleeps) {
    class Counting : public StateName {
    public:
        // Counts before it compares: readings 1 and 2 say playing, and the third says stopped.
        std::string getStateName() override { return ++reads < 3 ? "PlayPlayingState" : "PlayStoppedState"; }
        int reads = 0;
    } state;
    BatchPlayToEnd toEnd;
    // No event source is passed, as waiting for the end needs only the state name.
    toEnd.execute(nullptr, &state);
    EXPECT_EQ(state.reads, 3);
    // The next reading is the sixth, well past the limit of 3, so the state is stopped from the
    // start.
    state.reads = 5;
    toEnd.execute(nullptr, &state);
    EXPECT_EQ(state.reads, 6);  // stopped already: one reading, no sleep
}
