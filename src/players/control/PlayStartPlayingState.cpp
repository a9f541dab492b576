#include "players/control/PlayStartPlayingState.h"

#include "players/control/PlayerEventId.h"

PlayStartPlayingState::PlayStartPlayingState() { setClassType("PlayStartPlayingState"); }

void PlayStartPlayingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == VIEW_TO_CONTROL_PLAY) {
        sendToModel(CONTROL_TO_MODEL_PLAY, event.getPayload());
    } else if (id == MODEL_TO_CONTROL_PLAYING) {
        sendToView(CONTROL_TO_VIEW_STATE_CHANGE, "playing");
        enter(playingState, "playingState");
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        recoverFromModelFailure(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlayStartPlayingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "playingState", playingState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
