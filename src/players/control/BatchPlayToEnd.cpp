#include "players/control/BatchPlayToEnd.h"

#include "framework/StateName.h"
#include "players/control/ControlLog.h"

BatchPlayToEnd::BatchPlayToEnd() { setClassType("BatchPlayToEnd"); }

void BatchPlayToEnd::execute(EventSupport* events, StateName* stateName) {
    (void)events;
    if (stateName == nullptr) {
        controlLog("BatchPlayToEnd has no state name to wait on");
        return;
    }
    while (!isStopRequested() && stateName->getStateName() != "PlayStoppedState") {
        if (!pause(100)) return;
    }
}
