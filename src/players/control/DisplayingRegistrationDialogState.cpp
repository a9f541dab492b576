/*
 * Relays the sign-up dialog between view and model: the user's answers become model requests, and
 * the model's results decide when the start goes on. The paths that end the dialog meet in finish,
 * which hands over to the state linked as "playerInitializedState".
 */
#include "players/control/DisplayingRegistrationDialogState.h"

#include "players/control/PlayerEventId.h"

DisplayingRegistrationDialogState::DisplayingRegistrationDialogState() {
    setClassType("DisplayingRegistrationDialogState");
}

void DisplayingRegistrationDialogState::propertyChange(Event event) {
    const int32_t id = event.getId();
    switch (id) {
        case MODEL_TO_CONTROL_NOT_REGISTERED: sendToView(CONTROL_TO_VIEW_REGISTRATION, std::string()); break;
        case VIEW_TO_CONTROL_REGISTER: sendToModel(CONTROL_TO_MODEL_REGISTER, event.getPayload()); break;
        // Declining does not finish at once. The state stays current until the model answers with
        // MODEL_TO_CONTROL_REGISTER_FLAG_SET, so the flag is dealt with before the start goes on.
        case VIEW_TO_CONTROL_DO_NOT_REGISTER:
            sendToModel(CONTROL_TO_MODEL_SET_REGISTER_FLAG, event.getPayload());
            break;
        case MODEL_TO_CONTROL_REGISTRATION_COMPLETE:
            sendToView(CONTROL_TO_VIEW_THANK_YOU, std::string());
            finish();
            break;
        case MODEL_TO_CONTROL_REGISTRATION_FAILED:
            // The message says the start goes on and the sign-up is offered
            // again next time: show it, and go on.
            sendToView(CONTROL_TO_VIEW_USER_MESSAGE, event.getPayload());
            finish();
            break;
        case MODEL_TO_CONTROL_REGISTER_FLAG_SET: finish(); break;
        default: break;
    }
}

void DisplayingRegistrationDialogState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "playerInitializedState", playerInitializedState_)) return;
    ControlState::addObjectPointer(linkName, object);
}

// The next state gets the same event with an empty payload after a sign-up, a refusal or a
// failure, so it cannot tell from the event which one happened.
void DisplayingRegistrationDialogState::finish() {
    handOver(playerInitializedState_, "playerInitializedState",
             Event(MODEL_TO_CONTROL_INITIALIZATION_COMPLETE, std::string()));
}
