/*
 * Walks the child nodes and runs those that are commands; for others the cast gives null, which
 * runCommand() skips.
 */
#include "players/control/BatchEventList.h"

BatchEventList::BatchEventList() { setClassType("BatchEventList"); }

void BatchEventList::execute(EventSupport* events, StateName* stateName) {
    const GraphNodeList children = getGraphNodes();
    for (GraphNodePattern* child : children) {
        if (isStopRequested()) return;
        runCommand(dynamic_cast<BatchCommand*>(child), events, stateName);
    }
}
