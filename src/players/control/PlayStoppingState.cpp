#include "players/control/PlayStoppingState.h"

#include "framework/Context.h"
#include "players/control/PlayerEventId.h"
#include "tools/ZembLock.h"

PlayStoppingState::PlayStoppingState() { setClassType("PlayStoppingState"); }

void PlayStoppingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (isUserPress(id)) {
        stopOrPress(event);
    } else if (id == MODEL_TO_CONTROL_STOPPED) {
        stopDone();
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        stopFailed(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlayStoppingState::stopOrPress(const Event& event) {
    enum class Act { request, kept, redeliver } act = Act::kept;
    {
        ZembLock lock(&pressLock_);
        if (!isCurrentState()) {
            act = Act::redeliver;
        } else if (event.getId() == VIEW_TO_CONTROL_STOP && !requested_) {
            requested_ = true;
            act = Act::request;
        } else {
            keep(event);
        }
    }
    if (act == Act::request) sendToModel(CONTROL_TO_MODEL_STOP, event.getPayload());
    // The press was delivered to this state just as the stop's answer made
    // the stopped state current: the context hands it to that state.
    if (act == Act::redeliver) context->propertyChange(event);
}

void PlayStoppingState::keep(const Event& press) {
    const int32_t id = press.getId();
    if (id == VIEW_TO_CONTROL_STOP || id == VIEW_TO_CONTROL_PAUSE) {
        pressKept_ = false;
        return;
    }
    keptPress_ = press;
    pressKept_ = true;
}

void PlayStoppingState::stopDone() {
    bool pressed = false;
    Event press;
    {
        ZembLock lock(&pressLock_);
        sendToView(CONTROL_TO_VIEW_STATE_CHANGE, "stopped");
        enter(stoppedState, "stoppedState");
        pressed = pressKept_;
        press = keptPress_;
        pressKept_ = false;
        requested_ = false;
    }
    if (pressed) pass(stoppedState, "stoppedState", press);
}

void PlayStoppingState::stopFailed(const Event& event) {
    {
        ZembLock lock(&pressLock_);
        pressKept_ = false;
        requested_ = false;
    }
    recoverToStopped(event);
}
