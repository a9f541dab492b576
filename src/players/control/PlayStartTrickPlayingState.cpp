/*
 * Waits between a fast forward or rewind request and the model's trick playing answer. Because two
 * presses lead here, requestFor picks the model's request for a press and sendRequest sends it,
 * while keep decides which press survives the wait.
 */
#include "players/control/PlayStartTrickPlayingState.h"

#include "players/control/PlayerEventId.h"

// There is no single press and request to name, so both are 0 and requestFor does the mapping.
PlayStartTrickPlayingState::PlayStartTrickPlayingState() : PressKeepingState(0, 0) {
    setClassType("PlayStartTrickPlayingState");
}

void PlayStartTrickPlayingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (isUserPress(id)) {
        requestOrKeep(event);
    } else if (id == MODEL_TO_CONTROL_TRICKPLAYING) {
        answered("trickPlaying", trickPlayingState, "trickPlayingState");
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        forgetPresses();
        recoverFromModelFailure(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

int32_t PlayStartTrickPlayingState::requestFor(int32_t press) const {
    if (press == VIEW_TO_CONTROL_FASTFORWARD) return CONTROL_TO_MODEL_FASTFORWARD;
    if (press == VIEW_TO_CONTROL_REWIND) return CONTROL_TO_MODEL_REWIND;
    // Any other press has no request here: Play gives 0, while Rewind gave CONTROL_TO_MODEL_REWIND
    // above.
    return 0;
}

void PlayStartTrickPlayingState::sendRequest(int32_t request, const std::string& payload) {
    sendToModelRequired(request, payload);
}

void PlayStartTrickPlayingState::keep(const Event& press) {
    const int32_t id = press.getId();
    if (id == VIEW_TO_CONTROL_FASTFORWARD || id == VIEW_TO_CONTROL_REWIND) {
        // Stop and then Rewind leaves nothing kept; keep sends nothing, so the direction already
        // asked for stands.
        dropPress();
    } else {
        keepPress(press);
    }
}

void PlayStartTrickPlayingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "trickPlayingState", trickPlayingState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
