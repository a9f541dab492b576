#ifndef ZEMB_PLAYERS_CONTROL_PLAYERCONTROLSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYERCONTROLSTATE_H

#include <cstdint>
#include <string>

#include "framework/ControlState.h"

// The base of the playback states. It splits incoming messages into view
// messages and model messages, passes through the messages that every stable
// state forwards unchanged, and offers the three ways of changing state:
// enter (make the successor current), hand over (make it current and let it
// handle a message at once, on the same thread) and pass (let it handle a
// message while this state stays current).
//
// Every state also accepts the links "stoppingState" and "stoppedState": a
// state that waits for the model's answer uses them to get back to the
// stopped state when the model reports a failure instead of answering.
//
// States keep no per-message data in members: their handlers may run on two
// threads at once when the event sources deliver asynchronously.
class PlayerControlState : public ControlState {
public:
    // View messages (strictly between VIEW_TO_CONTROL_FIRST and _LAST) go to
    // handleViewEvent, model messages to handleModelEvent; any other id
    // throws "PlayerControl::propertyChange unhandled event type.".
    void propertyChange(Event event) override;
    // Forwards VIEW_INFO, VOLUME, RECONFIGURE_VIDEO, FULLSCREEN,
    // POSTPROCESSING and EXIT to the model; ignores the rest.
    virtual void handleViewEvent(Event event);
    // Forwards VIEW_INFO, MEDIANAME, TOTAL_TIME, EXIT (with an empty payload)
    // and EXCEPTION to the view; ignores the rest.
    virtual void handleModelEvent(Event event);

    // "stoppingState" and "stoppedState"; any other name goes to
    // ControlState::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

protected:
    // Sends a copy on the view or model event source; dropped when the link
    // is not set.
    void sendToView(int32_t id, const std::string& payload);
    void sendToModel(int32_t id, const std::string& payload);
    // The same for a request the state cannot do without: a missing model
    // link is a configuration error and throws.
    void sendToModelRequired(int32_t id, const std::string& payload);

    void enter(ZembState* successor, const char* linkName);
    void handOver(ZembState* successor, const char* linkName, const Event& event);
    void pass(ZembState* successor, const char* linkName, const Event& event);


    // True for the two exit messages, which every state forwards.
    static bool isExit(int32_t id);
    // True for the view's settings (view information, volume, video
    // reconfiguration, full screen, post-processing). They say where and how
    // the movie is shown and heard, not what plays, so a state that waits for
    // the model's answer forwards them too: dropped, the picture of a movie
    // that starts while the view places it would stay in the wrong place.
    static bool isViewSetting(int32_t id);
    // True for the user's commands that decide what plays next (play,
    // pause, stop, open, fast forward, rewind), which a state waiting for
    // the model keeps rather than loses. A drag (slide seek and its end) is
    // not among them: without its start or its end it would leave the
    // slide-seeking state waiting.
    static bool isUserPress(int32_t id);
    // Whether the context has this state current (a context that keeps no
    // current state leaves every state current).
    bool isCurrentState() const;

    // The model reported a failure instead of the answer this state waits
    // for: the view hears of it (end of transition, then the exception text)
    // and the control goes back to the stopped state through the stopping
    // state, which has the model stop too. Without a "stoppingState" link it
    // enters "stoppedState" directly.
    void recoverFromModelFailure(const Event& event);
    // The same, but straight to "stoppedState" (for the stopping state, whose
    // own stop request is what failed).
    void recoverToStopped(const Event& event);

    ZembState* stoppingState = nullptr;
    ZembState* stoppedState = nullptr;

private:
    void reportModelFailure(const Event& event);
    void send(EventSupport* source, const Event& event);
};

#endif
