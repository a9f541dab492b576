/*
 * Takes start-up through its window step: the start message goes on to the view unchanged, and the
 * view's report that the window is up makes the stored-version state current.
 */
#include "players/control/StartingMainWindowState.h"

#include "players/control/PlayerEventId.h"

StartingMainWindowState::StartingMainWindowState() {
    setClassType("StartingMainWindowState");
}

void StartingMainWindowState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == CONTROL_TO_VIEW_START_MAIN_WINDOW) {
        sendToView(id, event.getPayload());
    } else if (id == VIEW_TO_CONTROL_MAIN_WINDOW_STARTED) {
        // The successor gets a new event with an empty payload, so nothing of the view's message
        // reaches it.
        handOver(checkingStoredVersionState_, "checkingStoredVersionState",
                 Event(CONTROL_TO_MODEL_VERIFY_STORED_VERSION, std::string()));
    }
}

void StartingMainWindowState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "checkingStoredVersionState", checkingStoredVersionState_)) return;
    ControlState::addObjectPointer(linkName, object);
}
