/*
 * Resolves the named links of a control state, checking each object's type before a pointer is
 * stored.
 */
#include "framework/ControlState.h"

#include "framework/Context.h"
#include "framework/EventControl.h"
#include "framework/ZembException.h"

bool ControlState::linkState(const std::string& linkName, GraphNodePattern* object, const char* expected,
                             ZembState*& slot) {
    // False means only that the name is another one, so a caller can try several slots in turn. A
    // matching name with an object of the wrong type throws and leaves the slot unchanged.
    if (linkName != expected) return false;
    auto* state = dynamic_cast<ZembState*>(object);
    if (object != nullptr && state == nullptr) {
        throw ZembException(getClassType() + " ControlState::addObjectPointer Unhandled object: " + linkName +
                            " (not a state)");
    }
    // A null object passes the check and clears the slot.
    slot = state;
    return true;
}

void ControlState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const std::string unhandled = getClassType() + " ControlState::addObjectPointer Unhandled object: " + linkName;
    if (linkName == "context") {
        auto* linked = dynamic_cast<Context*>(object);
        if (object != nullptr && linked == nullptr) throw ZembException(unhandled + " (not a Context)");
        context = linked;
        return;
    }
    // Names other than "context" are tried as event source links; one that matches none of them is
    // an error.
    if (!setEventSupportLink(linkName, object, unhandled, viewEventSupport, modelEventSupport, errorEventSupport)) {
        throw ZembException(unhandled);
    }
}
