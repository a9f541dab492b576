/*
 * Handles the control's version messages and the results of the HTTP request, keeping its data in
 * the persistent store and not in fields. A check spans two events: requestVersion fires the
 * request and returns, and the reply or failure comes back through propertyChange, which updates
 * the store and then answers the control. verifyStoredVersion works only from what is stored. The
 * links must be set before a message that needs them arrives; access and configuration throw when
 * theirs is missing.
 */
#include "players/control/VersionModel.h"

#include "framework/EventSupport.h"
#include "framework/GraphFactoryHolder.h"
#include "framework/HttpCommuncationModel.h"
#include "framework/NameValue.h"
#include "framework/ParameterFactory.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/control/ControlConfiguration.h"
#include "players/control/ModelSupport.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/PlayerEventId.h"
#include "tools/http/HttpRequestSettings.h"

namespace {

const char* const owner = "VersionModel";
const char* const latestVersionKey = "LatestVersion";
const char* const playerUpdateUrlKey = "PlayerUpdateUrl";
const char* const doNotNotifyKey = "DoNotNotifyNewVersion";

// A temporary named value carries the request and the result: its name selects the stored entry,
// so it must be set before the read. writeText works the same way in the other direction.
std::string readText(PersistentDataAccess& access, const char* name) {
    StringNameValue value;
    value.setName(name);
    access.read(&value);
    return value.get();
}

void writeText(PersistentDataAccess& access, const char* name, const std::string& text) {
    StringNameValue value;
    value.setName(name);
    value.set(text);
    access.write(&value);
}

}  // namespace

VersionModel::VersionModel() { setClassType("VersionModel"); }

void VersionModel::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "controlConfiguration") {
        configuration_ = linkedAs<ControlConfiguration>(object, linkName, owner, getName(), "ControlConfiguration");
    } else if (linkName == "persistentDataAccess") {
        access_ = linkedAs<PersistentDataAccess>(object, linkName, owner, getName(), "PersistentDataAccess");
    } else if (linkName == "versionCommunicationEventSupport") {
        versionCommunicationEventSupport_ =
            linkedAs<EventSupport>(object, linkName, owner, getName(), "EventSupport");
    } else {
        Model::addObjectPointer(linkName, object);
    }
}

void VersionModel::addListener(Listener* listener, CallThread* callThread) {
    addModelListener(eventSupport, owner, listener, callThread);
}

void VersionModel::propertyChange(Event event) {
    switch (event.getId()) {
        case CONTROL_TO_MODEL_VERIFY_STORED_VERSION: answer(verifyStoredVersion()); break;
        // Both upgrade messages store the flag in the same way and differ in the id of their
        // answer. The answer is sent after the save, so the control does not move on before the
        // new flag has been handed to the store.
        case CONTROL_TO_MODEL_UPGRADE:
            saveForThisRun(owner, [&] { setUpgradeFlag(event.getPayload()); });
            answer(MODEL_TO_CONTROL_UPGRADE_COMPLETE);
            break;
        case CONTROL_TO_MODEL_SET_UPGRADE_FLAG:
            saveForThisRun(owner, [&] { setUpgradeFlag(event.getPayload()); });
            answer(MODEL_TO_CONTROL_UPGRADE_FLAG_SET);
            break;
        // No answer is sent here: requestVersion answers by itself when notification is off, and
        // otherwise the answer follows with the reply or the failure.
        case CONTROL_TO_MODEL_VERSION_CHECK: requestVersion(); break;
        // The reply is stored first, so the values are already handled when the control learns
        // that the check is complete.
        case HttpCommuncationModel::replyId:
            processVersionReply(event.getPayload());
            answer(MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE);
            break;
        case HttpCommuncationModel::failureId:
            // The next start shows no dialog on an answer that never came.
            forgetServerAnswer();
            answer(MODEL_TO_CONTROL_VERSION_CHECK_FAILED);
            break;
        default: break;
    }
}

void VersionModel::answer(int32_t id) { answerControl(eventSupport, owner, id, std::string()); }

// The link is tested at each use because links are set one at a time after construction.
PersistentDataAccess& VersionModel::access() {
    if (access_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     std::string(owner) + " " + getName() + " has no persistentDataAccess link");
    }
    return *access_;
}

ControlConfiguration& VersionModel::configuration() {
    if (configuration_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     std::string(owner) + " " + getName() + " has no controlConfiguration link");
    }
    return *configuration_;
}

std::string VersionModel::getLatestVersion() { return readText(access(), latestVersionKey); }

