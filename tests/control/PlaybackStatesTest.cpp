/*
 * Drives the playback control's states with view commands and model answers, then checks which
 * requests go to the model, which notices go to the view, and which state is current. Most tests
 * put a state in place directly, fire events through the fixture and compare the recorded lines
 * with an exact list, so a message too many fails as surely as one missing. Reading the recorded
 * lines consumes them, so the order of the checks matters. The last test does without the fixture
 * and wires two states by hand, to let view requests and model answers meet on two threads.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlaybackMachine.h"
#include "TempFolder.h"
#include "players/control/BatchRunner.h"
#include "players/control/PlayerEventId.h"

// The playback states on their own: every source synchronous, and the test
// plays the model's part.

namespace {

// Turns a refusal into text that can be compared. Only a ZembException is caught; another
// exception type leaves the helper and fails the test. The fixed text at the end lets a test also
// assert that nothing was thrown.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ZembException& e) {
        return e.getMessage();
    }
    return "nothing thrown";
}

using Lines = std::vector<std::string>;

// Expected lines go through the same describe() as the recorded events, so a comparison depends on
// id and payload and not on how the text is laid out.
std::string line(int32_t id, const std::string& payload = std::string()) { return describe(Event(id, payload)); }

// Holds the machine and a read position for each recorder. Direct delivery means an event has been
// fully handled when fireEvent returns, so a test may check results on the next line without
// waiting.
class Bench : public ::testing::Test {
protected:
    Bench() : machine(Delivery::Direct) {}

    // Sets the state without the messages that normally lead to it, so nothing is asked of the
    // model and whatever the previous state was waiting for stays unanswered.
    void enterState(ZembState* state) { machine.context.setState(state); }
    void view(int32_t id, const std::string& payload = std::string()) {
        machine.viewCommands.fireEvent(Event(id, payload));
    }
    // The model's answer to a stop the state asked for: the stopped state.
    void finishStop() {
        // Call this only in the stopping state and with the view's lines already read: the check
        // expects the stopped notice to be the sole new line. It consumes that notice, so the next
        // check starts clean.
        answer(MODEL_TO_CONTROL_STOPPED);
        EXPECT_EQ(toView(), Lines{line(CONTROL_TO_VIEW_STATE_CHANGE, "stopped")});
        EXPECT_EQ(state(), "PlayStoppedState");
    }
    void answer(int32_t id, const std::string& payload = std::string()) {
        machine.modelAnswers.fireEvent(Event(id, payload));
    }
    // Returns only what arrived since the last call. A test that skips a call finds the older
    // lines at the front of its next one.
    std::vector<std::string> toModel() { return take(machine.toModel, seenModel_); }
    std::vector<std::string> toView() { return take(machine.toView, seenView_); }
    std::string state() { return machine.context.getStateName(); }

    static std::vector<std::string> lines(const std::vector<Event>& events) { return describe(events); }

    PlaybackMachine machine;

private:
    // The position moves on by the number of events just read: with 3 seen and 2 new ones, it
    // returns those 2 and leaves the position at 5.
    static std::vector<std::string> take(Recorder& recorder, size_t& seen) {
        std::vector<Event> events = recorder.since(seen);
        seen += events.size();
        return describe(events);
    }
    size_t seenModel_ = 0;
    size_t seenView_ = 0;
};


}  // namespace

TEST_F(Bench, BasePassesTheListedMessagesThrough) {
    enterState(&machine.playing);
    view(VIEW_TO_CONTROL_VOLUME, "55");
    view(VIEW_TO_CONTROL_VIEW_INFO, "v");
    view(VIEW_TO_CONTROL_RECONFIGURE_VIDEO, "r");
    view(VIEW_TO_CONTROL_FULLSCREEN, "f");
    view(VIEW_TO_CONTROL_POSTPROCESSING, "7");
    // This command and the next two have no line in the expected list below; the exact comparison
    // is what proves that they were dropped.
    view(VIEW_TO_CONTROL_PLAY);            // handled nowhere in playing
    view(VIEW_TO_CONTROL_SEEK, "3");       // ignored outside a drag
    view(VIEW_TO_CONTROL_INITIALIZATION);  // a view message no row lists
    EXPECT_EQ(toModel(), (Lines{line(CONTROL_TO_MODEL_VOLUME, "55"), line(CONTROL_TO_MODEL_VIEW_INFO, "v"),
                                line(CONTROL_TO_MODEL_RECONFIGURE_VIDEO, "r"), line(CONTROL_TO_MODEL_FULLSCREEN, "f"),
                                line(CONTROL_TO_MODEL_POSTPROCESSING, "7")}));

    answer(MODEL_TO_CONTROL_VIEW_INFO, "v");
    answer(MODEL_TO_CONTROL_MEDIANAME, "/m/a b.avi");
    answer(MODEL_TO_CONTROL_TOTAL_TIME, "93");
    // The exit notice is expected with an empty payload, so this text must not reach the view. The
    // exception text below, by contrast, must arrive unchanged, with its caret and line break.
    answer(MODEL_TO_CONTROL_EXIT, "not passed on");
    answer(MODEL_TO_CONTROL_EXCEPTION, "ZembException Unknown errorStop a^b \n");
    // Has no counterpart in the expected list: while playing, the current time is swallowed and
    // not relayed.
    answer(MODEL_TO_CONTROL_CURRENT_TIME, "12");
    EXPECT_EQ(toView(), (Lines{line(CONTROL_TO_VIEW_VIEW_INFO, "v"), line(CONTROL_TO_VIEW_MEDIANAME, "/m/a b.avi"),
                               line(CONTROL_TO_VIEW_TOTAL_TIME, "93"), line(CONTROL_TO_VIEW_EXIT),
                               line(CONTROL_TO_VIEW_EXCEPTION, "ZembException Unknown errorStop a^b \n")}));
    EXPECT_EQ(state(), "PlayPlayingState");
}

TEST_F(Bench, MessagesOutsideBothGroupsAreRefused) {
    // The casts give the braced list a single element type; pointers to different state classes
    // would not deduce one.
    for (ZembState* state : {static_cast<ZembState*>(&machine.stopped), static_cast<ZembState*>(&machine.playing),
                             static_cast<ZembState*>(&machine.paused), static_cast<ZembState*>(&machine.trick),
                             static_cast<ZembState*>(&machine.opening)}) {
        enterState(state);
        // The FIRST and LAST ids are themselves refused, so they bound their groups from outside.
        // The others are a notice the control itself sends, an error id and a bare number.
        for (int32_t id : {int32_t(CONTROL_TO_VIEW_PLAYING), int32_t(VIEW_TO_CONTROL_FIRST),
                           int32_t(VIEW_TO_CONTROL_LAST), int32_t(MODEL_TO_CONTROL_FIRST),
                           int32_t(MODEL_TO_CONTROL_LAST), int32_t(ERROR_UNHANDLED_EVENT), 5}) {
            SCOPED_TRACE(state->getClassType() + " " + std::to_string(id));
            EXPECT_EQ(messageOf([&] { view(id); }), "PlayerControl::propertyChange unhandled event type.");
        }
        // The loop variable hides the fixture's state() here, hence the explicit this.
        EXPECT_EQ(state->getClassType(), this->state());
    }
    EXPECT_TRUE(toModel().empty());
    EXPECT_TRUE(toView().empty());
}

// The state gets its context and nothing else. Relaying a message without an event link is silent,
// while a change of state without its successor link throws, and the message names the missing
// link.
TEST_F(Bench, AnUnsetLinkDropsWhatTheBaseWouldSend) {
    PlayPlayingState lonely;
    lonely.addObjectPointer("context", &machine.context);
    machine.context.setState(&lonely);
    view(VIEW_TO_CONTROL_VIEW_INFO, "v");
    answer(MODEL_TO_CONTROL_EXIT);
    EXPECT_EQ(state(), "PlayPlayingState");
    // A successor the configuration did not give is named, not followed.
    EXPECT_EQ(messageOf([&] { view(VIEW_TO_CONTROL_PAUSE); }), "PlayPlayingState has no pausingState link");
}

TEST_F(Bench, LinksAreCheckedByName) {
    // A link name is accepted only by a state that uses it: the pausing state has no use for
    // playingState.
    EXPECT_EQ(messageOf([&] { machine.pausing.addObjectPointer("playingState", &machine.playing); }),
              "PlayPausingState ControlState::addObjectPointer Unhandled object: playingState");
    // Here the name is known but the object has the wrong type, which the message tells apart by
    // its suffix.
    EXPECT_EQ(messageOf([&] { machine.batch.addObjectPointer("batchRunner", &machine.playing); }),
              "BatchControlState ControlState::addObjectPointer Unhandled object: batchRunner (not a BatchRunner)");
    // Only the refusal matters here; the wording is left open.
    EXPECT_NE(messageOf([&] { machine.stopped.addObjectPointer("openingState", &machine.toView); }), "nothing thrown");
    // Every state answers to the way back to the stopped state.
    for (ZembState* state : machine.states()) {
        EXPECT_EQ(messageOf([&] { state->addObjectPointer("stoppingState", &machine.stopping); }), "nothing thrown");
    }
}

TEST_F(Bench, HandOverRenamesThePassLeavesTheName) {
    enterState(&machine.playing);
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "30");
    EXPECT_EQ(state(), "PlaySlideSeekingState");
    // The state that hands over tells the slide-seeking state where to return, yet the model's
    // request below carries the bare position 30.
    EXPECT_EQ(machine.slideSeeking.getReturnState(), "playing");
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "30")});

    enterState(&machine.stopped);
    // With no runner linked, the command must not throw or strand the control in the batch state.
    view(VIEW_TO_CONTROL_START_BATCH);  // passed to the batch state, which has no runner
    EXPECT_EQ(state(), "PlayStoppedState");
}

namespace {

// Logs the calls in order, so a test can see that the context is given before the run. The state
// name is read during the call and shows which state was current at that moment.
class RecordingRunner : public BatchRunner {
public:
    void setContext(StateName* stateName) override { calls.push_back("setContext " + stateName->getStateName()); }
    void run() override { calls.push_back("run"); }
    std::vector<std::string> calls;
};

}  // namespace

// Five commands give three runs: the first, third and fifth start one, while the second and fourth
// leave no call behind.
TEST_F(Bench, EveryOtherBatchCommandStartsARun) {
    RecordingRunner runner;
    // The runner lives in the test body and the machine in the fixture outlives it, so no batch
    // command may be sent after this body ends.
    machine.batch.addObjectPointer("batchRunner", &runner);
    enterState(&machine.stopped);
    for (int i = 0; i < 5; ++i) view(VIEW_TO_CONTROL_START_BATCH);
    EXPECT_EQ(runner.calls, (Lines{"setContext PlayStoppedState", "run", "setContext PlayStoppedState", "run",
                                   "setContext PlayStoppedState", "run"}));
    EXPECT_EQ(state(), "PlayStoppedState");
    EXPECT_TRUE(toModel().empty());
}

TEST_F(Bench, OpeningProbesTheFileKind) {
    TempFolder folder;
    // The length of 12 is needed because the data begins with zero bytes, which would end a plain
    // C string at once. The literal is split after \x18 because the hex escape would otherwise
    // swallow the f of ftyp.
    const std::string mp4 = folder.write("my film.mp4", std::string("\0\0\0\x18" "ftypisom", 12));
    enterState(&machine.stopped);
    view(VIEW_TO_CONTROL_OPEN_FILE, mp4);
    // Blanks separate the fields of the open request, so a blank within the path travels as a
    // question mark: "my film.mp4" goes out as "my?film.mp4". The view's notices keep the real
    // path.
    std::string expected = mp4;
    std::replace(expected.begin(), expected.end(), ' ', '?');
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_OPEN_MEDIA, "2 " + expected + " \n")});
    EXPECT_EQ(toView(), Lines{line(CONTROL_TO_VIEW_TRANSITION)});
    EXPECT_EQ(state(), "MediaOpeningState");

    // The model's notices pass to the view; OPENED starts playing with its payload.
    answer(MODEL_TO_CONTROL_MEDIANAME, mp4);
    answer(MODEL_TO_CONTROL_OPENED, "p");
    EXPECT_EQ(toView(), (Lines{line(CONTROL_TO_VIEW_MEDIANAME, mp4), line(CONTROL_TO_VIEW_END_TRANSITION)}));
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_PLAY, "p")});
    EXPECT_EQ(state(), "PlayStartPlayingState");
}

// A FIFO (or a device) named like a movie would hold the thread that probes
// it until someone writes: it is refused as not a movie at once.
TEST_F(Bench, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    TempFolder folder;
    const std::string fifo = folder.file("waiting.avi");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        enterState(&machine.opening);
        // The probe runs on its own thread so that a blocking open shows up as a timeout and does
        // not hang the test itself.
        std::future<void> probe = std::async(std::launch::async, [&] { view(VIEW_TO_CONTROL_OPEN_FILE, path); });
        if (probe.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let the stuck reader go before failing.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            probe.wait();
            ADD_FAILURE() << "the probe waited on the file";
        }
        EXPECT_EQ(toView(),
                  (Lines{line(CONTROL_TO_VIEW_END_TRANSITION), line(CONTROL_TO_VIEW_INVALID_FILE_TYPE, path)}));
        EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_STOP)});
        EXPECT_EQ(state(), "PlayStoppingState");
        // Answers the stop and reads its notice, so the second path starts with nothing left over
        // from the first.
        finishStop();
    }
}

// The view is told why, under the name it knows.
TEST_F(Bench, ANameTheRequestCannotCarryIsNotSent) {
    TempFolder folder;
    const std::string reason =
        "its name holds a character that cannot be passed on to the playback (a \"?\", a tab or a line break)";
    // A question mark already stands for a blank in the request, so a real one could not be told
    // apart on the other side.
    for (const std::string name : {"what?.avi", "two\nlines.avi", "tab\tbed.avi"}) {
        SCOPED_TRACE(name);
        // The content is that of a movie, so the name alone causes the refusal: the view gets
        // OPEN_FAILED with the reason, not INVALID_FILE_TYPE. The explicit length of 16 keeps the
        // bytes after the first zero.
        const std::string path = folder.write(name, std::string("RIFF\x10\0\0\0AVI LIST", 16));
        enterState(&machine.opening);
        view(VIEW_TO_CONTROL_OPEN_FILE, path);
        EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_STOP)});
        EXPECT_EQ(toView(), (Lines{line(CONTROL_TO_VIEW_END_TRANSITION), line(CONTROL_TO_VIEW_OPEN_FAILED, reason)}));
        EXPECT_EQ(state(), "PlayStoppingState");
        finishStop();
    }
}

TEST_F(Bench, OpenFailedWithoutAViewStillStops) {
    MediaOpeningState opening;
    opening.addObjectPointer("context", &machine.context);
    opening.addObjectPointer("stoppingState", &machine.stopping);
    enterState(&opening);
    answer(MODEL_TO_CONTROL_OPEN_FAILED);
    EXPECT_EQ(state(), "PlayStoppingState");
    // The opening state has no model link of its own here, so this request must come from the
    // stopping state it hands over to.
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_STOP)});
    EXPECT_TRUE(toView().empty());
}

TEST_F(Bench, TransitionalStatesIgnoreAllButTheirAnswerAndExit) {
    // A state and the messages it must drop without a request, a notice or a change of state.
    struct Row {
        ZembState* state;
        std::vector<int32_t> ignored;
    };
    const std::vector<Row> rows = {
        {&machine.startPlaying, {VIEW_TO_CONTROL_PAUSE, VIEW_TO_CONTROL_STOP, MODEL_TO_CONTROL_PAUSED}},
        // The pausing state keeps the user's presses for the paused state
        // (PlaybackScript.PressesDuringAPause...); a drag it cannot keep.
        {&machine.pausing, {VIEW_TO_CONTROL_SLIDE_SEEK, VIEW_TO_CONTROL_SEEK, MODEL_TO_CONTROL_PLAYING}},
        {&machine.stopping, {VIEW_TO_CONTROL_SLIDE_SEEK, VIEW_TO_CONTROL_PLAY, MODEL_TO_CONTROL_PLAYING}},
        {&machine.startTrick, {VIEW_TO_CONTROL_STOP, VIEW_TO_CONTROL_PAUSE, MODEL_TO_CONTROL_PLAYING}},
        {&machine.slideSeeking, {VIEW_TO_CONTROL_STOP, VIEW_TO_CONTROL_PLAY, MODEL_TO_CONTROL_PLAYING}},
        {&machine.batch, {VIEW_TO_CONTROL_PLAY, MODEL_TO_CONTROL_PLAYING, CONTROL_TO_VIEW_PLAYING}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state->getClassType());
        enterState(row.state);
        // Ids from the model's group go in through the view's source as well; what is tested is
        // the state's choice by id.
        for (int32_t id : row.ignored) view(id, "x");
        EXPECT_TRUE(toModel().empty());
        EXPECT_TRUE(toView().empty());
        EXPECT_EQ(state(), row.state->getClassType());
        // Exit is relayed in both directions even while a state waits. The checks above have
        // emptied both recorders, so exactly one line on each side is expected.
        view(VIEW_TO_CONTROL_EXIT);
        answer(MODEL_TO_CONTROL_EXIT);
        EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_EXIT)});
        EXPECT_EQ(toView(), Lines{line(CONTROL_TO_VIEW_EXIT)});
    }
}

// Where the picture goes, how loud, at what quality: the view's settings
// reach the model while a state waits for its answer, or the picture of a
// movie that begins to play while the view places it stays where it was.
TEST_F(Bench, TransitionalStatesPassTheViewsSettingsOn) {
    struct Setting {
        int32_t fromView;
        int32_t toModel;
    };
    const Setting settings[] = {
        {VIEW_TO_CONTROL_VIEW_INFO, CONTROL_TO_MODEL_VIEW_INFO},
        {VIEW_TO_CONTROL_VOLUME, CONTROL_TO_MODEL_VOLUME},
        {VIEW_TO_CONTROL_RECONFIGURE_VIDEO, CONTROL_TO_MODEL_RECONFIGURE_VIDEO},
        {VIEW_TO_CONTROL_FULLSCREEN, CONTROL_TO_MODEL_FULLSCREEN},
        {VIEW_TO_CONTROL_POSTPROCESSING, CONTROL_TO_MODEL_POSTPROCESSING},
    };
    for (ZembState* waiting : std::vector<ZembState*>{&machine.startPlaying, &machine.pausing, &machine.stopping,
                                                       &machine.startTrick, &machine.slideSeeking}) {
        SCOPED_TRACE(waiting->getClassType());
        enterState(waiting);
        for (const Setting& setting : settings) {
            // One payload serves for all settings because it must be carried over untouched.
            // Reading the model's lines after each setting checks the pairs of ids one by one.
            view(setting.fromView, "4194313 72 0 320 240");
            EXPECT_EQ(toModel(), Lines{line(setting.toModel, "4194313 72 0 320 240")});
        }
        EXPECT_TRUE(toView().empty());
        EXPECT_EQ(state(), waiting->getClassType());
    }
}

TEST_F(Bench, TrickPlayIgnoresASecondDirection) {
    enterState(&machine.playing);
    view(VIEW_TO_CONTROL_FASTFORWARD, "f");
    answer(MODEL_TO_CONTROL_TRICKPLAYING, "f");
    EXPECT_EQ(state(), "PlayTrickPlayingState");
    view(VIEW_TO_CONTROL_REWIND);
    view(VIEW_TO_CONTROL_FASTFORWARD);
    // The model's lines are read here for the first time, so the single line covers the first
    // command and both later ones: neither direction sent a second request.
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_FASTFORWARD, "f")});
    EXPECT_EQ(toView(), Lines{line(CONTROL_TO_VIEW_STATE_CHANGE, "trickPlaying")});
    EXPECT_EQ(state(), "PlayTrickPlayingState");
    // Trick play's request needs the model link: without it the state says so.
    PlayStartTrickPlayingState unlinked;
    // The event goes straight to the state, with no context involved, so the missing model link is
    // the first thing it trips over.
    EXPECT_EQ(messageOf([&] { unlinked.propertyChange(Event(VIEW_TO_CONTROL_REWIND, "")); }),
              "PlayStartTrickPlayingState has no modelEventSupport link");
}

TEST_F(Bench, EachDragReadsItsOwnReturnState) {
    enterState(&machine.playing);
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "30");
    // Only one seek may be outstanding: 40 waits in the state until the answer for 30 releases it.
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "40");  // held: the model has not answered
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "30")});
    answer(MODEL_TO_CONTROL_SLIDE_SEEKED);
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "40")});
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "no number");  // seeks nowhere
    // The seek to 40 is still unanswered here. The end of the drag does not wait for it and sends
    // the play request at once.
    view(VIEW_TO_CONTROL_SEEK, "ignored");
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_PLAY)});
    EXPECT_EQ(toView(), Lines{line(CONTROL_TO_VIEW_END_TRANSITION)});
    EXPECT_EQ(state(), "PlayStartPlayingState");

    // A drag begun while paused after one begun while playing returns to paused.
    enterState(&machine.paused);
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "5");
    EXPECT_EQ(machine.slideSeeking.getReturnState(), "paused");
    // Sent at once although the seek to 40 never got its answer: a new drag does not inherit the
    // old one's wait.
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "5")});
    view(VIEW_TO_CONTROL_SEEK);
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_PAUSE)});
    EXPECT_EQ(state(), "PlayPausingState");
    answer(MODEL_TO_CONTROL_PAUSED);
    EXPECT_EQ(state(), "PlayPausedState");
}

// Whichever state a drag began in, its end hands the state over (the model
// is asked to play or pause) before the view hears the end of the
// transition; the new state's notice follows the model's answer.
TEST_F(Bench, TheEndOfADragHandsOverBeforeItEndsTheTransition) {
    // One recorder listens to both sources because the fixture's two separate recorders cannot
    // show whether a request went out before a notice.
    Recorder sent;  // the control's requests and notices in the order it sends them
    machine.modelRequests.addListener(&sent);
    machine.viewNotices.addListener(&sent);
    struct Case {
        const char* begunIn;
        ZembState* state;
        int32_t request;
        int32_t answer;
        const char* notice;
        const char* returnsTo;
    };
    const std::vector<Case> cases = {
        {"playing", &machine.playing, CONTROL_TO_MODEL_PLAY, MODEL_TO_CONTROL_PLAYING, "playing", "PlayPlayingState"},
        {"paused", &machine.paused, CONTROL_TO_MODEL_PAUSE, MODEL_TO_CONTROL_PAUSED, "paused", "PlayPausedState"},
        {"trick play", &machine.trick, CONTROL_TO_MODEL_PLAY, MODEL_TO_CONTROL_PLAYING, "playing",
         "PlayPlayingState"},
    };
    // Each round sends four lines, so the start position is 0, then 4, then 8. A drag begun in
    // trick play ends in plain playing, not in trick play.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begunIn);
        enterState(c.state);
        const size_t first = sent.count();
        view(VIEW_TO_CONTROL_SLIDE_SEEK, "30");
        answer(MODEL_TO_CONTROL_SLIDE_SEEKED);
        view(VIEW_TO_CONTROL_SEEK);
        answer(c.answer);
        EXPECT_EQ(lines(sent.since(first)),
                  (Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "30"), line(c.request),
                         line(CONTROL_TO_VIEW_END_TRANSITION), line(CONTROL_TO_VIEW_STATE_CHANGE, c.notice)}));
        EXPECT_EQ(state(), c.returnsTo);
    }
    // The recorder is local while the sources belong to the fixture, so it must be taken off
    // before it goes out of scope.
    machine.modelRequests.removeListener(&sent);
    machine.viewNotices.removeListener(&sent);
}

TEST_F(Bench, AFailureDuringADragEndsIt) {
    enterState(&machine.playing);
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "30");
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "40");  // held
    answer(MODEL_TO_CONTROL_EXCEPTION, "text");
    EXPECT_EQ(toView(), (Lines{line(CONTROL_TO_VIEW_END_TRANSITION), line(CONTROL_TO_VIEW_EXCEPTION, "text")}));
    // The held 40 is missing from this list: the failure sends a stop and not the waiting seek.
    EXPECT_EQ(toModel(), (Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "30"), line(CONTROL_TO_MODEL_STOP)}));
    EXPECT_EQ(state(), "PlayStoppingState");
    answer(MODEL_TO_CONTROL_STOPPED);
    EXPECT_EQ(state(), "PlayStoppedState");
    // The held request died with its drag.
    enterState(&machine.playing);
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "10");
    answer(MODEL_TO_CONTROL_SLIDE_SEEKED);
    // If the 40 from the failed drag were still held, the answer to 10 would release it and a
    // second line would appear here.
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "10")});
}

// A release can slip in between the view's end of a drag and its close: its
// seek goes out, and the answer reaches the start-playing state, which drops
// it. The next drag still seeks at once.
TEST_F(Bench, ASeekLeftMarkedByTheLastDragDoesNotHoldTheNext) {
    enterState(&machine.playing);
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "30");
    view(VIEW_TO_CONTROL_SEEK);
    EXPECT_EQ(toModel(), (Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "30"), line(CONTROL_TO_MODEL_PLAY)}));
    // Called on the state directly because the control is already in the start-playing state and
    // would not route a request here. The answers that follow go to that state, so this mark is
    // still set when the next drag begins.
    ASSERT_TRUE(machine.slideSeeking.beginSeek());  // the slipped-in release's seek
    answer(MODEL_TO_CONTROL_SLIDE_SEEKED);
    answer(MODEL_TO_CONTROL_SLIDE_SEEKED);
    answer(MODEL_TO_CONTROL_PLAYING);
    EXPECT_EQ(state(), "PlayPlayingState");
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "50");
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "50")});
    // The old mark is cleared for the first position of a drag only. Within the drag the
    // one-at-a-time rule holds again, so 60 waits for the answer to 50.
    view(VIEW_TO_CONTROL_SLIDE_SEEK, "60");  // held while the model seeks
    answer(MODEL_TO_CONTROL_SLIDE_SEEKED);
    EXPECT_EQ(toModel(), Lines{line(CONTROL_TO_MODEL_SLIDE_SEEK, "60")});
}

// The view's requests and the model's answers race on two threads. Whatever
// the interleaving, no two seeks are outstanding at once, positions go out in
// the order the view sent them, and the last position is the last sent.
TEST(SlideSeekingRace, RequestsAndAnswersOnTwoThreads) {
    Watchdog watchdog("the slide-seek race", 60);
    PlayerMessagesScope messages;
    StateContext context;
    PlaySlideSeekingState sliding;
    PlayStartPlayingState startPlaying;
    EventSupport requests;
    EventSupport notices;
    // Seeks sent and not yet answered: the model's handler raises it and the answering thread
    // lowers it.
    std::atomic<int> outstanding{0};
    std::atomic<int> overlaps{0};
    std::atomic<bool> dragEnding{false};  // the final seek may overtake the last answer
    std::mutex sentLock;
    std::vector<int> sent;

    class Model : public Listener {
    public:
        std::function<void(Event)> handle;
        void propertyChange(Event event) override { handle(event); }
    } model;
    // May run on either thread: on the main one for a position sent at once, on the answering one
    // for a held position that an answer releases. That is why the counters are atomic and the
    // list has a lock.
    model.handle = [&](Event event) {
        if (event.getId() != CONTROL_TO_MODEL_SLIDE_SEEK) return;
        // The increment yields the new count, so 2 means that a seek went out while another was
        // unanswered. Overlaps are counted here and checked after the join.
        if (++outstanding > 1 && !dragEnding.load()) ++overlaps;
        std::lock_guard<std::mutex> guard(sentLock);
        sent.push_back(std::stoi(event.getPayload()));
    };
    requests.addListener(&model);
    for (ZembState* state : {static_cast<ZembState*>(&sliding), static_cast<ZembState*>(&startPlaying)}) {
        state->addObjectPointer("context", &context);
        state->addObjectPointer("modelEventSupport", &requests);
        state->addObjectPointer("viewEventSupport", &notices);
    }
    // The drag below names playing as its return state, so this is the one successor it needs.
    sliding.addObjectPointer("startPlayingState", &startPlaying);
    context.setState(&sliding);

    std::atomic<bool> viewDone{false};
    std::thread answers([&] {
        // Goes on after the view has finished until the last seek is answered, since the end of
        // the drag may still send one.
        while (!viewDone.load() || outstanding.load() > 0) {
            if (outstanding.load() > 0) {
                // Must come before the answer is delivered: handling the answer can send the held
                // position within the same call. Lowered afterwards, the count would reach 2 and
                // report an overlap that never happened.
                --outstanding;
                context.propertyChange(Event(MODEL_TO_CONTROL_SLIDE_SEEKED, ""));
            }
            std::this_thread::yield();
        }
    });
    // The context starts in the slide-seeking state, so the test supplies what the handing-over
    // state would: the return state's name before the position. The model must receive the bare 1.
    context.propertyChange(Event(VIEW_TO_CONTROL_SLIDE_SEEK, "playing 1"));
    for (int position = 2; position <= 2000; ++position) {
        context.propertyChange(Event(VIEW_TO_CONTROL_SLIDE_SEEK, std::to_string(position)));
        // Yielding on every fourth position varies the interleaving, so that some positions meet a
        // waiting seek and others a free one.
        if (position % 4 == 0) std::this_thread::yield();
    }
    // Set before the release because the drag's end may send the held position without waiting for
    // an answer, which rightly raises the count to 2.
    dragEnding.store(true);
    context.propertyChange(Event(VIEW_TO_CONTROL_SEEK, ""));
    viewDone.store(true);
    answers.join();

    std::lock_guard<std::mutex> guard(sentLock);
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_FALSE(sent.empty());
    // Positions may be missing, as a newer one replaces the one held, but they must rise strictly:
    // 1, 2, 7 is fine, while a repeat or a step back is not.
    for (size_t i = 1; i < sent.size(); ++i) ASSERT_LT(sent[i - 1], sent[i]) << "at " << i;
    // Whether 2000 was sent at once or was still held at the release, it must reach the model, or
    // the picture would rest short of where the user let go.
    EXPECT_EQ(sent.back(), 2000);
    // The number of seeks depends on the timing of the run, so it is put in the test report and
    // not checked.
    RecordProperty("seeksSent", static_cast<int>(sent.size()));
    EXPECT_EQ(context.getStateName(), "PlayStartPlayingState");
}
