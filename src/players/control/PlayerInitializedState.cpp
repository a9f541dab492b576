#include "players/control/PlayerInitializedState.h"

#include "players/control/PlayerEventId.h"

PlayerInitializedState::PlayerInitializedState() {
    setClassType("PlayerInitializedState");
}

void PlayerInitializedState::propertyChange(Event event) {
    if (event.getId() == MODEL_TO_CONTROL_INITIALIZATION_COMPLETE) {
        sendToView(CONTROL_TO_VIEW_INITIALIZATION_COMPLETE, event.getPayload());
        sendToModel(CONTROL_TO_MODEL_VERSION_CHECK, std::string());
    }
    // MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE and _FAILED change nothing now.
}
