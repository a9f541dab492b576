/*
 * Relays the stored-version check to the model and picks the next start-up state from the answer.
 * Both possible successors are links filled by addObjectPointer, so they have to be set before the
 * answers come in. An event with another id is dropped.
 */
#include "players/control/CheckingStoredVersionState.h"

#include "players/control/PlayerEventId.h"

CheckingStoredVersionState::CheckingStoredVersionState() {
    setClassType("CheckingStoredVersionState");
}

void CheckingStoredVersionState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == CONTROL_TO_MODEL_VERIFY_STORED_VERSION) {
        sendToModel(id, event.getPayload());
    } else if (id == MODEL_TO_CONTROL_VERSION_OK) {
        handOver(verifyingRegistrationState_, "verifyingRegistrationState",
                 Event(CONTROL_TO_MODEL_VERIFY_REGISTRATION, std::string()));
    } else if (id == MODEL_TO_CONTROL_NEW_VERSION_AVAILABLE) {
        // The model's event is passed on unchanged because DisplayingUpgradeDialogState opens its
        // dialog on this very id.
        handOver(displayingUpgradeDialogState_, "displayingUpgradeDialogState", event);
    }
}

void CheckingStoredVersionState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "displayingUpgradeDialogState", displayingUpgradeDialogState_)) return;
    if (linkState(linkName, object, "verifyingRegistrationState", verifyingRegistrationState_)) return;
    ControlState::addObjectPointer(linkName, object);
}
