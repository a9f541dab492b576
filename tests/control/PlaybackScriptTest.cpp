#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PlaybackMachine.h"
#include "TempFolder.h"
#include "players/control/PlayerEventId.h"

// The playback control and the player model as one machine, driven by a
// script of view commands, facade behaviour and playback-thread events. After
// each step the script checks every message the control sent to the model,
// every answer of the model and every notice to the view (id and payload, in
// order) and the context's state name. The same script runs with synchronous
// and with asynchronous event sources.

namespace {

struct Message {
    int32_t id;
    std::string payload;
};
using Messages = std::vector<Message>;

struct Step {
    std::string what;
    std::function<void(PlaybackMachine&)> act;
    Messages toModel;
    Messages fromModel;
    Messages toView;
    std::string state;
    // Deliveries to the context that the test holds back (a listener held at
    // a gate keeps the control's handler waiting): the context finishes all
    // but these.
    int unfinished = 0;

    Step& model(Messages messages) { return toModel = std::move(messages), *this; }
    Step& answers(Messages messages) { return fromModel = std::move(messages), *this; }
    Step& view(Messages messages) { return toView = std::move(messages), *this; }
    Step& in(const std::string& name) { return state = name, *this; }
    Step& holding(int deliveries) { return unfinished = deliveries, *this; }
};

Step command(int32_t id, const std::string& payload = std::string()) {
    Step step;
    step.what = describe(Event(id, payload));
    step.act = [id, payload](PlaybackMachine& machine) { machine.fireView(id, payload); };
    return step;
}

Step action(const std::string& what, std::function<void(PlaybackMachine&)> act) {
    Step step;
    step.what = what;
    step.act = std::move(act);
    return step;
}

std::vector<std::string> describe(const Messages& messages) {
    std::vector<std::string> lines;
    for (const Message& message : messages) lines.push_back(::describe(Event(message.id, message.payload)));
    return lines;
}

// Runs the steps one after the other; a step is done when every message it
// expects has arrived, the context and the model have handled everything
// delivered so far and the state name is the expected one.
class ScriptRunner {
public:
    explicit ScriptRunner(PlaybackMachine& machine) : machine_(machine) {}

    bool run(const std::vector<Step>& script) {
        for (size_t i = 0; i < script.size(); ++i) {
            if (!run(script[i], i + 1)) return false;
        }
        return true;
    }

private:
    bool run(const Step& step, size_t number) {
        SCOPED_TRACE("step " + std::to_string(number) + ": " + step.what);
        step.act(machine_);
        expectedModel_ += step.toModel.size();
        expectedAnswers_ += step.fromModel.size();
        expectedView_ += step.toView.size();
        const bool settled = waitFor([&] { return isDone(step); });
        // Room for a message that should not come.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bool ok = settled;
        EXPECT_TRUE(settled) << "the step did not settle; state " << machine_.context.getStateName();
        ok &= compare("to the model", machine_.toModel.since(seenModel_), step.toModel);
        ok &= compare("from the model", machine_.fromModel.since(seenAnswers_), step.fromModel);
        ok &= compare("to the view", machine_.toView.since(seenView_), step.toView);
        const std::string state = machine_.context.getStateName();
        EXPECT_EQ(state, step.state);
        ok &= state == step.state;
        const std::vector<std::string> failures = machine_.viewThreadFailures();
        EXPECT_TRUE(failures.empty()) << failures.front();
        ok &= failures.empty();
        seenModel_ = expectedModel_;
        seenAnswers_ = expectedAnswers_;
        seenView_ = expectedView_;
        return ok;
    }

    bool isDone(const Step& step) {
        if (machine_.toModel.count() < expectedModel_ || machine_.fromModel.count() < expectedAnswers_ ||
            machine_.toView.count() < expectedView_) {
            return false;
        }
        // The control never waits for the model, not even for one held at
        // a gate: every command and answer delivered so far is handled, but
        // for those the test holds back itself.
        if (!machine_.viewThreadIdle() ||
            machine_.context.handled.load() <
                machine_.viewFired.load() + static_cast<int>(expectedAnswers_) - step.unfinished) {
            return false;
        }
        if (!machine_.facade.isHeldAtGate() && machine_.model.handled.load() < static_cast<int>(expectedModel_)) {
            return false;
        }
        return machine_.context.getStateName() == step.state;
    }

    static bool compare(const char* channel, const std::vector<Event>& got, const Messages& expected) {
        const std::vector<std::string> gotLines = describe(got);
        const std::vector<std::string> expectedLines = describe(expected);
        EXPECT_EQ(gotLines, expectedLines) << "messages " << channel;
        return gotLines == expectedLines;
    }

