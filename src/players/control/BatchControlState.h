#ifndef ZEMB_PLAYERS_CONTROL_BATCHCONTROLSTATE_H
#define ZEMB_PLAYERS_CONTROL_BATCHCONTROLSTATE_H

#include "players/control/PlayerControlState.h"

class BatchRunner;

// Starts a batch run on VIEW_TO_CONTROL_START_BATCH. It is never current:
// the stopped state passes the command to it and stays current, and the
// runner then drives the player with view commands on its own thread.
class BatchControlState : public PlayerControlState {
public:
    BatchControlState();
    void propertyChange(Event event) override;
    // "stoppedState" (a base link) and "batchRunner" (not owned).
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    BatchRunner* batchRunner = nullptr;
};

#endif
