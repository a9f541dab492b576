#include "framework/ControlState.h"

#include "framework/Context.h"
#include "framework/EventControl.h"
#include "framework/ZembException.h"

void ControlState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const std::string unhandled = getClassType() + " ControlState::addObjectPointer Unhandled object: " + linkName;
    if (linkName == "context") {
        auto* linked = dynamic_cast<Context*>(object);
        if (object != nullptr && linked == nullptr) throw ZembException(unhandled + " (not a Context)");
        context = linked;
        return;
    }
    if (!setEventSupportLink(linkName, object, unhandled, viewEventSupport, modelEventSupport, errorEventSupport)) {
        throw ZembException(unhandled);
    }
}