    PlaybackMachine& machine_;
    size_t expectedModel_ = 0, expectedAnswers_ = 0, expectedView_ = 0;
    size_t seenModel_ = 0, seenAnswers_ = 0, seenView_ = 0;
};

const std::string kStopped = "PlayStoppedState";
const std::string kOpening = "MediaOpeningState";
const std::string kStartPlaying = "PlayStartPlayingState";
const std::string kPlaying = "PlayPlayingState";
const std::string kPaused = "PlayPausedState";
const std::string kTrick = "PlayTrickPlayingState";
const std::string kSliding = "PlaySlideSeekingState";

std::string requestText(int kind, const std::string& path) {
    MediaOpenRequest request;
    request.setFileType(kind);
    request.setFileName(path);
    return request.toText();
}

// Closes or opens a gate of the fake facade.
Step gate(bool close, const std::string& operation) {
    return action((close ? "hold " : "release ") + operation, [close, operation](PlaybackMachine& machine) {
        if (close) {
            machine.facade.closeGate(operation);
        } else {
            machine.facade.openGate(operation);
        }
    });
}

// Presses made while the model is held in a request, and what follows once
// it answers.
struct PressRow {
    std::string what;
    std::vector<int32_t> presses;
    Messages toModel;
    Messages answers;
    Messages toView;
    std::string state;
};

class PlaybackScript : public ::testing::TestWithParam<Delivery> {
protected:

