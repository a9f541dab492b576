/*
 * Passes user presses to the base's request-or-keep logic and leaves on the model's paused answer
 * or its exception. Events that fit no branch are dropped.
 */
#include "players/control/PlayPausingState.h"

#include "players/control/PlayerEventId.h"

PlayPausingState::PlayPausingState() : PressKeepingState(VIEW_TO_CONTROL_PAUSE, CONTROL_TO_MODEL_PAUSE) {
    setClassType("PlayPausingState");
}

void PlayPausingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (isUserPress(id)) {
        requestOrKeep(event);
    } else if (id == MODEL_TO_CONTROL_PAUSED) {
        answered("paused", pausedState, "pausedState");
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        // Cleared before recovery, so a press kept for the paused state does not outlive the
        // failed pause.
        forgetPresses();
        recoverFromModelFailure(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlayPausingState::keep(const Event& press) {
    if (press.getId() != VIEW_TO_CONTROL_PAUSE) {
        keepPress(press);
        return;
    }
    const bool resumeKept =
        hasPressKept() && (keptPressId() == VIEW_TO_CONTROL_PLAY || keptPressId() == VIEW_TO_CONTROL_PAUSE);
    // With nothing kept at first, three Pauses arriving here are kept, dropped and kept again; a
    // Pause after a kept Stop matches neither branch.
    if (resumeKept) {
        dropPress();
    } else if (!hasPressKept()) {
        keepPress(press);  // the paused state resumes on a pause
    }
}

void PlayPausingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "pausedState", pausedState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
