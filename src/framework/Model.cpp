/*
 * Accepts only the link "eventSupport" and refuses a wrong object before the stored source
 * changes; a null object clears it.
 */
#include "framework/Model.h"

#include "framework/EventSupport.h"
#include "framework/ZembException.h"

void Model::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const std::string unhandled = "Model::addObjectPointer() Unhandled object: " + linkName + " in node: " + getName();
    if (linkName != "eventSupport") throw ZembException(unhandled);
    auto* source = dynamic_cast<EventSupport*>(object);
    // The cast gives null for both a null object and a wrong type; only the latter is an error.
    if (object != nullptr && source == nullptr) throw ZembException(unhandled + " (not an EventSupport)");
    eventSupport = source;
}
