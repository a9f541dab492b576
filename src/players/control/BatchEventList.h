#ifndef ZEMB_PLAYERS_CONTROL_BATCHEVENTLIST_H
#define ZEMB_PLAYERS_CONTROL_BATCHEVENTLIST_H

#include "players/control/BatchCommand.h"

// A batch command that runs its child commands in order.
class BatchEventList : public BatchCommand {
public:
    BatchEventList();
    void execute(EventSupport* events, StateName* stateName) override;
};

#endif
