/*
 * Moves preferences between the settings database and XML text, in both directions. A load fills
 * the linked UserPreferences object from the database and writes it out as XML; a store parses the
 * received XML into a temporary tree and writes its values straight to the database, without
 * touching that object. The next load is therefore what brings stored changes into it. The access
 * and preferences links must be set before the requests that use them.
 */
#include "players/control/PreferencesModel.h"

#include <vector>

#include "framework/EventSupport.h"
#include "framework/GraphFactory.h"
#include "framework/GraphFactoryWrapper.h"
#include "framework/GraphNodeFactory.h"
#include "framework/NameValue.h"
#include "framework/NameValueFactory.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/ZembException.h"
#include "players/control/ModelSupport.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/PlayerEventId.h"
#include "players/control/UserPreferences.h"
#include "tools/ZembLock.h"

namespace {

const char* const owner = "PreferencesModel";

// The classes a changed-values text may hold.
class ChangedValuesFactory : public GraphNodeFactory {
public:
    // The names are listed one by one instead of asking values_ for everything, so a text can hold
    // just these five classes whatever else NameValueFactory can make.
    GraphNodePattern* create(const std::string& className) override {
        if (className == "GraphNode") return new GraphNode();
        if (className == "BoolNameValue" || className == "StringNameValue" || className == "IntNameValue" ||
            className == "FloatNameValue") {
            return values_.create(className);
        }
        return nullptr;
    }

private:
    NameValueFactory values_;
};

}  // namespace

PreferencesModel::PreferencesModel() : writer_(std::make_unique<GraphFactory>()) {
    setClassType("PreferencesModel");
}

// Defined here, where GraphFactory is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
PreferencesModel::~PreferencesModel() = default;

void PreferencesModel::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "persistentDataAccess") {
        access_ = linkedAs<PersistentDataAccess>(object, linkName, owner, getName(), "PersistentDataAccess");
    } else if (linkName == "userPreferences") {
        preferences_ = linkedAs<UserPreferences>(object, linkName, owner, getName(), "UserPreferences");
    } else if (linkName == "graphFactoryWrapper") {
        graphFactoryWrapper_ = linkedAs<GraphFactoryWrapper>(object, linkName, owner, getName(), "GraphFactoryWrapper");
    } else {
        Model::addObjectPointer(linkName, object);
    }
}

void PreferencesModel::addListener(Listener* listener, CallThread* callThread) {
    addModelListener(eventSupport, owner, listener, callThread);
}

void PreferencesModel::propertyChange(Event event) {
    switch (event.getId()) {
        case CONTROL_TO_MODEL_GET_USER_PREFERENCES: {
            const std::string xml = loadPreferences();
            event.set(MODEL_TO_CONTROL_PREFERENCES_INITIALIZED, xml);
            break;
        }
        case CONTROL_TO_MODEL_SET_USER_PREFERENCES:
            // The payload is used up before the event is overwritten with the answer, as the same
            // event object serves for both.
            storePreferences(event.getPayload());
            event.set(MODEL_TO_CONTROL_PREFERENCES_SET, std::string());
            break;
        // Returns before answerControl, so an unknown message is not sent back to the control
        // under its own id.
        default: return;
    }
    answerControl(eventSupport, owner, event.getId(), event.getPayload());
}

PersistentDataAccess& PreferencesModel::access() {
    if (access_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     std::string(owner) + " " + getName() + " has no persistentDataAccess link");
    }
    return *access_;
}

UserPreferences& PreferencesModel::preferences() {
    if (preferences_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     std::string(owner) + " " + getName() + " has no userPreferences link");
    }
    return *preferences_;
}

// Both links are fetched before anything is changed, so a missing one throws with the list of
// changes intact. The order is lock_ first, then the database hold; code that needs both must keep
// it.
std::string PreferencesModel::loadPreferences() {
    ZembLock lock(&lock_);
    UserPreferences& loaded = preferences();
    PersistentDataAccess& database = access();
    const std::vector<GraphNodePattern*> children = loaded.getGraphNodes();
    // The stored values are no changes of the user's.
    loaded.clearDirtyAttributes();
    {
        // The hold ends with this block, so the database is free again while the XML is built.
        PersistentDataAccess::Hold held = database.hold();
        for (GraphNodePattern* child : children) {
            if (auto* value = dynamic_cast<NameValue*>(child)) database.read(value);
        }
    }
    return writer_->buildElement(&loaded);
}

// Takes no lock_, as the shared UserPreferences object is not involved. Just the direct children
// of the root are stored, so a value nested deeper would be passed over.
void PreferencesModel::storePreferences(const std::string& xml) {
    PersistentDataAccess& database = access();
    ChangedValuesFactory classes;
    RestrictedGraphFactory loader({&classes});
    std::unique_ptr<GraphNodePattern> root(loader.loadString(xml));
    // Without a root nothing is written, yet propertyChange still answers that the preferences are
    // set.
    if (!root) return;
    // Taken after parsing, so the database is not held while the text is read.
    PersistentDataAccess::Hold held = database.hold();
    for (GraphNodePattern* child : root->getGraphNodes()) {
        if (auto* value = dynamic_cast<NameValue*>(child)) database.write(value);
    }
}
