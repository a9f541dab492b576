#ifndef ZEMB_PLAYERS_CONTROL_PLAYSTARTTRICKPLAYINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSTARTTRICKPLAYINGSTATE_H

#include "players/control/PressKeepingState.h"

// Transitional: asks the model for fast forward or rewind and waits for its
// answer. The exit and the view's settings pass meanwhile. A press of Play,
// Pause, Stop or Open while the trick play is under way is kept and handed
// to the trick playing state as soon as it has started.
class PlayStartTrickPlayingState : public PressKeepingState {
public:
    PlayStartTrickPlayingState();
    void propertyChange(Event event) override;
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    // Either trick press asks for this state's work, whichever came first.
    int32_t requestFor(int32_t press) const override;
    void sendRequest(int32_t request, const std::string& payload) override;
    // The last press wins; a fast forward or a rewind takes a kept press
    // back, as what is already under way (the trick playing state, too,
    // ignores them).
    void keep(const Event& press) override;

    ZembState* trickPlayingState = nullptr;
};

#endif
