#include "players/control/PlayStoppingState.h"

#include "players/control/PlayerEventId.h"

PlayStoppingState::PlayStoppingState() { setClassType("PlayStoppingState"); }

void PlayStoppingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == VIEW_TO_CONTROL_STOP) {
        sendToModel(CONTROL_TO_MODEL_STOP, event.getPayload());
    } else if (id == MODEL_TO_CONTROL_STOPPED) {
        sendToView(CONTROL_TO_VIEW_STATE_CHANGE, "stopped");
        enter(stoppedState, "stoppedState");
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        recoverToStopped(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}
