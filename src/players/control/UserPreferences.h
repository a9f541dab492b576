#ifndef ZEMB_PLAYERS_CONTROL_USERPREFERENCES_H
#define ZEMB_PLAYERS_CONTROL_USERPREFERENCES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/GraphNode.h"

class NameValue;

// The user's eight preferences, each a named value among the object's
// children (given by the configuration): "DoNotNotifyNewVersion",
// "MovieDirectory", "PlaybackQuality", "SkinDirectory", "SplashScreenFlag",
// "StartUpMode", "AlwaysOnTop" and "DisableScreenSaver". The object also
// lists the preferences its setters changed since the list was last cleared
// (once per call), and writes them as XML for the preferences model.
//
// Preference texts are the user's data (a folder may begin with "*" or
// "#"), so texts of preferences are read back only through `readXml` and
// `applyChangesXml`, which take every value literally and make nothing but
// the preference classes.
//
// No lock: one instance is used by one thread at a time.
class UserPreferences : public GraphNode {
public:
    UserPreferences();

    bool getDoNotNotifyNewVersion();
    void setDoNotNotifyNewVersion(bool value);
    std::string getMovieDirectory();
    void setMovieDirectory(const std::string& value);
    std::string getPlaybackQuality();
    void setPlaybackQuality(const std::string& value);
    std::string getSkinDirectory();
    void setSkinDirectory(const std::string& value);
    bool getSplashScreenFlag();
    void setSplashScreenFlag(bool value);
    int32_t getStartUpMode();
    void setStartUpMode(int32_t value);
    bool getAlwaysOnTop();
    void setAlwaysOnTop(bool value);
    bool getDisableScreenSaver();
    void setDisableScreenSaver(bool value);

    void clearDirtyAttributes() { dirty_.clear(); }
    // A root GraphNode "dirtyAttributes" with a copy of each listed
    // preference, in list order, as it is now; the list stays.
    std::string getDirtyAttributesXml();
    // The whole object and its preferences as XML.
    std::string getXml();

    // Sets each preference of a changes text (as getDirtyAttributesXml
    // writes it) on this object, by name and through the setters, so the
    // changes are listed here too. A value whose name or class this object
    // does not have is skipped; a text that does not read throws.
    void applyChangesXml(const std::string& xml);
    // A UserPreferences read from a whole-object text (as getXml writes it);
    // throws when the text does not read or holds another root.
    static std::unique_ptr<UserPreferences> readXml(const std::string& xml);

private:
    template <typename Value>
    Value& preference(const char* name);
    void changed(NameValue& value) { dirty_.push_back(&value); }

    std::vector<NameValue*> dirty_;  // not owned: the children
};

#endif
