/*
 * Stores event source links by name: addObjectPointer passes its three members to
 * setEventSupportLink, which picks one and fills it, and turns a false result into an exception.
 */
#include "framework/EventControl.h"

#include "framework/EventSupport.h"
#include "framework/ZembException.h"

bool setEventSupportLink(const std::string& linkName, GraphNodePattern* object, const std::string& unhandled,
                         EventSupport*& view, EventSupport*& model, EventSupport*& error) {
    EventSupport** slot = nullptr;
    if (linkName == "modelEventSupport") slot = &model;
    else if (linkName == "errorEventSupport") slot = &error;
    else if (linkName == "viewEventSupport") slot = &view;
    if (slot == nullptr) return false;
    auto* source = dynamic_cast<EventSupport*>(object);
    // A null object passes this test and clears the link; one of another class throws before the
    // store, so the earlier link stays.
    if (object != nullptr && source == nullptr) throw ZembException(unhandled + " (not an EventSupport)");
    *slot = source;
    return true;
}

void EventControl::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const std::string unhandled = getClassType() + " ControlState::addObjectPointer Unhandled object: " + linkName;
    if (!setEventSupportLink(linkName, object, unhandled, viewEventSupport, modelEventSupport, errorEventSupport)) {
        throw ZembException(unhandled);
    }
}
