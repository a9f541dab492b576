#ifndef ZEMB_PLAYERS_CONTROL_PLAYSTOPPEDSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSTOPPEDSTATE_H

#include <atomic>

#include "players/control/PlayerControlState.h"

// Nothing is playing (the first state of the machine). Play hands over to
// start playing, a file to open goes through the media-opening state, and the
// hidden batch command starts a batch run on every other arrival.
class PlayStoppedState : public PlayerControlState {
public:
    PlayStoppedState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* startPlayingState = nullptr;
    ZembState* openingState = nullptr;
    ZembState* batchState = nullptr;
    std::atomic<bool> batchToggle_{false};
};

#endif
