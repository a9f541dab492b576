/*
 * Sets up what start-up tests share: a private HOME on disk, graph objects filled with known
 * values, a control configuration and reply documents in XML. TemporaryHome supplies the database
 * path, the add and configure helpers fill objects that the test owns, and versionReply() turns
 * name and value pairs into the text a server would send. HOME belongs to the whole process, so a
 * TemporaryHome has to be made before code that looks HOME up and must outlive it.
 */
#ifndef ZEMB_TESTS_CONTROL_STARTUPTESTSUPPORT_H
#define ZEMB_TESTS_CONTROL_STARTUPTESTSUPPORT_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "framework/CallResults.h"
#include "framework/GraphFactory.h"
#include "framework/NameValue.h"
#include "framework/ParameterFactory.h"
#include "framework/PropertyNameValueElementVisitor.h"
#include "framework/ZembException.h"
#include "players/control/ControlConfiguration.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/UserPreferences.h"
#include "tools/FileUtility.h"

// A private HOME with the player's folder in it, for the lifetime of a test;
// the real HOME is never touched.
class TemporaryHome {
public:
    explicit TemporaryHome(bool withPlayerFolder = true) {
        // The old value is copied into previous_ before setenv, because the pointer from getenv
        // may no longer be valid once the variable changes.
        const char* previous = std::getenv("HOME");
        hadHome_ = previous != nullptr;
        if (hadHome_) previous_ = previous;
        ::setenv("HOME", folder_.path().c_str(), 1);
        // Without the folder, playerFolder() and databasePath() still return their paths, but
        // nothing exists there.
        if (withPlayerFolder) ::mkdir(playerFolder().c_str(), 0700);
    }
    // An unset HOME and an empty one are different states, so hadHome_ decides between restoring
    // and unsetting. This body runs before folder_ is destroyed, so HOME has stopped naming the
    // folder by then.
    ~TemporaryHome() {
        if (hadHome_) {
            ::setenv("HOME", previous_.c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    // A copy would restore HOME a second time, at the end of its own lifetime.
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    std::string playerFolder() const { return folder_.path() + "/.zembPlayer"; }
    std::string databasePath() const { return playerFolder() + "/ZembPlayer.dbf"; }

private:
    TempFolder folder_;
    bool hadHome_ = false;
    std::string previous_;
};

// Sets an attribute of a graph object from its text, as the configuration does.
inline void setAttribute(GraphNodePattern& node, const std::string& name, const std::string& value) {
    PropertyNameValueElementVisitor visitor;
    visitor.setPropertyName(name);
    visitor.setPropertyValue(value);
    // The first attribute with a matching name takes the visitor, and the search ends there. The
    // value travels as text even for numbers, so a port is passed as "8080".
    for (NameValueElement* element : node.getAttributes()) {
        if (element->getName() != name) continue;
        try {
            element->accept(visitor);
        } catch (const ZembException& signal) {
            // Some elements report success by this exception.
            if (signal.getId() != VisitorConfigurationException::visitorSucceeded) throw;
        }
        return;
    }
    // Reached only when no name matched. The failure is not fatal, so the caller carries on with
    // the attribute unset.
    ADD_FAILURE() << "no attribute " << name;
}

// Value has to be named by the caller, while T is deduced. The callers here therefore wrap texts
// in std::string: a bare "/movies" would make T a char array. The new object is returned as a raw
// pointer, which the callers here pass straight to addGraphNode().
template <typename Value, typename T>
Value* makeValue(const std::string& name, const T& value) {
    auto* made = new Value();
    made->setName(name);
    made->set(value);
    return made;
}

// The defaults the configuration gives: a fresh installation offers the
// sign-up and tells of new versions.
inline void addConfiguredDefaults(PersistentDataAccess& access) {
    // LatestVersion and PlayerUpdateUrl, which the version tests read back, get no default here.
    access.addGraphNode(makeValue<BoolNameValue>("Registered", false));
    access.addGraphNode(makeValue<BoolNameValue>("DoNotNotifyNewVersion", false));
    access.addGraphNode(makeValue<IntNameValue>("NumberTimesStarted", 0));
    access.addGraphNode(makeValue<StringNameValue>("MovieDirectory", std::string("/movies")));
    access.addGraphNode(makeValue<BoolNameValue>("SplashScreenFlag", true));
    access.addGraphNode(makeValue<BoolNameValue>("AlwaysOnTop", false));
    access.addGraphNode(makeValue<BoolNameValue>("DisableScreenSaver", false));
}

// A UserPreferences with its eight preferences at the configuration's values.
inline void addEightPreferences(UserPreferences& preferences) {
    // Apart from DoNotNotifyNewVersion, the names shared with addConfiguredDefaults() hold other
    // values here, such as "configured" against "/movies". A test that uses both can tell which
    // source a value came from.
    preferences.setName("userPreferences");
    preferences.addGraphNode(makeValue<BoolNameValue>("DoNotNotifyNewVersion", false));
    preferences.addGraphNode(makeValue<StringNameValue>("MovieDirectory", std::string("configured")));
    preferences.addGraphNode(makeValue<StringNameValue>("PlaybackQuality", std::string("configured")));
    preferences.addGraphNode(makeValue<StringNameValue>("SkinDirectory", std::string("configured")));
    preferences.addGraphNode(makeValue<BoolNameValue>("SplashScreenFlag", false));
    preferences.addGraphNode(makeValue<IntNameValue>("StartUpMode", 7));
    preferences.addGraphNode(makeValue<BoolNameValue>("AlwaysOnTop", true));
    preferences.addGraphNode(makeValue<BoolNameValue>("DisableScreenSaver", true));
}

// The control configuration as the built-in configuration sets it.
inline void configureServers(ControlConfiguration& configuration, const std::string& host, int versionPort,
                             const std::string& versionFile = "/version.xml") {
    // One host serves as both update and registration server, and the only port set is
    // versionPort.
    setAttribute(configuration, "playerUpdateServer", host);
    setAttribute(configuration, "serverVersionFile", versionFile);
    setAttribute(configuration, "playerVersion", "1.0.0");
    setAttribute(configuration, "httpServerPort", std::to_string(versionPort));
    setAttribute(configuration, "registrationServer", host);
    setAttribute(configuration, "registrationPage", "/newsletter/join.php");
}

// A version server's reply: a parameter document.
inline std::string versionReply(const std::vector<std::pair<std::string, std::string>>& parameters) {
    // Parameters are added in the order given, and names are not checked for duplicates.
    CallResults reply;
    reply.setName("versionReply");
    reply.setSuccess("true");
    for (const auto& parameter : parameters) reply.addResult(parameter.first, parameter.second);
    GraphFactory writer;
    return writer.buildElement(&reply);
}

// The sign-up form as the view writes it.
inline std::string signUpForm(const std::vector<std::pair<std::string, std::string>>& fields) {
    // The form is the same kind of document as a version reply, so its root is also named
    // "versionReply".
    return versionReply(fields);
}

#endif
