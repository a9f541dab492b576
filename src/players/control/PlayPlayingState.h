#ifndef ZEMB_PLAYERS_CONTROL_PLAYPLAYINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYPLAYINGSTATE_H

#include "players/control/PlayerControlState.h"

// A movie plays: pause, stop, trick play, slide seek and another file hand
// over to their states; everything else goes to the base.
class PlayPlayingState : public PlayerControlState {
public:
    PlayPlayingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* pausingState = nullptr;
    ZembState* startTrickPlayingState = nullptr;
    ZembState* slideSeekingState = nullptr;
    ZembState* openingState = nullptr;
};

#endif
