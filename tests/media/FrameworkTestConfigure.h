// Sets an attribute element of a graph object from its text, as a
// configuration does.
#pragma once

#include <string>

#include "framework/GraphNodePattern.h"
#include "framework/NameValueElement.h"
#include "framework/PropertyNameValueElementVisitor.h"
#include "framework/ZembException.h"

// Hands the value to the first attribute whose name matches and stops there; a name that matches
// none throws.
inline void configureAttribute(GraphNodePattern& object, const std::string& name, const std::string& value) {
    for (NameValueElement* element : object.getAttributes()) {
        if (element->getName() != name) continue;
        PropertyNameValueElementVisitor visitor;
        visitor.setPropertyName(name);
        visitor.setPropertyValue(value);
        try {
            element->accept(visitor);
        } catch (const VisitorConfigurationException& e) {
            // The visitor can report success by throwing too, so only that id is swallowed and
            // every other one goes on to the caller.
            if (e.getId() != VisitorConfigurationException::visitorSucceeded) throw;
        }
        return;
    }
    throw ZembException("no attribute " + name);
}
