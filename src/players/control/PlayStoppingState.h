#ifndef ZEMB_PLAYERS_CONTROL_PLAYSTOPPINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSTOPPINGSTATE_H

#include "players/control/PlayerControlState.h"

// Transitional: asks the model to stop (rewind and hide the movie) and waits
// for its answer. When the stop itself fails, the control goes straight to
// the stopped state. Of the view's messages only the exit and the view's
// settings pass meanwhile.
class PlayStoppingState : public PlayerControlState {
public:
    PlayStoppingState();
    void propertyChange(Event event) override;
    // Its successor "stoppedState" is one of the base's links.
};

#endif
