#ifndef ZEMB_PLAYERS_CONTROL_BATCHSLEEP_H
#define ZEMB_PLAYERS_CONTROL_BATCHSLEEP_H

#include "framework/TypedNameValueElements.h"
#include "players/control/BatchCommand.h"

// A batch command that sleeps "time" milliseconds (a stop request ends the
// sleep).
class BatchSleep : public BatchCommand {
public:
    BatchSleep();
    void execute(EventSupport* events, StateName* stateName) override;
    int32_t getTime() const { return time_.get(); }

private:
    IntNameValueElement time_;
};

#endif