void VersionModel::setLatestVersion(const std::string& version) { writeText(access(), latestVersionKey, version); }

std::string VersionModel::getPlayerUpdateUrl() { return readText(access(), playerUpdateUrlKey); }

void VersionModel::setPlayerUpdateUrl(const std::string& url) { writeText(access(), playerUpdateUrlKey, url); }

bool VersionModel::getDoNotNotifyNewVersion() {
    BoolNameValue value;
    value.setName(doNotNotifyKey);
    access().read(&value);
    return value.get();
}

void VersionModel::setDoNotNotifyNewVersion(bool doNotNotify) {
    BoolNameValue value;
    value.setName(doNotNotifyKey);
    value.set(doNotNotify);
    access().write(&value);
}

int32_t VersionModel::verifyStoredVersion() {
    // Read before the hold is taken, so a missing configuration link throws without the store
    // being held.
    const std::string thisVersion = configuration().getPlayerVersion();
    // One hold spans both reads, so no other thread can change the flag or the version between
    // them.
    PersistentDataAccess::Hold held = access().hold();
    // The user's wish not to be notified comes before any stored version, which is then not even
    // read.
    if (getDoNotNotifyNewVersion()) return MODEL_TO_CONTROL_VERSION_OK;
    const std::string latest = getLatestVersion();
    // Compared as texts: any difference counts as news.
    if (latest.empty() || latest == thisVersion) return MODEL_TO_CONTROL_VERSION_OK;
    // There is no ordering of versions: with "2.1" stored, a "2.0" build gets here, and so does a
    // "2.2" build.
    return MODEL_TO_CONTROL_NEW_VERSION_AVAILABLE;
}

// The flag means "do not notify", so "true" silences the dialog, while "True", "1" and an empty
// text all clear it.
void VersionModel::setUpgradeFlag(const std::string& text) { setDoNotNotifyNewVersion(text == "true"); }

void VersionModel::forgetServerAnswer() {
    saveForThisRun(owner, [this] {
        // Both entries are emptied under one hold, so a reader that holds the store never finds a
        // version paired with the address of another answer. verifyStoredVersion takes the empty
        // version as no news.
        PersistentDataAccess::Hold held = access().hold();
        setLatestVersion(std::string());
        setPlayerUpdateUrl(std::string());
    });
}

void VersionModel::requestVersion() {
    if (getDoNotNotifyNewVersion()) {
        // Switching notification on again starts without an old answer.
        forgetServerAnswer();
        // Counts as a completed check, so the control gets the same answer as after a reply,
        // though no request was made.
        answer(MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE);
        return;
    }
    // Tested after the flag, so a model without this link still works while notification is off.
    if (versionCommunicationEventSupport_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     std::string(owner) + " " + getName() +
                                         " has no versionCommunicationEventSupport link");
    }
    ControlConfiguration& config = configuration();
    HttpRequestSettings request(config.getPlayerUpdateServer(), config.getHttpServerPort(),
                                config.getServerVersionFile(), HttpRequestSettings::textXml, " ", false, false);
    // The answer may arrive on the HTTP thread before this returns; nothing
    // here waits for it or is held across it.
    versionCommunicationEventSupport_->fireEvent(Event(HttpCommuncationModel::requestId, request.toText()));
}

void VersionModel::processVersionReply(const std::string& reply) {
    std::string minVersion;
    std::string updateUrl;
    try {
        GraphFactoryHolder holder;
        ParameterFactory parameters;
        // Both values are looked up before anything is stored, and outside the hold, so parsing
        // never keeps other users of the store waiting.
        minVersion = holder.findParameterValue(reply, &parameters, "minVersion");
        updateUrl = holder.findParameterValue(reply, &parameters, "updateURL");
    } catch (const ZembException& e) {
        // A reply that does not read is no news.
        writeProcessLog(std::string(owner) + " could not read the version reply of " + std::to_string(reply.size()) +
                   " bytes (" + e.getId() + ")");
        // If the second lookup throws, minVersion is already filled. Clearing both keeps a version
        // from being stored without the address that belongs to it.
        minVersion.clear();
        updateUrl.clear();
    }
    // An unreadable reply gets here too and replaces an earlier answer with empty texts, so the
    // next verifyStoredVersion reports no new version. The pair is written under one hold, as in
    // forgetServerAnswer.
    saveForThisRun(owner, [&] {
        PersistentDataAccess::Hold held = access().hold();
        setLatestVersion(minVersion);
        setPlayerUpdateUrl(updateUrl);
    });
}
