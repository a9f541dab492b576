/*
 * Carries the behaviour the playback states share: relaying messages between view and model,
 * changing state, and getting back to the stopped state after a model failure. A derived state
 * handles its own messages first and calls the base for the rest, which translates an incoming id
 * into the matching outgoing one and fires it on the linked event source. State changes check
 * their links before they touch the context. The recovery methods tell the view first and then
 * change state.
 */
#include "players/control/PlayerControlState.h"

#include "framework/Context.h"
#include "framework/EventSupport.h"
#include "framework/ProcessLog.h"
#include "framework/StateContext.h"
#include "framework/ZembException.h"
#include "players/control/PlayerEventId.h"

void PlayerControlState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (isViewToControlEvent(id)) {
        handleViewEvent(event);
    } else if (isModelToControlEvent(id)) {
        handleModelEvent(event);
    } else {
        throw ZembException("PlayerControl::propertyChange unhandled event type.");
    }
}

// Translates the id and leaves the payload untouched. A new message to relay needs a case here,
// and if it is a view setting also an entry in isViewSetting, or the waiting states will not
// forward it.
void PlayerControlState::handleViewEvent(Event event) {
    int32_t id = 0;
    switch (event.getId()) {
        case VIEW_TO_CONTROL_VIEW_INFO: id = CONTROL_TO_MODEL_VIEW_INFO; break;
        case VIEW_TO_CONTROL_VOLUME: id = CONTROL_TO_MODEL_VOLUME; break;
        case VIEW_TO_CONTROL_RECONFIGURE_VIDEO: id = CONTROL_TO_MODEL_RECONFIGURE_VIDEO; break;
        case VIEW_TO_CONTROL_FULLSCREEN: id = CONTROL_TO_MODEL_FULLSCREEN; break;
        case VIEW_TO_CONTROL_POSTPROCESSING: id = CONTROL_TO_MODEL_POSTPROCESSING; break;
        case VIEW_TO_CONTROL_EXIT: id = CONTROL_TO_MODEL_EXIT; break;
        // Returning here keeps the initial id of 0 from ever being sent to the model.
        default: return;
    }
    sendToModel(id, event.getPayload());
}

void PlayerControlState::handleModelEvent(Event event) {
    switch (event.getId()) {
        case MODEL_TO_CONTROL_VIEW_INFO: sendToView(CONTROL_TO_VIEW_VIEW_INFO, event.getPayload()); break;
        case MODEL_TO_CONTROL_MEDIANAME: sendToView(CONTROL_TO_VIEW_MEDIANAME, event.getPayload()); break;
        case MODEL_TO_CONTROL_TOTAL_TIME: sendToView(CONTROL_TO_VIEW_TOTAL_TIME, event.getPayload()); break;
        case MODEL_TO_CONTROL_EXIT: sendToView(CONTROL_TO_VIEW_EXIT, std::string()); break;
        case MODEL_TO_CONTROL_EXCEPTION: sendToView(CONTROL_TO_VIEW_EXCEPTION, event.getPayload()); break;
        default: break;
    }
}

// Overrides must end with this call for names they do not know, or the two recovery links are
// never set.
void PlayerControlState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "stoppingState", stoppingState)) return;
    if (linkState(linkName, object, "stoppedState", stoppedState)) return;
    ControlState::addObjectPointer(linkName, object);
}

void PlayerControlState::send(EventSupport* source, const Event& event) { source->fireEvent(event); }

void PlayerControlState::sendToView(int32_t id, const std::string& payload) {
    if (viewEventSupport != nullptr) send(viewEventSupport, Event(id, payload));
}

void PlayerControlState::sendToModel(int32_t id, const std::string& payload) {
    if (modelEventSupport != nullptr) send(modelEventSupport, Event(id, payload));
}

void PlayerControlState::sendToModelRequired(int32_t id, const std::string& payload) {
    if (modelEventSupport == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     getClassType() + " has no modelEventSupport link");
    }
    send(modelEventSupport, Event(id, payload));
}

