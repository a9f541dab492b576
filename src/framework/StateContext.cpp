/*
 * Forwards events to whichever state is current, the pointer being atomic so that it can be
 * replaced while events arrive. The state comes in either through the "state" link or through
 * setState, which also updates the name.
 */
#include "framework/StateContext.h"

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "framework/ZembState.h"

void StateContext::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const std::string unhandled = getClassType() + " StateContext::addObjectPointer Unhandled object: " + linkName;
    if (linkName != "state") throw ZembException(unhandled);
    auto* state = dynamic_cast<ZembState*>(object);
    // A null object is accepted and clears the current state; an object of another type is
    // refused.
    if (object != nullptr && state == nullptr) throw ZembException(unhandled + " (not a ZembState)");
    state_.store(state);
}

void StateContext::propertyChange(Event event) {
    // Loaded once, so a setState made while this event is handled takes effect from the next
    // event.
    ZembState* state = state_.load();
    if (state != nullptr) {
        state->propertyChange(event);
        return;
    }
    writeProcessLog("StateContext::propertyChange no state for event " + std::to_string(event.getId()) +
                    " in node: " + getName());
}

void StateContext::setState(ZembState* state) {
    state_.store(state);
    setStateName(state != nullptr ? state->getClassType() : std::string());
}
