#include "players/control/PlayPausingState.h"

#include "framework/Context.h"
#include "players/control/PlayerEventId.h"
#include "tools/ZembLock.h"

PlayPausingState::PlayPausingState() { setClassType("PlayPausingState"); }

void PlayPausingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (isUserPress(id)) {
        pauseOrPress(event);
    } else if (id == MODEL_TO_CONTROL_PAUSED) {
        pauseDone();
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        pauseFailed(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlayPausingState::pauseOrPress(const Event& event) {
    enum class Act { request, kept, redeliver } act = Act::kept;
    {
        ZembLock lock(&pressLock_);
        if (!isCurrentState()) {
            act = Act::redeliver;
        } else if (event.getId() == VIEW_TO_CONTROL_PAUSE && !requested_) {
            requested_ = true;
            act = Act::request;
        } else {
            keep(event);
        }
    }
    if (act == Act::request) sendToModel(CONTROL_TO_MODEL_PAUSE, event.getPayload());
    // The press was delivered to this state just as the pause's answer made
    // the paused state current: the context hands it to that state.
    if (act == Act::redeliver) context->propertyChange(event);
}

void PlayPausingState::keep(const Event& press) {
    if (press.getId() != VIEW_TO_CONTROL_PAUSE) {
        keptPress_ = press;
        pressKept_ = true;
        return;
    }
    const bool resumeKept = pressKept_ && (keptPress_.getId() == VIEW_TO_CONTROL_PLAY ||
                                           keptPress_.getId() == VIEW_TO_CONTROL_PAUSE);
    if (resumeKept) {
        pressKept_ = false;
    } else if (!pressKept_) {
        keptPress_ = press;  // the paused state resumes on a pause
        pressKept_ = true;
    }
}

void PlayPausingState::pauseDone() {
    bool pressed = false;
    Event press;
    {
        ZembLock lock(&pressLock_);
        sendToView(CONTROL_TO_VIEW_STATE_CHANGE, "paused");
        enter(pausedState, "pausedState");
        pressed = pressKept_;
        press = keptPress_;
        pressKept_ = false;
        requested_ = false;
    }
    if (pressed) pass(pausedState, "pausedState", press);
}

void PlayPausingState::pauseFailed(const Event& event) {
    {
        ZembLock lock(&pressLock_);
        pressKept_ = false;
        requested_ = false;
    }
    recoverFromModelFailure(event);
}

void PlayPausingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "pausedState", pausedState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
