#include "players/control/PlayPausingState.h"

#include "players/control/PlayerEventId.h"

PlayPausingState::PlayPausingState() { setClassType("PlayPausingState"); }

void PlayPausingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == VIEW_TO_CONTROL_PAUSE) {
        sendToModel(CONTROL_TO_MODEL_PAUSE, event.getPayload());
    } else if (id == MODEL_TO_CONTROL_PAUSED) {
        sendToView(CONTROL_TO_VIEW_STATE_CHANGE, "paused");
        enter(pausedState, "pausedState");
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        recoverFromModelFailure(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlayPausingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "pausedState", pausedState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
