/*
 * Passes one stop request down through nested commands and cuts waits into steps that check it.
 */
#include "players/control/BatchCommand.h"

#include <algorithm>

#include "tools/TimeUtility.h"

void BatchCommand::runCommand(BatchCommand* command, EventSupport* events, StateName* stateName) {
    if (command == nullptr || isStopRequested()) return;
    command->setStopRequest(stopRequest_);
    command->execute(events, stateName);
}

bool BatchCommand::pause(int milliseconds) {
    const int step = 10;
    // 25 ms become sleeps of 10, 10 and 5, so a stop request waits one step at most.
    for (int slept = 0; slept < milliseconds; slept += step) {
        if (isStopRequested()) return false;
        TimeUtility::sleep(std::min(step, milliseconds - slept));
    }
    return !isStopRequested();
}
