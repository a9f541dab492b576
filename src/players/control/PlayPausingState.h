#ifndef ZEMB_PLAYERS_CONTROL_PLAYPAUSINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYPAUSINGSTATE_H

#include "players/control/PressKeepingState.h"

// Transitional: asks the model to pause and waits for its answer. The exit
// and the view's settings pass meanwhile. A press of Play (or Stop, or an
// open of another file) while the pause is under way is kept and handed to
// the paused state as soon as the pause is done.
class PlayPausingState : public PressKeepingState {
public:
    PlayPausingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    // The last press wins, and a pause toggles as it does in the paused
    // state (a second pause means resume, a pause after a kept Play means
    // stay paused; after a kept Stop it changes nothing, as in the stopped
    // state).
    void keep(const Event& press) override;

    ZembState* pausedState = nullptr;
};

#endif
