/*
 * Hands the start command to the linked BatchRunner and passes exit events to the base class;
 * other events are dropped here.
 */
#include "players/control/BatchControlState.h"

#include "framework/Context.h"
#include "framework/ZembException.h"
#include "players/control/BatchRunner.h"
#include "players/control/PlayerEventId.h"

BatchControlState::BatchControlState() { setClassType("BatchControlState"); }

void BatchControlState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == VIEW_TO_CONTROL_START_BATCH) {
        if (batchRunner == nullptr) return;
        // The context must be set before run(), because the thread that run() starts reads the
        // state name from the runner.
        batchRunner->setContext(context);
        batchRunner->run();
    } else if (isExit(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void BatchControlState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "batchRunner") {
        // A null object unlinks the runner, after which start commands are ignored.
        auto* runner = dynamic_cast<BatchRunner*>(object);
        if (object != nullptr && runner == nullptr) {
            throw ZembException(getClassType() + " ControlState::addObjectPointer Unhandled object: " + linkName +
                                " (not a BatchRunner)");
        }
        batchRunner = runner;
        return;
    }
    PlayerControlState::addObjectPointer(linkName, object);
}
