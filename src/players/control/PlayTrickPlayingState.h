#ifndef ZEMB_PLAYERS_CONTROL_PLAYTRICKPLAYINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYTRICKPLAYINGSTATE_H

#include "players/control/PlayerControlState.h"

// Fast forward or rewind runs: play, pause, stop, slide seek and another file
// hand over to their states; a second fast forward or rewind goes to the base,
// which ignores it.
class PlayTrickPlayingState : public PlayerControlState {
public:
    PlayTrickPlayingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* startPlayingState = nullptr;
    ZembState* pausingState = nullptr;
    ZembState* openingState = nullptr;
    ZembState* slideSeekingState = nullptr;
};

#endif
