/*
 * Ends a batch command's wait through the inherited pause, using the configured milliseconds as
 * its length.
 */
#include "players/control/BatchSleep.h"

BatchSleep::BatchSleep() : time_("time") {
    setClassType("BatchSleep");
    addAttribute(&time_);
}

void BatchSleep::execute(EventSupport* events, StateName* stateName) {
    (void)events;
    (void)stateName;
    pause(time_.get());
}
