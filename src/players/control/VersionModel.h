#ifndef ZEMB_PLAYERS_CONTROL_VERSIONMODEL_H
#define ZEMB_PLAYERS_CONTROL_VERSIONMODEL_H

#include <cstdint>
#include <string>

#include "framework/Model.h"

class CallThread;
class ControlConfiguration;
class EventSupport;
class PersistentDataAccess;

// Tells the start-up control whether a newer player version is known, keeps
// the user's answer to the new-version dialog, and asks the version server
// over HTTP for the current version. The check runs in two halves: the end
// of one start-up stores the server's answer ("LatestVersion",
// "PlayerUpdateUrl"); the next start-up compares the stored version with this
// build's ("playerVersion" of the link "controlConfiguration"), so a slow or
// absent server never delays a start.
//
// The request goes as message 0 on "versionCommunicationEventSupport"; the
// HTTP communication model answers 7 (the reply) or 8 (failure), which this
// model takes as the answer to its request. The reply is read by the
// restricted loader, which can make nothing but parameters. The download
// address is only stored: nothing in the player opens or runs it.
//
// Stored values go through "persistentDataAccess", under its lock; a settings
// file that cannot be written is logged and the answer is sent all the same.
class VersionModel : public Model {
public:
    VersionModel();

    // "controlConfiguration", "persistentDataAccess",
    // "versionCommunicationEventSupport"; others go to Model::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void propertyChange(Event event) override;
    void addListener(Listener* listener, CallThread* callThread);

    std::string getLatestVersion();
    void setLatestVersion(const std::string& version);
    std::string getPlayerUpdateUrl();
    void setPlayerUpdateUrl(const std::string& url);
    bool getDoNotNotifyNewVersion();
    void setDoNotNotifyNewVersion(bool doNotNotify);

    // MODEL_TO_CONTROL_VERSION_OK or MODEL_TO_CONTROL_NEW_VERSION_AVAILABLE.
    int32_t verifyStoredVersion();
    // "true" exactly switches notification off; any other text on.
    void setUpgradeFlag(const std::string& text);
    // Sends the request, or answers at once when notification is off.
    void requestVersion();
    // Stores "minVersion" and "updateURL" of a reply (empty when missing or
    // unreadable).
    void processVersionReply(const std::string& reply);

private:
    PersistentDataAccess& access();
    ControlConfiguration& configuration();
    void forgetServerAnswer();
    void answer(int32_t id);

    ControlConfiguration* configuration_ = nullptr;
    PersistentDataAccess* access_ = nullptr;
    EventSupport* versionCommunicationEventSupport_ = nullptr;
};

#endif