    // What the view hears of a successful open and start, and what the
    // model answers, given the model's record after the open.
    Step openAndPlay(const std::string& path, const ViewInfo& opened) {
        return command(VIEW_TO_CONTROL_OPEN_FILE, path)
            .model({{CONTROL_TO_MODEL_OPEN_MEDIA, requestText(0, path)}, {CONTROL_TO_MODEL_PLAY, ""}})
            .answers({{MODEL_TO_CONTROL_VIEW_INFO, opened.toText()},
                      {MODEL_TO_CONTROL_MEDIANAME, path},
                      {MODEL_TO_CONTROL_TOTAL_TIME, "93"},
                      {MODEL_TO_CONTROL_OPENED, ""},
                      {MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_TRANSITION, ""},
                   {CONTROL_TO_VIEW_VIEW_INFO, opened.toText()},
                   {CONTROL_TO_VIEW_MEDIANAME, path},
                   {CONTROL_TO_VIEW_TOTAL_TIME, "93"},
                   {CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying);
    }

    // A movie opened and playing, with the facade's `operation` held at its
    // gate: the model's next pause (or stop) waits there until released.
    std::vector<Step> openPlayingAndHold(const std::string& operation) {
        const std::string avi = folder_.write("movie.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
        ViewInfo view;
        view.setWindowId(77);
        return {command(VIEW_TO_CONTROL_VIEW_INFO, view.toText()).model({{CONTROL_TO_MODEL_VIEW_INFO, view.toText()}}),
                openAndPlay(avi, openedRecord(view)), gate(true, operation).in(kPlaying)};
    }

    // The model's record after an open, given what the view sent.
    static ViewInfo openedRecord(const ViewInfo& view) {
        ViewInfo opened = view;
        opened.setVideoWidth(320);
        opened.setVideoHeight(240);
        opened.setDisplayWidth(320);
        opened.setDisplayHeight(180);
        opened.setColorKey(-1);
        opened.setTotalTime(93);
        return opened;
    }

    static Step play(int32_t id = VIEW_TO_CONTROL_PLAY) {
        return command(id)
            .model({{CONTROL_TO_MODEL_PLAY, ""}})
            .answers({{MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying);
    }
    static Step pause() {
        return command(VIEW_TO_CONTROL_PAUSE)
            .model({{CONTROL_TO_MODEL_PAUSE, ""}})
            .answers({{MODEL_TO_CONTROL_PAUSED, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "paused"}})
            .in(kPaused);
    }
    static Step stop() {
        return command(VIEW_TO_CONTROL_STOP)
            .model({{CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_STOPPED, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
            .in(kStopped);
    }
    static Step slide(const std::string& position, const std::string& sent) {
        return command(VIEW_TO_CONTROL_SLIDE_SEEK, position)
            .model({{CONTROL_TO_MODEL_SLIDE_SEEK, sent}})
            .answers({{MODEL_TO_CONTROL_SLIDE_SEEKED, ""}})
            .in(kSliding);
    }
    // The end of a drag, with the model held in the request it gets: the
    // control hands the state over and then ends the view's transition, so
    // the new state's notice, which waits for the model, comes after it.
    static Step endOfDrag(int32_t request, const std::string& waitingState) {
        return command(VIEW_TO_CONTROL_SEEK)
            .model({{request, ""}})
            .view({{CONTROL_TO_VIEW_END_TRANSITION, ""}})
            .in(waitingState);
    }
    // A slide request while the model still works on the last one.
    static Step held(const std::string& position) {
        return command(VIEW_TO_CONTROL_SLIDE_SEEK, position).in(kSliding);
    }
    static Step failing(const std::string& operation, const std::string& message, int32_t id,
                        const std::string& payload = std::string()) {
        Step step = command(id, payload);
        const auto fire = step.act;
        step.what = operation + " fails, then " + step.what;
        step.act = [operation, message, fire](PlaybackMachine& machine) {
            machine.facade.clearFailures();
            if (!operation.empty()) machine.facade.failOn(operation, message);
            fire(machine);
        };
        return step;
    }

    // For each row: a movie playing with the facade's `operation` held at
    // its gate, the steps `toHeld` (the last one's request waits there, in
    // the state it ends in), the row's presses, and the gate opened: the
    // row says what the control then sends and hears, and where it ends.
    void pressWhileHeld(const std::vector<PressRow>& rows, const std::string& operation,
                        const std::vector<Step>& toHeld) {
        const std::string waiting = toHeld.back().state;
        for (const PressRow& row : rows) {
            SCOPED_TRACE(row.what);
            Watchdog watchdog("presses while the model is held at " + operation, 60);
            PlaybackMachine machine(GetParam());
            std::vector<Step> script = openPlayingAndHold(operation);
            script.insert(script.end(), toHeld.begin(), toHeld.end());
            for (int32_t press : row.presses) script.push_back(command(press).in(waiting));
            script.push_back(
                gate(false, operation).model(row.toModel).answers(row.answers).view(row.toView).in(row.state));
            ScriptRunner runner(machine);
            EXPECT_TRUE(runner.run(script));
        }
    }

    TempFolder folder_;
};

TEST_P(PlaybackScript, RunsTheWholeControlAgainstTheModel) {
    Watchdog watchdog("the playback script", 60);
    PlaybackMachine machine(GetParam());

    const std::string avi = folder_.write("movie.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
    const std::string mp4 = folder_.write("my film.mp4", std::string("\0\0\0\x18" "ftypisom", 12));
    const std::string text = folder_.write("notes.txt", "just some text, no movie");
    const std::string missing = folder_.file("missing.avi");

    ViewInfo view;  // what the view sends
    view.setWindowId(77);
    view.setDisplayX(4);
    view.setDisplayY(6);
    view.setAspectX(16);
    view.setAspectY(9);
    const ViewInfo opened = openedRecord(view);  // the model's record after an open
    ViewInfo louder = opened;
    louder.setVolume(55);

    const std::string cannotOpen = facadeFailureText("cannot open");
    const std::string badRecord = facadeFailureText("bad record");
    const std::string pauseFailed = facadeFailureText("pause failed");
    const std::string noTrickPlay = facadeFailureText("no trick play");
    const std::string startFailed = facadeFailureText("start failed");

    const std::vector<Step> script = {
        // The view's information reaches the model; the context is wired to
        // the stopped state, which has not been entered yet.
        command(VIEW_TO_CONTROL_VIEW_INFO, view.toText()).model({{CONTROL_TO_MODEL_VIEW_INFO, view.toText()}}),
        // Open and play, pass-through, pause and resume.
        openAndPlay(avi, opened),
        command(VIEW_TO_CONTROL_VOLUME, "55").model({{CONTROL_TO_MODEL_VOLUME, "55"}}).in(kPlaying),
        command(VIEW_TO_CONTROL_PLAY).in(kPlaying),
        pause(),
        play(VIEW_TO_CONTROL_PAUSE),
        // Fast forward and rewind.
        command(VIEW_TO_CONTROL_FASTFORWARD)
            .model({{CONTROL_TO_MODEL_FASTFORWARD, ""}})
            .answers({{MODEL_TO_CONTROL_TRICKPLAYING, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "trickPlaying"}})
            .in(kTrick),
        command(VIEW_TO_CONTROL_REWIND).in(kTrick),
        play(),
        command(VIEW_TO_CONTROL_REWIND, "x")
            .model({{CONTROL_TO_MODEL_REWIND, "x"}})
            .answers({{MODEL_TO_CONTROL_TRICKPLAYING, "x"}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "trickPlaying"}})
            .in(kTrick),
        // A drag begun in trick play ends in normal play.
        slide("25", "25"),
        gate(true, "play").in(kSliding),
        endOfDrag(CONTROL_TO_MODEL_PLAY, kStartPlaying),
        gate(false, "play")
            .answers({{MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying),
        // A drag begun while paused returns to paused.
        pause(),
        slide("30", "30"),
        slide("12.3456789", "12.3457"),
        gate(true, "play").in(kSliding),
        endOfDrag(CONTROL_TO_MODEL_PAUSE, "PlayPausingState"),
        gate(false, "play")
            .answers({{MODEL_TO_CONTROL_PAUSED, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "paused"}})
            .in(kPaused),
        play(),
        // Requests that come while the model seeks are held; only the latest
        // goes out once the model answers.
        gate(true, "seek").in(kPlaying),
        command(VIEW_TO_CONTROL_SLIDE_SEEK, "30").model({{CONTROL_TO_MODEL_SLIDE_SEEK, "30"}}).in(kSliding),
        held("40"),
        held("50"),
        held("60"),
        gate(false, "seek")
            .model({{CONTROL_TO_MODEL_SLIDE_SEEK, "60"}})
            .answers({{MODEL_TO_CONTROL_SLIDE_SEEKED, ""}, {MODEL_TO_CONTROL_SLIDE_SEEKED, ""}})
            .in(kSliding),
        gate(true, "play").in(kSliding),
        endOfDrag(CONTROL_TO_MODEL_PLAY, kStartPlaying),
        gate(false, "play")
            .answers({{MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying),
        // A request still held when the drag ends is the final seek.
        gate(true, "seek").in(kPlaying),
        command(VIEW_TO_CONTROL_SLIDE_SEEK, "70").model({{CONTROL_TO_MODEL_SLIDE_SEEK, "70"}}).in(kSliding),
        held("80"),
        // The control does not wait for the model, which is still held in
        // the first seek: the final seek and the request to play queue up
        // behind it, and the view hears the end of the transition at once.
        command(VIEW_TO_CONTROL_SEEK)
            .model({{CONTROL_TO_MODEL_SLIDE_SEEK, "80"}, {CONTROL_TO_MODEL_PLAY, ""}})
            .view({{CONTROL_TO_VIEW_END_TRANSITION, ""}})
            .in(kStartPlaying),
        // The late seek answers are ignored while the control waits for play.
        gate(false, "seek")
            .answers({{MODEL_TO_CONTROL_SLIDE_SEEKED, ""},
                      {MODEL_TO_CONTROL_SLIDE_SEEKED, ""},
                      {MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying),
        // ... and never replays into the next drag.
        slide("10", "10"),
        gate(true, "play").in(kSliding),
        endOfDrag(CONTROL_TO_MODEL_PLAY, kStartPlaying),
        gate(false, "play")
            .answers({{MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying),
        // The end of the stream: the video play thread stops playback.
        action("end of stream",
               [](PlaybackMachine& machine) { machine.fireFromPlaybackThread(VIEW_TO_CONTROL_STOP, ""); })
            .model({{CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_STOPPED, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
            .in(kStopped),
        play(),
        stop(),
        // Files that are no movies never reach the model.
        command(VIEW_TO_CONTROL_OPEN_FILE, text)
            .model({{CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_STOPPED, ""}})
            .view({{CONTROL_TO_VIEW_TRANSITION, ""},
                   {CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_INVALID_FILE_TYPE, text},
                   {CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
            .in(kStopped),
        command(VIEW_TO_CONTROL_OPEN_FILE, missing)
            .model({{CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_STOPPED, ""}})
            .view({{CONTROL_TO_VIEW_TRANSITION, ""},
                   {CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_INVALID_FILE_TYPE, missing},
                   {CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
            .in(kStopped),
        // A movie the facade cannot open: its reason reaches the view.
        action("open answers false, then open " + mp4,
               [mp4](PlaybackMachine& machine) {
                   machine.facade.setOpenResult(false);
                   machine.facade.openFailure = "the file is cut short";
                   machine.fireView(VIEW_TO_CONTROL_OPEN_FILE, mp4);
               })
            .model({{CONTROL_TO_MODEL_OPEN_MEDIA, requestText(2, mp4)}, {CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_OPEN_FAILED, "the file is cut short"}, {MODEL_TO_CONTROL_STOPPED, ""}})
            .view({{CONTROL_TO_VIEW_TRANSITION, ""},
                   {CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_OPEN_FAILED, "the file is cut short"},
                   {CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
            .in(kStopped),
        // An open that fails with an exception ends the transition and
        // leaves the control stopped.
        action("open throws, then open " + avi,
               [avi](PlaybackMachine& machine) {
                   machine.facade.setOpenResult(true);
                   machine.facade.failOn("open", "cannot open");
                   machine.fireView(VIEW_TO_CONTROL_OPEN_FILE, avi);
               })
            .model({{CONTROL_TO_MODEL_OPEN_MEDIA, requestText(0, avi)}, {CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_EXCEPTION, cannotOpen}, {MODEL_TO_CONTROL_STOPPED, ""}})
            .view({{CONTROL_TO_VIEW_TRANSITION, ""},
                   {CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_EXCEPTION, cannotOpen},
                   {CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
            .in(kStopped),
        action("the facade works again", [](PlaybackMachine& machine) { machine.facade.clearFailures(); })
            .in(kStopped),
        openAndPlay(avi, louder),
        // A failure in a stable state reaches the view; the state stays.
        failing("applyViewInfo", "bad record", VIEW_TO_CONTROL_VOLUME, "70")
            .model({{CONTROL_TO_MODEL_VOLUME, "70"}})
            .answers({{MODEL_TO_CONTROL_EXCEPTION, badRecord}})
            .view({{CONTROL_TO_VIEW_EXCEPTION, badRecord}})
            .in(kPlaying),
        // A failure while waiting for the model's answer: back to stopped
        // through the stopping state, and straight to stopped when the stop
        // fails as well.
        failing("pause", "pause failed", VIEW_TO_CONTROL_PAUSE)
            .model({{CONTROL_TO_MODEL_PAUSE, ""}, {CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_EXCEPTION, pauseFailed}, {MODEL_TO_CONTROL_EXCEPTION, pauseFailed}})
            .view({{CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_EXCEPTION, pauseFailed},
                   {CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_EXCEPTION, pauseFailed}})
            .in(kStopped),
        failing("", "", VIEW_TO_CONTROL_PLAY)
            .model({{CONTROL_TO_MODEL_PLAY, ""}})
            .answers({{MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying),
        failing("trickPlay", "no trick play", VIEW_TO_CONTROL_FASTFORWARD)
            .model({{CONTROL_TO_MODEL_FASTFORWARD, ""}, {CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_EXCEPTION, noTrickPlay}, {MODEL_TO_CONTROL_STOPPED, ""}})
            .view({{CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_EXCEPTION, noTrickPlay},
                   {CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
            .in(kStopped),
        failing("start", "start failed", VIEW_TO_CONTROL_PLAY)
            .model({{CONTROL_TO_MODEL_PLAY, ""}, {CONTROL_TO_MODEL_STOP, ""}})
            .answers({{MODEL_TO_CONTROL_EXCEPTION, startFailed}, {MODEL_TO_CONTROL_STOPPED, ""}})
            .view({{CONTROL_TO_VIEW_END_TRANSITION, ""},
                   {CONTROL_TO_VIEW_EXCEPTION, startFailed},
                   {CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
            .in(kStopped),
        // The exit command while the control waits for the model.
        action("the facade works again", [](PlaybackMachine& machine) { machine.facade.clearFailures(); })
            .in(kStopped),
        gate(true, "play").in(kStopped),
        command(VIEW_TO_CONTROL_PLAY).model({{CONTROL_TO_MODEL_PLAY, ""}}).in(kStartPlaying),
        command(VIEW_TO_CONTROL_EXIT).model({{CONTROL_TO_MODEL_EXIT, ""}}).in(kStartPlaying),
        gate(false, "play")
            .answers({{MODEL_TO_CONTROL_PLAYING, ""}, {MODEL_TO_CONTROL_EXIT, ""}})
            .view({{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}, {CONTROL_TO_VIEW_EXIT, ""}})
            .in(kPlaying),
    };
    ScriptRunner runner(machine);
    EXPECT_TRUE(runner.run(script));
}

INSTANTIATE_TEST_SUITE_P(Delivery, PlaybackScript,
                         ::testing::Values(Delivery::Synchronous, Delivery::Asynchronous),
                         [](const ::testing::TestParamInfo<Delivery>& info) { return deliveryName(info.param); });

// The user presses while the model still pauses (held at the facade's pause,
// as a loaded machine takes half a second to be heard pausing). The presses
// are not lost: once the pause is done the last one is acted on, a pause
// toggling as it does in the paused state.
TEST_P(PlaybackScript, PressesDuringAPauseAreActedOnOnceItIsDone) {
    const Messages resumes = {{CONTROL_TO_MODEL_PLAY, ""}};
    const Messages resumed = {{MODEL_TO_CONTROL_PAUSED, ""}, {MODEL_TO_CONTROL_PLAYING, ""}};
    const Messages resumedView = {{CONTROL_TO_VIEW_STATE_CHANGE, "paused"}, {CONTROL_TO_VIEW_STATE_CHANGE, "playing"}};
    const Messages stops = {{CONTROL_TO_MODEL_STOP, ""}};
    const Messages stopped = {{MODEL_TO_CONTROL_PAUSED, ""}, {MODEL_TO_CONTROL_STOPPED, ""}};
    const Messages stoppedView = {{CONTROL_TO_VIEW_STATE_CHANGE, "paused"}, {CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}};
    const Messages paused = {{MODEL_TO_CONTROL_PAUSED, ""}};
    const Messages pausedView = {{CONTROL_TO_VIEW_STATE_CHANGE, "paused"}};
    const std::vector<PressRow> rows = {
        {"play", {VIEW_TO_CONTROL_PLAY}, resumes, resumed, resumedView, kPlaying},
        {"pause again", {VIEW_TO_CONTROL_PAUSE}, resumes, resumed, resumedView, kPlaying},
        {"play, then pause", {VIEW_TO_CONTROL_PLAY, VIEW_TO_CONTROL_PAUSE}, {}, paused, pausedView, kPaused},
        {"stop", {VIEW_TO_CONTROL_STOP}, stops, stopped, stoppedView, kStopped},
        {"play, then stop", {VIEW_TO_CONTROL_PLAY, VIEW_TO_CONTROL_STOP}, stops, stopped, stoppedView, kStopped},
        {"stop, then play", {VIEW_TO_CONTROL_STOP, VIEW_TO_CONTROL_PLAY}, resumes, resumed, resumedView, kPlaying},
        {"stop, then pause", {VIEW_TO_CONTROL_STOP, VIEW_TO_CONTROL_PAUSE}, stops, stopped, stoppedView, kStopped},
    };
    pressWhileHeld(rows, "pause",
                   {command(VIEW_TO_CONTROL_PAUSE).model({{CONTROL_TO_MODEL_PAUSE, ""}}).in("PlayPausingState")});
}

// The user presses while the model still stops (held at the facade's seek
// back to the start, as a loaded machine takes a while to stop). The last
// press is acted on once the stop is done; a stop or a pause after a press
// takes it back, and alone they change nothing, as in the stopped state.
TEST_P(PlaybackScript, PressesDuringAStopAreActedOnOnceItIsDone) {
    struct Row {
        std::string what;
        std::vector<int32_t> presses;
        bool plays;
    };
    const std::vector<Row> rows = {
        {"play", {VIEW_TO_CONTROL_PLAY}, true},
        {"stop again", {VIEW_TO_CONTROL_STOP}, false},
        {"pause", {VIEW_TO_CONTROL_PAUSE}, false},
        {"play, then stop", {VIEW_TO_CONTROL_PLAY, VIEW_TO_CONTROL_STOP}, false},
        {"play, then pause", {VIEW_TO_CONTROL_PLAY, VIEW_TO_CONTROL_PAUSE}, false},
        {"stop, then play", {VIEW_TO_CONTROL_STOP, VIEW_TO_CONTROL_PLAY}, true},
        {"pause, then play", {VIEW_TO_CONTROL_PAUSE, VIEW_TO_CONTROL_PLAY}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Watchdog watchdog("presses during a stop", 60);
        PlaybackMachine machine(GetParam());
        std::vector<Step> script = openPlayingAndHold("seek");
        script.push_back(command(VIEW_TO_CONTROL_STOP).model({{CONTROL_TO_MODEL_STOP, ""}}).in("PlayStoppingState"));
        for (int32_t press : row.presses) script.push_back(command(press).in("PlayStoppingState"));
        Step released = gate(false, "seek");
        if (row.plays) {
            released.model({{CONTROL_TO_MODEL_PLAY, ""}})
                .answers({{MODEL_TO_CONTROL_STOPPED, ""}, {MODEL_TO_CONTROL_PLAYING, ""}})
                .view({{CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}, {CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
                .in(kPlaying);
        } else {
            released.answers({{MODEL_TO_CONTROL_STOPPED, ""}})
                .view({{CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}})
                .in(kStopped);
        }
        script.push_back(released);
        ScriptRunner runner(machine);
        EXPECT_TRUE(runner.run(script));
    }
}

// The user presses while the model still starts (held at the facade's
// start, as a loaded machine takes a while to get the sound going again). A
// pause or a stop is acted on once the sound has started; Play again takes
// it back, since the button still reads Play until then.
TEST_P(PlaybackScript, PressesDuringAStartAreActedOnOnceItIsDone) {
    const Messages playing = {{MODEL_TO_CONTROL_PLAYING, ""}};
    const Messages playingView = {{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}};
    const Messages pauses = {{CONTROL_TO_MODEL_PAUSE, ""}};
    const Messages paused = {{MODEL_TO_CONTROL_PLAYING, ""}, {MODEL_TO_CONTROL_PAUSED, ""}};
    const Messages pausedView = {{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}, {CONTROL_TO_VIEW_STATE_CHANGE, "paused"}};
    const Messages stops = {{CONTROL_TO_MODEL_STOP, ""}};
    const Messages stopped = {{MODEL_TO_CONTROL_PLAYING, ""}, {MODEL_TO_CONTROL_STOPPED, ""}};
    const Messages stoppedView = {{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}, {CONTROL_TO_VIEW_STATE_CHANGE, "stopped"}};
    const std::vector<PressRow> rows = {
        {"pause", {VIEW_TO_CONTROL_PAUSE}, pauses, paused, pausedView, kPaused},
        {"stop", {VIEW_TO_CONTROL_STOP}, stops, stopped, stoppedView, kStopped},
        {"play again", {VIEW_TO_CONTROL_PLAY}, {}, playing, playingView, kPlaying},
        {"pause, then play", {VIEW_TO_CONTROL_PAUSE, VIEW_TO_CONTROL_PLAY}, {}, playing, playingView, kPlaying},
        {"stop, then pause", {VIEW_TO_CONTROL_STOP, VIEW_TO_CONTROL_PAUSE}, pauses, paused, pausedView, kPaused},
    };
    pressWhileHeld(rows, "start",
                   {pause(), command(VIEW_TO_CONTROL_PLAY).model({{CONTROL_TO_MODEL_PLAY, ""}}).in("PlayStartPlayingState")});
}

// The user presses while the model still starts a fast forward (held at the
// facade's trick play). Play, a pause or a stop is acted on once the trick
// play has started; a fast forward or a rewind takes it back.
TEST_P(PlaybackScript, PressesDuringATrickPlayStartAreActedOnOnceItIsDone) {
    const Messages started = {{MODEL_TO_CONTROL_TRICKPLAYING, ""}};
    const Messages startedView = {{CONTROL_TO_VIEW_STATE_CHANGE, "trickPlaying"}};
    auto then = [&](int32_t answer, const char* viewState) {
        Messages answers = started;
        answers.push_back({answer, ""});
        Messages view = startedView;
        view.push_back({CONTROL_TO_VIEW_STATE_CHANGE, viewState});
        return std::make_pair(answers, view);
    };
    const auto [played, playedView] = then(MODEL_TO_CONTROL_PLAYING, "playing");
    const auto [paused, pausedView] = then(MODEL_TO_CONTROL_PAUSED, "paused");
    const auto [stopped, stoppedView] = then(MODEL_TO_CONTROL_STOPPED, "stopped");
    const std::vector<PressRow> rows = {
        {"play", {VIEW_TO_CONTROL_PLAY}, {{CONTROL_TO_MODEL_PLAY, ""}}, played, playedView, kPlaying},
        {"pause", {VIEW_TO_CONTROL_PAUSE}, {{CONTROL_TO_MODEL_PAUSE, ""}}, paused, pausedView, kPaused},
        {"stop", {VIEW_TO_CONTROL_STOP}, {{CONTROL_TO_MODEL_STOP, ""}}, stopped, stoppedView, kStopped},
        {"pause, then rewind", {VIEW_TO_CONTROL_PAUSE, VIEW_TO_CONTROL_REWIND}, {}, started, startedView, kTrick},
    };
    pressWhileHeld(rows, "trickPlay",
                   {command(VIEW_TO_CONTROL_FASTFORWARD)
                        .model({{CONTROL_TO_MODEL_FASTFORWARD, ""}})
                        .in("PlayStartTrickPlayingState")});
}

// The same checks in every wiring, also where the model works on the thread
// that sends the request.
class PlaybackScriptAnyWiring : public PlaybackScript {};

// The exit command is honoured in every state: it reaches the model, and the
// model's exit reaches the view.
TEST_P(PlaybackScriptAnyWiring, ExitFromEveryState) {
    Watchdog watchdog("the exit script", 60);
    const std::vector<std::string> names = {kStopped,
                                            kOpening,
                                            kStartPlaying,
                                            kPlaying,
                                            "PlayPausingState",
                                            kPaused,
                                            "PlayStoppingState",
                                            "PlayStartTrickPlayingState",
                                            kTrick,
                                            kSliding,
                                            "BatchControlState"};
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        PlaybackMachine machine(GetParam());
        ZembState* state = machine.states()[i];
        ASSERT_EQ(state->getClassType(), names[i]);
        machine.context.setState(state);
        const std::vector<Step> script = {
            command(VIEW_TO_CONTROL_EXIT)
                .model({{CONTROL_TO_MODEL_EXIT, ""}})
                .answers({{MODEL_TO_CONTROL_EXIT, ""}})
                .view({{CONTROL_TO_VIEW_EXIT, ""}})
                .in(names[i]),
        };
        ScriptRunner runner(machine);
        EXPECT_TRUE(runner.run(script));
        EXPECT_EQ(machine.facade.calls(), std::vector<std::string>{"close"});
    }
}

INSTANTIATE_TEST_SUITE_P(Delivery, PlaybackScriptAnyWiring,
                         ::testing::Values(Delivery::Synchronous, Delivery::AnswersAsynchronous,
                                           Delivery::Asynchronous),
                         [](const ::testing::TestParamInfo<Delivery>& info) { return deliveryName(info.param); });

// Requests and answers that cross: the control sends a request while the
// model is still busy with an earlier one, and the model's answer comes
// while the control is still busy with an earlier answer. An event source
// that held its lock while it waited for a listener hung here in each of the
// three wirings; the watchdog ends such a hang.
class CrossedMessages : public ::testing::Test {
protected:
    CrossedMessages() {
        view.setWindowId(77);
        opened = view;
        opened.setVideoWidth(320);
        opened.setVideoHeight(240);
        opened.setDisplayWidth(320);
        opened.setDisplayHeight(180);
        opened.setColorKey(-1);
        opened.setTotalTime(93);
        avi = folder_.write("movie.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
    }

    // The view's information reaches the model, which needs it to open.
    Step viewInfo() {
        return command(VIEW_TO_CONTROL_VIEW_INFO, view.toText()).model({{CONTROL_TO_MODEL_VIEW_INFO, view.toText()}});
    }
    Step openFile() {
        return command(VIEW_TO_CONTROL_OPEN_FILE, avi)
            .model({{CONTROL_TO_MODEL_OPEN_MEDIA, requestText(0, avi)}})
            .view({{CONTROL_TO_VIEW_TRANSITION, ""}})
            .in(kOpening);
    }
    Messages openAnswers() {
        return {{MODEL_TO_CONTROL_VIEW_INFO, opened.toText()},
                {MODEL_TO_CONTROL_MEDIANAME, avi},
                {MODEL_TO_CONTROL_TOTAL_TIME, "93"},
                {MODEL_TO_CONTROL_OPENED, ""}};
    }
    Messages openNotices() {
        return {{CONTROL_TO_VIEW_VIEW_INFO, opened.toText()},
                {CONTROL_TO_VIEW_MEDIANAME, avi},
                {CONTROL_TO_VIEW_TOTAL_TIME, "93"},
                {CONTROL_TO_VIEW_END_TRANSITION, ""}};
    }
    static Messages with(Messages first, const Messages& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    }

    TempFolder folder_;
    ViewInfo view, opened;
    std::string avi;
};

// Requests through a call thread, answers on the model's thread: the user
// turns the volume while the model opens the file. The volume request
// queues behind the open; the model's OPENED makes the control send PLAY on
// the same source.
TEST_F(CrossedMessages, VolumeWhileTheModelOpens) {
    Watchdog watchdog("volume while opening", 30);
    PlaybackMachine machine(Delivery::Synchronous);
    const std::vector<Step> script = {
        viewInfo(),
        gate(true, "open"),
        openFile(),
        command(VIEW_TO_CONTROL_VOLUME, "55").model({{CONTROL_TO_MODEL_VOLUME, "55"}}).in(kOpening),
        gate(false, "open")
            .model({{CONTROL_TO_MODEL_PLAY, ""}})
            .answers(with(openAnswers(), {{MODEL_TO_CONTROL_PLAYING, ""}}))
            .view(with(openNotices(), {{CONTROL_TO_VIEW_STATE_CHANGE, "playing"}}))
            .in(kPlaying),
    };
    ScriptRunner runner(machine);
    EXPECT_TRUE(runner.run(script));
    // The volume reached the facade after the open, before playing.
    ViewInfo louder = opened;
    louder.setVolume(55);
    const std::vector<std::string> applied = machine.facade.applied();
    ASSERT_GE(applied.size(), 2u);
    EXPECT_EQ(applied.back(), louder.toText());
}

// Requests on the sender's thread, answers through call threads: the user
// exits while the control handles OPENED (held where it tells the view the
// transition has ended, before it asks the model to play). The model's exit
// answer queues behind OPENED, and the control's PLAY reaches the model.
TEST_F(CrossedMessages, ExitWhileTheControlHandlesOpened) {
    Watchdog watchdog("exit while handling OPENED", 30);
    PlaybackMachine machine(Delivery::AnswersAsynchronous);
    const std::vector<Step> script = {
        viewInfo(),
        action("hold the view at the end of the transition",
               [](PlaybackMachine& machine) { machine.toView.holdAt(CONTROL_TO_VIEW_END_TRANSITION); }),
        openFile()
            .answers(openAnswers())
            .view(with({{CONTROL_TO_VIEW_TRANSITION, ""}}, openNotices()))
            .holding(1),
        command(VIEW_TO_CONTROL_EXIT)
            .model({{CONTROL_TO_MODEL_EXIT, ""}})
            .answers({{MODEL_TO_CONTROL_EXIT, ""}})
            .in(kOpening)
            .holding(2),
        action("release the view", [](PlaybackMachine& machine) { machine.toView.release(); })
            .model({{CONTROL_TO_MODEL_PLAY, ""}})
            .answers({{MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_EXIT, ""}, {CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying),
    };
    ScriptRunner runner(machine);
    EXPECT_TRUE(runner.run(script));
    EXPECT_EQ(machine.facade.calls().back(), "start");  // PLAY came after the close
}

// Everything through call threads: the control's OPENED handler sends PLAY
// while the model is busy with the exit, whose answer comes while that
// handler runs.
TEST_F(CrossedMessages, ControlAndModelAnswerEachOtherAtOnce) {
    Watchdog watchdog("crossed requests and answers", 30);
    PlaybackMachine machine(Delivery::Asynchronous);
    const std::vector<Step> script = {
        viewInfo(),
        gate(true, "open"),
        gate(true, "close"),
        openFile(),
        command(VIEW_TO_CONTROL_EXIT).model({{CONTROL_TO_MODEL_EXIT, ""}}).in(kOpening),
        gate(false, "open")
            .model({{CONTROL_TO_MODEL_PLAY, ""}})
            .answers(openAnswers())
            .view(openNotices())
            .in(kStartPlaying),
        gate(false, "close")
            .answers({{MODEL_TO_CONTROL_EXIT, ""}, {MODEL_TO_CONTROL_PLAYING, ""}})
            .view({{CONTROL_TO_VIEW_EXIT, ""}, {CONTROL_TO_VIEW_STATE_CHANGE, "playing"}})
            .in(kPlaying),
    };
    ScriptRunner runner(machine);
    EXPECT_TRUE(runner.run(script));
}

}  // namespace
