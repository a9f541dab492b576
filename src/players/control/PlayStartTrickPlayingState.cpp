#include "players/control/PlayStartTrickPlayingState.h"

#include "players/control/PlayerEventId.h"

PlayStartTrickPlayingState::PlayStartTrickPlayingState() { setClassType("PlayStartTrickPlayingState"); }

void PlayStartTrickPlayingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == VIEW_TO_CONTROL_FASTFORWARD) {
        sendToModelRequired(CONTROL_TO_MODEL_FASTFORWARD, event.getPayload());
    } else if (id == VIEW_TO_CONTROL_REWIND) {
        sendToModelRequired(CONTROL_TO_MODEL_REWIND, event.getPayload());
    } else if (id == MODEL_TO_CONTROL_TRICKPLAYING) {
        sendToView(CONTROL_TO_VIEW_STATE_CHANGE, "trickPlaying");
        enter(trickPlayingState, "trickPlayingState");
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        recoverFromModelFailure(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlayStartTrickPlayingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "trickPlayingState", trickPlayingState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
