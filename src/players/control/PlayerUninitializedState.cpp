/*
 * Reacts to two messages and ignores the rest: the view's initialization becomes the request for
 * preferences, and the model's answer moves start-up on. Both payloads pass through unchanged.
 */
#include "players/control/PlayerUninitializedState.h"

#include "players/control/PlayerEventId.h"

PlayerUninitializedState::PlayerUninitializedState() {
    setClassType("PlayerUninitializedState");
}

void PlayerUninitializedState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == VIEW_TO_CONTROL_INITIALIZATION) {
        sendToModel(CONTROL_TO_MODEL_GET_USER_PREFERENCES, event.getPayload());
    } else if (id == MODEL_TO_CONTROL_PREFERENCES_INITIALIZED) {
        // No flag records that the request went out, so the answer alone triggers this step.
        handOver(startingMainWindowState_, "startingMainWindowState",
                 Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, event.getPayload()));
    }
}

void PlayerUninitializedState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "startingMainWindowState", startingMainWindowState_)) return;
    ControlState::addObjectPointer(linkName, object);
}
