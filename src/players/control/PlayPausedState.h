#ifndef ZEMB_PLAYERS_CONTROL_PLAYPAUSEDSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYPAUSEDSTATE_H

#include "players/control/PlayerControlState.h"

// A movie is paused: play or pause again resume it; stop, trick play, slide
// seek and another file hand over to their states.
class PlayPausedState : public PlayerControlState {
public:
    PlayPausedState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* startPlayingState = nullptr;
    ZembState* startTrickPlayingState = nullptr;
    ZembState* slideSeekingState = nullptr;
    ZembState* openingState = nullptr;
};

#endif
