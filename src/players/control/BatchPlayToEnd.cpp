/*
 * Polls the state name through pause(), so a stop request is noticed within one of its 10 ms steps
 * rather than after the full 100 ms.
 */
#include "players/control/BatchPlayToEnd.h"

#include "framework/ProcessLog.h"
#include "framework/StateName.h"

BatchPlayToEnd::BatchPlayToEnd() { setClassType("BatchPlayToEnd"); }

void BatchPlayToEnd::execute(EventSupport* events, StateName* stateName) {
    (void)events;
    if (stateName == nullptr) {
        writeProcessLog("BatchPlayToEnd has no state name to wait on");
        return;
    }
    while (!isStopRequested() && stateName->getStateName() != "PlayStoppedState") {
        if (!pause(100)) return;
    }
}
