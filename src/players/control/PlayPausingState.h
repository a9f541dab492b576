#ifndef ZEMB_PLAYERS_CONTROL_PLAYPAUSINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYPAUSINGSTATE_H

#include "players/control/PlayerControlState.h"
#include "tools/Mutex.h"

// Transitional: asks the model to pause and waits for its answer. The exit
// and the view's settings pass meanwhile. A pause can take a while to be
// heard on a busy machine, and a user who presses Play (or Stop, or opens
// another file) in that time means it: the state keeps the last such press
// and hands it to the paused state as soon as the pause is done, instead of
// leaving the movie paused with no sign that the press was lost.
class PlayPausingState : public PlayerControlState {
public:
    PlayPausingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    // The first pause that reaches the state is the request it was handed;
    // every other command of the user is a press to keep.
    void pauseOrPress(const Event& event);
    // Folds a press into the one kept, under the lock: the last press wins,
    // and a pause toggles as it does in the paused state (a second pause
    // means resume, a pause after a kept Play means stay paused; after a
    // kept Stop it changes nothing, as in the stopped state).
    void keep(const Event& press);
    void pauseDone();
    void pauseFailed(const Event& event);

    ZembState* pausedState = nullptr;
    // Guards the three below: presses come on the view's thread, the answer
    // on the model's.
    Mutex pressLock_;
    bool requested_ = false;
    bool pressKept_ = false;
    Event keptPress_;
};

#endif