namespace {

// Throws before anything has changed, so the current state stays current when a link is missing.
// The context is demanded only by callers that switch state; pass works without one.
void requireSuccessor(GraphNodePattern* self, Context* context, ZembState* successor, const char* linkName,
                      bool needsContext) {
    if (successor == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     self->getClassType() + " has no " + linkName + " link");
    }
    if (needsContext && context == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     self->getClassType() + " has no context link");
    }
}

}  // namespace

void PlayerControlState::enter(ZembState* successor, const char* linkName) {
    requireSuccessor(this, context, successor, linkName, true);
    context->setState(successor);
}

// The successor becomes current before it handles the message, because handling it may switch the
// state again. In the opposite order, setState would overwrite that later change. If the successor
// throws, it is already current and stays so.
void PlayerControlState::handOver(ZembState* successor, const char* linkName, const Event& event) {
    enter(successor, linkName);
    successor->propertyChange(event);
}

void PlayerControlState::pass(ZembState* successor, const char* linkName, const Event& event) {
    requireSuccessor(this, context, successor, linkName, false);
    successor->propertyChange(event);
}

bool PlayerControlState::isExit(int32_t id) { return id == VIEW_TO_CONTROL_EXIT || id == MODEL_TO_CONTROL_EXIT; }

bool PlayerControlState::isViewSetting(int32_t id) {
    return id == VIEW_TO_CONTROL_VIEW_INFO || id == VIEW_TO_CONTROL_VOLUME || id == VIEW_TO_CONTROL_RECONFIGURE_VIDEO ||
           id == VIEW_TO_CONTROL_FULLSCREEN || id == VIEW_TO_CONTROL_POSTPROCESSING;
}

void PlayerControlState::reportModelFailure(const Event& event) {
    sendToView(CONTROL_TO_VIEW_END_TRANSITION, std::string());
    sendToView(CONTROL_TO_VIEW_EXCEPTION, event.getPayload());
}

// The links are tested here rather than left to enter, which would throw on a missing one. With
// stoppingState set, that state receives a stop with an empty payload; with only stoppedState, it
// is entered without a message; with neither, the failure is logged and nothing switches. A
// missing context still throws.
void PlayerControlState::recoverFromModelFailure(const Event& event) {
    reportModelFailure(event);
    // A state linked to itself as stoppingState must not hand the stop to itself, as that would
    // repeat the request that has just failed.
    if (stoppingState != nullptr && stoppingState != this) {
        handOver(stoppingState, "stoppingState", Event(VIEW_TO_CONTROL_STOP, std::string()));
        return;
    }
    if (stoppedState != nullptr) {
        enter(stoppedState, "stoppedState");
        return;
    }
    writeProcessLog(getClassType() + " has neither a stoppingState nor a stoppedState link; it stays current");
}

// Sends no further stop to the model, so a failing stop cannot lead to another one.
void PlayerControlState::recoverToStopped(const Event& event) {
    reportModelFailure(event);
    if (stoppedState != nullptr) {
        enter(stoppedState, "stoppedState");
        return;
    }
    writeProcessLog(getClassType() + " has no stoppedState link; it stays current");
}

bool PlayerControlState::isUserPress(int32_t id) {
    return id == VIEW_TO_CONTROL_PLAY || id == VIEW_TO_CONTROL_PAUSE || id == VIEW_TO_CONTROL_STOP ||
           id == VIEW_TO_CONTROL_OPEN_FILE || id == VIEW_TO_CONTROL_FASTFORWARD || id == VIEW_TO_CONTROL_REWIND;
}

// The cast gives null both for a missing context and for one that is not a StateContext, and
// either counts as current. Otherwise the result describes only the moment of the call, as another
// thread may switch the state right after it.
bool PlayerControlState::isCurrentState() const {
    const auto* machine = dynamic_cast<const StateContext*>(context);
    return machine == nullptr || machine->getState() == this;
}
