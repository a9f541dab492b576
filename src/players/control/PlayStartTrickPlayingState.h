#ifndef ZEMB_PLAYERS_CONTROL_PLAYSTARTTRICKPLAYINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSTARTTRICKPLAYINGSTATE_H

#include "players/control/PlayerControlState.h"

// Transitional: asks the model for fast forward or rewind and waits for its
// answer; of the view's messages only the exit and the view's settings pass
// meanwhile.
class PlayStartTrickPlayingState : public PlayerControlState {
public:
    PlayStartTrickPlayingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* trickPlayingState = nullptr;
};

#endif
