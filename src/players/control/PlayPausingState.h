#ifndef ZEMB_PLAYERS_CONTROL_PLAYPAUSINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYPAUSINGSTATE_H

#include "players/control/PlayerControlState.h"

// Transitional: asks the model to pause and waits for its answer; of the
// view's messages only the exit and the view's settings pass meanwhile.
class PlayPausingState : public PlayerControlState {
public:
    PlayPausingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* pausedState = nullptr;
};

#endif
