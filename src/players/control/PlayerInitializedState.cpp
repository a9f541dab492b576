#include "players/control/PlayerInitializedState.h"

#include "players/control/PlayerEventId.h"

PlayerInitializedState::PlayerInitializedState() {
    setClassType("PlayerInitializedState");
}

void PlayerInitializedState::propertyChange(Event event) {
    switch (event.getId()) {
        case MODEL_TO_CONTROL_INITIALIZATION_COMPLETE:
            sendToView(CONTROL_TO_VIEW_INITIALIZATION_COMPLETE, event.getPayload());
            sendToModel(CONTROL_TO_MODEL_VERSION_CHECK, std::string());
            break;
        // The menu's sign-up form answers here once start-up is over: what
        // the user typed reaches the sign-up model, and its outcome the user,
        // as at start-up.
        case VIEW_TO_CONTROL_REGISTER: sendToModel(CONTROL_TO_MODEL_REGISTER, event.getPayload()); break;
        case VIEW_TO_CONTROL_DO_NOT_REGISTER:
            sendToModel(CONTROL_TO_MODEL_SET_REGISTER_FLAG, event.getPayload());
            break;
        case MODEL_TO_CONTROL_REGISTRATION_COMPLETE: sendToView(CONTROL_TO_VIEW_THANK_YOU, std::string()); break;
        case MODEL_TO_CONTROL_REGISTRATION_FAILED: sendToView(CONTROL_TO_VIEW_USER_MESSAGE, event.getPayload()); break;
        // MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE and _FAILED change nothing
        // now; MODEL_TO_CONTROL_REGISTER_FLAG_SET has nothing to tell.
        default: break;
    }
}
