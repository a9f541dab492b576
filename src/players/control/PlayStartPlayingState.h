#ifndef ZEMB_PLAYERS_CONTROL_PLAYSTARTPLAYINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSTARTPLAYINGSTATE_H

#include "players/control/PlayerControlState.h"

// Transitional: asks the model to play and waits for its answer. Everything
// else is ignored, except the exit messages, the view's settings and a
// failure report of the model.
class PlayStartPlayingState : public PlayerControlState {
public:
    PlayStartPlayingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* playingState = nullptr;
};

#endif
