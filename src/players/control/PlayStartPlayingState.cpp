/*
 * Waits between the Play request and the model's playing answer, passing user presses to the
 * base's request-or-keep logic. The answer or an exception ends the wait; events that fit no
 * branch are dropped.
 */
#include "players/control/PlayStartPlayingState.h"

#include "players/control/PlayerEventId.h"

PlayStartPlayingState::PlayStartPlayingState() : PressKeepingState(VIEW_TO_CONTROL_PLAY, CONTROL_TO_MODEL_PLAY) {
    setClassType("PlayStartPlayingState");
}

void PlayStartPlayingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (isUserPress(id)) {
        requestOrKeep(event);
    } else if (id == MODEL_TO_CONTROL_PLAYING) {
        answered("playing", playingState, "playingState");
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        // Presses go first, so that one meant for the playing state is gone when recovery starts.
        forgetPresses();
        recoverFromModelFailure(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlayStartPlayingState::keep(const Event& press) {
    if (press.getId() == VIEW_TO_CONTROL_PLAY) {
        // Pause and then Play leaves nothing kept, so the start simply runs on.
        dropPress();
    } else {
        keepPress(press);
    }
}

void PlayStartPlayingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "playingState", playingState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
