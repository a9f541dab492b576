#ifndef ZEMB_PLAYERS_CONTROL_BATCHPLAYTOEND_H
#define ZEMB_PLAYERS_CONTROL_BATCHPLAYTOEND_H

#include "players/control/BatchCommand.h"

// A batch command that waits until playback has stopped: it reads the
// control's state name every 100 ms (the first time at once) until it is
// "PlayStoppedState". A stop request ends the wait.
class BatchPlayToEnd : public BatchCommand {
public:
    BatchPlayToEnd();
    void execute(EventSupport* events, StateName* stateName) override;
};

#endif
