/*
 * Passes the sign-up question to the model and picks the next state from the answer. This state
 * stays current until that answer arrives; "not registered" leads to the dialog state with the
 * model's own event.
 */
#include "players/control/VerifyingRegistrationState.h"

#include "players/control/PlayerEventId.h"

VerifyingRegistrationState::VerifyingRegistrationState() {
    setClassType("VerifyingRegistrationState");
}

void VerifyingRegistrationState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == CONTROL_TO_MODEL_VERIFY_REGISTRATION) {
        sendToModel(id, event.getPayload());
    } else if (id == MODEL_TO_CONTROL_NOT_REGISTERED) {
        handOver(displayingRegistrationDialogState_, "displayingRegistrationDialogState", event);
    } else if (id == MODEL_TO_CONTROL_REGISTERED) {
        // The sign-up answer is replaced by the message that reports initialization as complete,
        // so the player state needs no knowledge of registration.
        handOver(playerInitializedState_, "playerInitializedState",
                 Event(MODEL_TO_CONTROL_INITIALIZATION_COMPLETE, std::string()));
    }
}

void VerifyingRegistrationState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "displayingRegistrationDialogState", displayingRegistrationDialogState_)) return;
    if (linkState(linkName, object, "playerInitializedState", playerInitializedState_)) return;
    ControlState::addObjectPointer(linkName, object);
}
