/*
 * Sorts what arrives while a stop is under way: presses are requested or kept, the model's answer
 * or failure ends the wait, and a slide seek matches no branch and is dropped.
 */
#include "players/control/PlayStoppingState.h"

#include "players/control/PlayerEventId.h"

PlayStoppingState::PlayStoppingState() : PressKeepingState(VIEW_TO_CONTROL_STOP, CONTROL_TO_MODEL_STOP) {
    setClassType("PlayStoppingState");
}

void PlayStoppingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (isUserPress(id)) {
        requestOrKeep(event);
    } else if (id == MODEL_TO_CONTROL_STOPPED) {
        answered("stopped", stoppedState, "stoppedState");
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        // Presses are forgotten before the switch, so none kept for a successful stop is left
        // behind.
        forgetPresses();
        recoverToStopped(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlayStoppingState::keep(const Event& press) {
    const int32_t id = press.getId();
    if (id == VIEW_TO_CONTROL_STOP || id == VIEW_TO_CONTROL_PAUSE) {
        dropPress();
    } else {
        keepPress(press);
    }
}
