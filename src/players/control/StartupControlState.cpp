/*
 * Gives the start-up states their ways to send and to change state, each checking its link before
 * use.
 */
#include "players/control/StartupControlState.h"

#include "framework/Context.h"
#include "framework/EventSupport.h"
#include "framework/ZembException.h"

void StartupControlState::missingLink(const char* linkName) {
    throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 getClassType() + " has no " + linkName + " link");
}

void StartupControlState::sendToModel(int32_t id, const std::string& payload) {
    if (modelEventSupport == nullptr) missingLink("modelEventSupport");
    modelEventSupport->fireEvent(Event(id, payload));
}

void StartupControlState::sendToView(int32_t id, const std::string& payload) {
    if (viewEventSupport == nullptr) missingLink("viewEventSupport");
    viewEventSupport->fireEvent(Event(id, payload));
}

void StartupControlState::handOver(ZembState* successor, const char* linkName, const Event& event) {
    // Both links are checked before the state changes, so a missing one leaves the current state
    // in place.
    if (successor == nullptr) missingLink(linkName);
    if (context == nullptr) missingLink("context");
    // The successor becomes current before it handles the message, so a further transition it
    // makes inside that call is not overwritten here.
    context->setState(successor);
    successor->propertyChange(event);
}

