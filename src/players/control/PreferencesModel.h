#ifndef ZEMB_PLAYERS_CONTROL_PREFERENCESMODEL_H
#define ZEMB_PLAYERS_CONTROL_PREFERENCESMODEL_H

#include <memory>
#include <string>

#include "framework/Model.h"
#include "tools/Mutex.h"

class CallThread;
class GraphFactory;
class GraphFactoryWrapper;
class PersistentDataAccess;
class UserPreferences;

// The model behind the user's preferences. CONTROL_TO_MODEL_GET_USER_PREFERENCES
// loads every preference of its UserPreferences (link "userPreferences") from
// the settings database (link "persistentDataAccess") and answers
// MODEL_TO_CONTROL_PREFERENCES_INITIALIZED with the whole object as XML;
// CONTROL_TO_MODEL_SET_USER_PREFERENCES stores each value of the changed-values
// XML and answers MODEL_TO_CONTROL_PREFERENCES_SET.
//
// The changed-values text is read with a restricted loader that makes only a
// GraphNode root and named values and takes every value literally (a folder
// may begin with "*" or "#"); the configuration's graph factory (link
// "graphFactoryWrapper") is accepted but not used for it. A store holds the
// database for all its values, so no other model's write falls between them.
class PreferencesModel : public Model {
public:
    PreferencesModel();
    ~PreferencesModel() override;

    // "persistentDataAccess", "userPreferences", "graphFactoryWrapper"; other
    // names go to Model::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // Failures of the database pass out, and nothing is answered then.
    void propertyChange(Event event) override;
    void addListener(Listener* listener, CallThread* callThread);

    // The loaded preferences as XML; the object's list of changes is emptied.
    std::string loadPreferences();
    // Stores every value of a changed-values text, in order.
    void storePreferences(const std::string& xml);

private:
    PersistentDataAccess& access();
    UserPreferences& preferences();

    PersistentDataAccess* access_ = nullptr;
    UserPreferences* preferences_ = nullptr;
    GraphFactoryWrapper* graphFactoryWrapper_ = nullptr;
    // Writes the preferences; its own, as the configuration's factory may
    // be busy loading.
    std::unique_ptr<GraphFactory> writer_;
    // The UserPreferences object is loaded and written by one delivery at a
    // time.
    Mutex lock_;
};

#endif
