/*
 * Maps typed getters and setters onto named child nodes and moves their values to and from XML. A
 * setter finds its child by name and class, stores the value and appends the child to the dirty
 * list; getDirtyAttributesXml later copies the listed children, and applyChangesXml plays such a
 * text back by name. Both readers share one restricted loader. The dirty list holds plain
 * pointers, so a child must not be destroyed or replaced while it is listed.
 */
#include "players/control/UserPreferences.h"

#include "framework/GraphFactory.h"
#include "framework/GraphNodeFactory.h"
#include "framework/NameValue.h"
#include "framework/NameValueFactory.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/ZembException.h"
#include "players/control/PlayerControlFactory.h"

namespace {

// These names are the lookup keys of the children and also the names written into the XML, so a
// changed spelling no longer matches texts written earlier.
const char* const kDoNotNotifyNewVersion = "DoNotNotifyNewVersion";
const char* const kMovieDirectory = "MovieDirectory";
const char* const kPlaybackQuality = "PlaybackQuality";
const char* const kSkinDirectory = "SkinDirectory";
const char* const kSplashScreenFlag = "SplashScreenFlag";
const char* const kStartUpMode = "StartUpMode";
const char* const kAlwaysOnTop = "AlwaysOnTop";
const char* const kDisableScreenSaver = "DisableScreenSaver";

// The classes a preferences text may hold, and nothing else.
class PreferencesTextFactory : public GraphNodeFactory {
public:
    // Tries its sources in turn: the plain GraphNode that roots a changes text, then the record
    // classes, then the value classes.
    GraphNodePattern* create(const std::string& className) override {
        if (className == "GraphNode") return new GraphNode();
        if (GraphNodePattern* record = records_.create(className)) return record;
        // Just the value classes the accessors use are passed on; any other name gets null,
        // whatever NameValueFactory could make.
        if (className == "BoolNameValue" || className == "StringNameValue" || className == "IntNameValue") {
            return values_.create(className);
        }
        return nullptr;
    }

private:
    PlayerControlFactory records_{PlayerControlFactory::Scope::outsideDocuments};
    NameValueFactory values_;
};

std::unique_ptr<GraphNodePattern> loadLiterally(const std::string& xml) {
    // The factory is declared before the loader that holds its address, so it is destroyed after
    // it.
    PreferencesTextFactory classes;
    RestrictedGraphFactory loader({&classes});
    return std::unique_ptr<GraphNodePattern>(loader.loadString(xml));
}

std::string write(GraphNodePattern* node) {
    GraphFactory writer;
    return writer.buildElement(node);
}

}  // namespace

UserPreferences::UserPreferences() { setClassType("UserPreferences"); }

// A missing child and a child of another class both make the cast null and raise the same
// exception. The reference is to the child itself, so a set through it changes this object.
template <typename Value>
Value& UserPreferences::preference(const char* name) {
    auto* value = dynamic_cast<Value*>(getGraphNode(name));
    if (value == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::unhandledClassType,
                                     "UserPreferences has no preference " + std::string(name) + " of its class");
    }
    return *value;
}

bool UserPreferences::getDoNotNotifyNewVersion() { return preference<BoolNameValue>(kDoNotNotifyNewVersion).get(); }
// The lookup comes first, so a missing preference throws before anything is changed or listed. The
// child is listed even when the new value equals the old one. The other setters keep the same
// order.
void UserPreferences::setDoNotNotifyNewVersion(bool value) {
    auto& child = preference<BoolNameValue>(kDoNotNotifyNewVersion);
    child.set(value);
    changed(child);
}

std::string UserPreferences::getMovieDirectory() { return preference<StringNameValue>(kMovieDirectory).get(); }
void UserPreferences::setMovieDirectory(const std::string& value) {
    auto& child = preference<StringNameValue>(kMovieDirectory);
    child.set(value);
    changed(child);
}

std::string UserPreferences::getPlaybackQuality() { return preference<StringNameValue>(kPlaybackQuality).get(); }
void UserPreferences::setPlaybackQuality(const std::string& value) {
    auto& child = preference<StringNameValue>(kPlaybackQuality);
    child.set(value);
    changed(child);
}

std::string UserPreferences::getSkinDirectory() { return preference<StringNameValue>(kSkinDirectory).get(); }
void UserPreferences::setSkinDirectory(const std::string& value) {
    auto& child = preference<StringNameValue>(kSkinDirectory);
    child.set(value);
    changed(child);
}

bool UserPreferences::getSplashScreenFlag() { return preference<BoolNameValue>(kSplashScreenFlag).get(); }
void UserPreferences::setSplashScreenFlag(bool value) {
    auto& child = preference<BoolNameValue>(kSplashScreenFlag);
    child.set(value);
    changed(child);
}

int32_t UserPreferences::getStartUpMode() { return preference<IntNameValue>(kStartUpMode).get(); }
void UserPreferences::setStartUpMode(int32_t value) {
    auto& child = preference<IntNameValue>(kStartUpMode);
    child.set(value);
    changed(child);
}

bool UserPreferences::getAlwaysOnTop() { return preference<BoolNameValue>(kAlwaysOnTop).get(); }
void UserPreferences::setAlwaysOnTop(bool value) {
    auto& child = preference<BoolNameValue>(kAlwaysOnTop);
    child.set(value);
    changed(child);
}

bool UserPreferences::getDisableScreenSaver() { return preference<BoolNameValue>(kDisableScreenSaver).get(); }
void UserPreferences::setDisableScreenSaver(bool value) {
    auto& child = preference<BoolNameValue>(kDisableScreenSaver);
    child.set(value);
    changed(child);
}

std::string UserPreferences::getDirtyAttributesXml() {
    // The temporary root is filled with clones, so the children themselves stay attached to this
    // object. For example, setStartUpMode(1) and then setStartUpMode(3) give two entries, both
    // holding 3.
    GraphNode changes;
    changes.setName("dirtyAttributes");
    changes.setClassType("GraphNode");
    // Copies made now carry the values as they are now, also for a
    // preference changed twice.
    for (NameValue* value : dirty_) changes.addGraphNode(value->clone());
    return write(&changes);
}

std::string UserPreferences::getXml() { return write(this); }

void UserPreferences::applyChangesXml(const std::string& xml) {
    std::unique_ptr<GraphNodePattern> root = loadLiterally(xml);
    if (!root) return;
    // Entries are applied in the order of the text, so of two with the same name the later one
    // decides the value.
    for (GraphNodePattern* node : root->getGraphNodes()) {
        auto* value = dynamic_cast<NameValue*>(node);
        if (value == nullptr) continue;
        auto* own = dynamic_cast<NameValue*>(getGraphNode(value->getName()));
        // The classes must match because the value is handed over as text: the text of a
        // StringNameValue never reaches an IntNameValue of the same name.
        if (own == nullptr || own->getClassType() != value->getClassType()) continue;
        own->setValueText(value->getValueText());
        changed(*own);
    }
}

std::unique_ptr<UserPreferences> UserPreferences::readXml(const std::string& xml) {
    std::unique_ptr<GraphNodePattern> root = loadLiterally(xml);
    // The cast also yields null for a null root, so one test covers an empty result and a root of
    // another class.
    auto* preferences = dynamic_cast<UserPreferences*>(root.get());
    if (preferences == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::unhandledClassType,
                                     "UserPreferences::readXml the text holds no UserPreferences");
    }
    // Ownership passes from the base pointer to the typed one. The release comes after the check,
    // so when the exception is thrown root still frees the tree.
    root.release();
    return std::unique_ptr<UserPreferences>(preferences);
}
