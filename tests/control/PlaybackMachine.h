#ifndef ZEMB_TESTS_CONTROL_PLAYBACKMACHINE_H
#define ZEMB_TESTS_CONTROL_PLAYBACKMACHINE_H

#include <atomic>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "framework/EventSupport.h"
#include "framework/StateContext.h"
#include "players/control/BatchControlState.h"
#include "players/control/MediaOpeningState.h"
#include "players/control/PlayPausedState.h"
#include "players/control/PlayPausingState.h"
#include "players/control/PlayPlayingState.h"
#include "players/control/PlaySlideSeekingState.h"
#include "players/control/PlayStartPlayingState.h"
#include "players/control/PlayStartTrickPlayingState.h"
#include "players/control/PlayStoppedState.h"
#include "players/control/PlayStoppingState.h"
#include "players/control/PlayTrickPlayingState.h"
#include "players/control/PlayerModel.h"
#include "tools/CallThread.h"

// How the four event sources of the machine deliver. Synchronous: only the
// control's requests to the model go through a call thread (one of the two
// least wirings the model's locking allows). AnswersAsynchronous: the other
// one, only the model's answers go through call threads, so the model works
// on the thread that sends the request. Asynchronous: every source has a
// call thread per listener. Direct: every source is synchronous and no model
// listens; the test plays the model's part by firing its answers.
enum class Delivery { Synchronous, AnswersAsynchronous, Asynchronous, Direct };

inline const char* deliveryName(Delivery delivery) {
    switch (delivery) {
        case Delivery::Synchronous: return "Synchronous";
        case Delivery::AnswersAsynchronous: return "AnswersAsynchronous";
        case Delivery::Asynchronous: return "Asynchronous";
        default: return "Direct";
    }
}

// A StateContext that counts the messages it has finished handling, so a
// test can tell when a chain of deliveries has run out.
class CountingContext : public StateContext {
public:
    void propertyChange(Event event) override {
        struct Done {
            std::atomic<int>& handled;
            ~Done() { ++handled; }
        } done{handled};
        StateContext::propertyChange(event);
    }
    std::atomic<int> handled{0};
};

class CountingModel : public PlayerModel {
public:
    void propertyChange(Event event) override {
        struct Done {
            std::atomic<int>& handled;
            ~Done() { ++handled; }
        } done{handled};
        PlayerModel::propertyChange(event);
    }
    std::atomic<int> handled{0};
};

// The playback control as the configuration wires it: a real context, the
// eleven states, the real player model over a fake facade and four real
// event sources (view commands, control requests, model answers, control
// notices), with a recorder on each outgoing source. View commands are fired
// from a thread of their own, as the GUI thread does.
class PlaybackMachine {
public:
    explicit PlaybackMachine(Delivery delivery) : delivery_(delivery) { wire(); }
    ~PlaybackMachine() {
        facade.openAllGates();
        for (Recorder* recorder : {&fromView, &toModel, &fromModel, &toView}) recorder->release();
        // Everything in flight runs out before the sources go.
        waitFor([this] { return viewThread_.idle() && quiet(); }, 20000);
    }

    // Every message delivered so far has been handled by the context and the
    // model (the recorders see every message those two receive, whoever
    // fired it).
    bool quiet() {
        if (delivery_ == Delivery::Direct) return true;
        return model.handled.load() == static_cast<int>(toModel.count()) &&
               context.handled.load() == static_cast<int>(fromView.count() + fromModel.count());
    }
    PlaybackMachine(const PlaybackMachine&) = delete;
    PlaybackMachine& operator=(const PlaybackMachine&) = delete;

    // Fires a view command from the view's thread.
    void fireView(int32_t id, const std::string& payload) {
        ++viewFired;
        viewThread_.post([this, id, payload] { viewCommands.fireEvent(Event(id, payload)); });
    }
    // Fires a view command from another thread (the video play thread at the
    // end of a movie) and waits until the fire returns.
    void fireFromPlaybackThread(int32_t id, const std::string& payload) {
        ++viewFired;
        std::thread playback([this, id, payload] {
            try {
                viewCommands.fireEvent(Event(id, payload));
            } catch (const ZembException&) {
            }
        });
        playback.join();
    }
    std::vector<std::string> viewThreadFailures() { return viewThread_.failures(); }
    bool viewThreadIdle() { return viewThread_.idle(); }

