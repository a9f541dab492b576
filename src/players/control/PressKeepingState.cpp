/*
 * Runs the handshake between the user's presses and the model's answer. requestOrKeep sorts each
 * press under the lock, answered switches to the successor and replays the kept press, and
 * forgetPresses resets both flags so that the next own command asks the model again.
 */
#include "players/control/PressKeepingState.h"

#include "framework/Context.h"
#include "players/control/PlayerEventId.h"
#include "tools/ZembLock.h"

PressKeepingState::PressKeepingState(int32_t requestPress, int32_t modelRequest)
    : requestPress_(requestPress), modelRequest_(modelRequest) {}

void PressKeepingState::requestOrKeep(const Event& event) {
    enum class Act { request, kept, redeliver } act = Act::kept;
    const int32_t request = requestFor(event.getId());
    {
        ZembLock lock(&pressLock_);
        // Once the successor is current, a press kept here would wait for an answer that has
        // already come.
        if (!isCurrentState()) {
            act = Act::redeliver;
        } else if (request != 0 && !requested_) {
            requested_ = true;
            act = Act::request;
        } else {
            keep(event);
        }
    }
    if (act == Act::request) sendRequest(request, event.getPayload());
    if (act == Act::redeliver) context->propertyChange(event);
}

void PressKeepingState::answered(const char* viewState, ZembState* successor, const char* linkName) {
    bool pressed = false;
    Event press;
    {
        // Under the lock, so that a press either is kept before the
        // successor is current or reaches the successor through the context.
        ZembLock lock(&pressLock_);
        sendToView(CONTROL_TO_VIEW_STATE_CHANGE, viewState);
        enter(successor, linkName);
        pressed = pressKept_;
        press = keptPress_;
        pressKept_ = false;
        requested_ = false;
    }
    // Passed on from a copy after the lock is released, so new presses are not held up while the
    // successor works.
    if (pressed) pass(successor, linkName, press);
}

void PressKeepingState::forgetPresses() {
    ZembLock lock(&pressLock_);
    pressKept_ = false;
    requested_ = false;
}

void PressKeepingState::keepPress(const Event& press) {
    keptPress_ = press;
    pressKept_ = true;
}

void PressKeepingState::dropPress() { pressKept_ = false; }
