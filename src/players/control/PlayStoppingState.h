#ifndef ZEMB_PLAYERS_CONTROL_PLAYSTOPPINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSTOPPINGSTATE_H

#include "players/control/PressKeepingState.h"

// Transitional: asks the model to stop (rewind and hide the movie) and waits
// for its answer. When the stop itself fails, the control goes straight to
// the stopped state. The exit and the view's settings pass meanwhile. A
// press of Play (or an open of another file, fast forward or rewind) while
// the stop is under way is kept and handed to the stopped state as soon as
// the stop is done.
class PlayStoppingState : public PressKeepingState {
public:
    PlayStoppingState();
    void propertyChange(Event event) override;
    // Its successor "stoppedState" is one of the base's links.

private:
    // The last press wins. A stop or a pause after a kept press takes it
    // back (the user has changed their mind; the stopped state ignores a
    // pause), and alone they change nothing, as in the stopped state.
    void keep(const Event& press) override;
};

#endif
