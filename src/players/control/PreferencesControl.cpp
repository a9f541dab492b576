/*
 * Translates the ids of three messages and fires each on the event source of the other side, so
 * neither the view nor the model needs the other's ids. It keeps no record of requests, so an
 * answer is passed on whether or not one was made.
 */
#include "players/control/PreferencesControl.h"

#include "framework/EventSupport.h"
#include "framework/ZembException.h"
#include "players/control/PlayerEventId.h"

namespace {

// The link is checked at the moment of use, so a control with one link missing still serves the
// messages that need only the other.
void forward(EventSupport* source, const char* linkName, const std::string& classType, int32_t id,
             const std::string& payload) {
    if (source == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     classType + " has no " + linkName + " link");
    }
    source->fireEvent(Event(id, payload));
}

}  // namespace

PreferencesControl::PreferencesControl() { setClassType("PreferencesControl"); }

void PreferencesControl::propertyChange(Event event) {
    switch (event.getId()) {
        case VIEW_TO_CONTROL_GET_USER_PREFERENCES:
            forward(modelEventSupport, "modelEventSupport", getClassType(), CONTROL_TO_MODEL_GET_USER_PREFERENCES,
                    event.getPayload());
            return;
        case VIEW_TO_CONTROL_SET_USER_PREFERENCES:
            forward(modelEventSupport, "modelEventSupport", getClassType(), CONTROL_TO_MODEL_SET_USER_PREFERENCES,
                    event.getPayload());
            return;
        case MODEL_TO_CONTROL_PREFERENCES_INITIALIZED:
            forward(viewEventSupport, "viewEventSupport", getClassType(), CONTROL_TO_VIEW_PREFERENCES_INITIALIZED,
                    event.getPayload());
            return;
        // MODEL_TO_CONTROL_PREFERENCES_SET ends here too, so this control tells the view nothing
        // about a finished store.
        default:
            return;
    }
}
