#ifndef ZEMB_PLAYERS_CONTROL_PLAYERINITIALIZEDSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYERINITIALIZEDSTATE_H

#include "players/control/StartupControlState.h"

// Start-up, final state: the view is told that start-up is complete (from
// then on it takes the user's keys), and a fresh version check starts, whose
// answer the version model only keeps for the next start. The sign-up form
// opened from the menu later answers here, and is relayed as at start-up.
class PlayerInitializedState : public StartupControlState {
public:
    PlayerInitializedState();
    void propertyChange(Event event) override;
};

#endif
