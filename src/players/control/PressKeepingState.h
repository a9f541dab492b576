#ifndef ZEMB_PLAYERS_CONTROL_PRESSKEEPINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PRESSKEEPINGSTATE_H

#include <cstdint>

#include "players/control/PlayerControlState.h"
#include "tools/Mutex.h"

// The base of a transitional state that asks the model once and keeps the
// user's presses until the answer: the pausing and stopping states. Their
// answer can take a while on a busy machine, and a user who presses Play in
// that time means it; dropped, the movie would stay paused or stopped with
// no sign. The first press of the state's own command is the request it was
// handed; every later press is folded into the one kept (the subclass's
// rule), which goes to the successor as soon as the model has answered.
class PressKeepingState : public PlayerControlState {
protected:
    // The view's command that asks for this state's work, and the request
    // that carries it to the model.
    PressKeepingState(int32_t requestPress, int32_t modelRequest);

    // Folds a press into the one kept; called under the lock.
    virtual void keep(const Event& press) = 0;
    // The model request a press asks for when it is this state's own
    // command, else 0: by default the request press given at construction.
    virtual int32_t requestFor(int32_t press) const { return press == requestPress_ ? modelRequest_ : 0; }
    // Sends the request to the model.
    virtual void sendRequest(int32_t request, const std::string& payload) { sendToModel(request, payload); }

    // A press of the user: the request, a press to keep, or (delivered just
    // as the answer made the successor current) one for the context again.
    void requestOrKeep(const Event& event);
    // The model's answer: the view hears `viewState`, the successor becomes
    // current and handles the kept press.
    void answered(const char* viewState, ZembState* successor, const char* linkName);
    // The model failed instead: the kept press goes with the request.
    void forgetPresses();

    void keepPress(const Event& press);
    void dropPress();
    bool hasPressKept() const { return pressKept_; }
    int32_t keptPressId() const { return keptPress_.getId(); }

private:
    const int32_t requestPress_;
    const int32_t modelRequest_;
    // Guards the three below: presses come on the view's thread, the answer
    // on the model's.
    Mutex pressLock_;
    bool requested_ = false;
    bool pressKept_ = false;
    Event keptPress_;
};

#endif