    std::vector<ZembState*> states() {
        return {&stopped, &opening,    &startPlaying, &playing,     &pausing, &paused,
                &stopping, &startTrick, &trick,        &slideSeeking, &batch};
    }

    PlayerMessagesScope messages;
    FakeFacade facade;
    CountingModel model;
    CountingContext context;
    PlayStoppedState stopped;
    MediaOpeningState opening;
    PlayStartPlayingState startPlaying;
    PlayPlayingState playing;
    PlayPausingState pausing;
    PlayPausedState paused;
    PlayStoppingState stopping;
    PlayStartTrickPlayingState startTrick;
    PlayTrickPlayingState trick;
    PlaySlideSeekingState slideSeeking;
    BatchControlState batch;
    Recorder fromView;
    Recorder toModel;
    Recorder fromModel;
    Recorder toView;
    std::atomic<int> viewFired{0};

    // Declared after the listeners, so they go first: each waits for its
    // deliveries while the listeners still exist.
    EventSupport viewCommands;
    EventSupport modelRequests;
    EventSupport modelAnswers;
    EventSupport viewNotices;

private:
    void listen(EventSupport& source, Listener* listener, bool asynchronous) {
        if (asynchronous) {
            source.addListener(listener, new CallThread());
        } else {
            source.addListener(listener);
        }
    }

    void link(GraphNodePattern* from, const std::string& name, GraphNodePattern* to) {
        from->addObjectPointer(name, to);
    }

    void wire() {
        const bool all = delivery_ == Delivery::Asynchronous;
        const bool direct = delivery_ == Delivery::Direct;
        const bool requests = delivery_ == Delivery::Synchronous || all;
        const bool answers = delivery_ == Delivery::AnswersAsynchronous || all;
        // The recorders come first, so each records a message before its
        // other listener reacts to it.
        listen(viewCommands, &fromView, all);
        listen(viewCommands, &context, all);
        listen(modelRequests, &toModel, requests);
        if (!direct) listen(modelRequests, &model, requests);
        listen(modelAnswers, &fromModel, answers);
        listen(modelAnswers, &context, answers);
        listen(viewNotices, &toView, all);

        facade.setName("playbackFacade");
        model.setName("playerModel");
        context.setName("playbackContext");
        link(&model, "eventSupport", &modelAnswers);
        link(&model, "playbackFacade", &facade);
        link(&context, "state", &stopped);

        for (ZembState* state : states()) {
            link(state, "context", &context);
            link(state, "modelEventSupport", &modelRequests);
            link(state, "viewEventSupport", &viewNotices);
            link(state, "stoppingState", &stopping);
            link(state, "stoppedState", &stopped);
        }
        link(&stopped, "startPlayingState", &startPlaying);
        link(&stopped, "openingState", &opening);
        link(&stopped, "batchState", &batch);
        link(&opening, "startPlayingState", &startPlaying);
        link(&startPlaying, "playingState", &playing);
        link(&playing, "pausingState", &pausing);
        link(&playing, "startTrickPlayingState", &startTrick);
        link(&playing, "slideSeekingState", &slideSeeking);
        link(&playing, "openingState", &opening);
        link(&pausing, "pausedState", &paused);
        link(&paused, "startPlayingState", &startPlaying);
        link(&paused, "startTrickPlayingState", &startTrick);
        link(&paused, "slideSeekingState", &slideSeeking);
        link(&paused, "openingState", &opening);
        link(&startTrick, "trickPlayingState", &trick);
        link(&trick, "startPlayingState", &startPlaying);
        link(&trick, "pausingState", &pausing);
        link(&trick, "openingState", &opening);
        link(&trick, "slideSeekingState", &slideSeeking);
        link(&slideSeeking, "startPlayingState", &startPlaying);
        link(&slideSeeking, "pausingState", &pausing);
        link(&slideSeeking, "startTrickPlayingState", &startTrick);
    }

    Delivery delivery_;
    JobThread viewThread_;
};

#endif
