#ifndef ZEMB_PLAYERS_CONTROL_PLAYSTARTPLAYINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSTARTPLAYINGSTATE_H

#include "players/control/PressKeepingState.h"

// Transitional: asks the model to play and waits for its answer. The exit
// messages, the view's settings and a failure report of the model pass
// meanwhile. A press of Pause, Stop, Open, fast forward or rewind while the
// start is under way is kept and handed to the playing state as soon as the
// sound has started.
class PlayStartPlayingState : public PressKeepingState {
public:
    PlayStartPlayingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    // The last press wins. Play again takes a kept press back: the button
    // still reads Play until the start is done, so a second press of it (or
    // of the space bar, which plays where the view does not show playing)
    // asks for what is already under way.
    void keep(const Event& press) override;

    ZembState* playingState = nullptr;
};

#endif
