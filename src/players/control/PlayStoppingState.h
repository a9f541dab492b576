#ifndef ZEMB_PLAYERS_CONTROL_PLAYSTOPPINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSTOPPINGSTATE_H

#include "players/control/PlayerControlState.h"
#include "tools/Mutex.h"

// Transitional: asks the model to stop (rewind and hide the movie) and waits
// for its answer. When the stop itself fails, the control goes straight to
// the stopped state. The exit and the view's settings pass meanwhile.
//
// A stop can take a while on a busy machine, and a user who presses Play (or
// opens another file, or fast forwards) in that time means it: the state
// keeps the last such press and hands it to the stopped state as soon as the
// stop is done, instead of leaving the movie stopped with no sign that the
// press was lost.
class PlayStoppingState : public PlayerControlState {
public:
    PlayStoppingState();
    void propertyChange(Event event) override;
    // Its successor "stoppedState" is one of the base's links.

private:
    // The first stop that reaches the state is the request it was handed;
    // every other command of the user is a press to keep.
    void stopOrPress(const Event& event);
    // Folds a press into the one kept, under the lock: the last press wins.
    // A stop or a pause after a kept press takes it back (the user has
    // changed their mind; the stopped state ignores a pause), and alone
    // they change nothing, as in the stopped state.
    void keep(const Event& press);
    void stopDone();
    void stopFailed(const Event& event);

    // Guards the three below: presses come on the view's thread, the answer
    // on the model's.
    Mutex pressLock_;
    bool requested_ = false;
    bool pressKept_ = false;
    Event keptPress_;
};

#endif
