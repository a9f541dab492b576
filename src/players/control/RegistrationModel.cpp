/*
 * Decides whether the user is offered the sign-up, sends the filled-in form to the registration
 * server and records the outcome. Two stored values carry the state between runs: the registered
 * flag and the count of starts. Messages enter through propertyChange; a registration is only
 * fired off there, and its result comes back later through the same method as an HTTP reply or
 * failure, which updates the stored values before the control is answered. The links must be set
 * first, since the methods that need one throw when it is missing.
 */
#include "players/control/RegistrationModel.h"

#include <limits>
#include <utility>
#include <vector>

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
#include "tools/http/HttpClient.h"

const std::string RegistrationModel::failureMessage =
    "Failed to contact the registration server.\n"
    "You can register for the for the Zemb Newsletter the next time the Zemb Player starts.";

namespace {

const char* const owner = "RegistrationModel";
const char* const registeredKey = "Registered";
const char* const numberTimesStartedKey = "NumberTimesStarted";

// With an interval of n the offer falls on starts 1, n, 2n and so on. Zero would pass the
// remainder test as well, but the caller passes at least 1.
bool isOfferedAt(int32_t count) {
    return count == 1 || count % RegistrationModel::offerInterval == 0;
}

}  // namespace

RegistrationModel::RegistrationModel() { setClassType("RegistrationModel"); }

void RegistrationModel::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "controlConfiguration") {
        configuration_ = linkedAs<ControlConfiguration>(object, linkName, owner, getName(), "ControlConfiguration");
    } else if (linkName == "persistentDataAccess") {
        access_ = linkedAs<PersistentDataAccess>(object, linkName, owner, getName(), "PersistentDataAccess");
    } else if (linkName == "registrationCommunicationEventSupport") {
        registrationCommunicationEventSupport_ =
            linkedAs<EventSupport>(object, linkName, owner, getName(), "EventSupport");
    } else {
        Model::addObjectPointer(linkName, object);
    }
}

void RegistrationModel::addListener(Listener* listener, CallThread* callThread) {
    addModelListener(eventSupport, owner, listener, callThread);
}

void RegistrationModel::propertyChange(Event event) {
    switch (event.getId()) {
        case CONTROL_TO_MODEL_VERIFY_REGISTRATION: answer(verifyRegistration(), std::string()); break;
        // Gives no answer of its own: the control hears the outcome when the HTTP reply or failure
        // event arrives.
        case CONTROL_TO_MODEL_REGISTER: sendRegistration(event.getPayload()); break;
        case CONTROL_TO_MODEL_SET_REGISTER_FLAG:
            // Just the exact text "true" sets the flag; "TRUE", "1" or an empty payload clears it.
            saveForThisRun(owner, [&] { setRegistered(event.getPayload() == "true"); });
            answer(MODEL_TO_CONTROL_REGISTER_FLAG_SET, std::string());
            break;
        case HttpCommuncationModel::replyId:
            // The server took the form: only now is the user signed up.
            saveForThisRun(owner, [this] { setRegistered(true); });
            answer(MODEL_TO_CONTROL_REGISTRATION_COMPLETE, std::string());
            break;
        case HttpCommuncationModel::failureId:
            // A count of 0 makes the next start number 1, which isOfferedAt accepts, and the
            // cleared flag lets verifyRegistration get that far. Together they bring about the new
            // offer that failureMessage announces.
            saveForThisRun(owner, [this] {
                // One hold spans both writes, so no other model's write falls between the count
                // and the flag.
                PersistentDataAccess::Hold held = access().hold();
                setNumberTimesStarted(0);
                setRegistered(false);
            });
            answer(MODEL_TO_CONTROL_REGISTRATION_FAILED, failureMessage);
            break;
        default: break;
    }
}

void RegistrationModel::answer(int32_t id, const std::string& payload) {
    answerControl(eventSupport, owner, id, payload);
}

PersistentDataAccess& RegistrationModel::access() {
    if (access_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     std::string(owner) + " " + getName() + " has no persistentDataAccess link");
    }
    return *access_;
}

ControlConfiguration& RegistrationModel::configuration() {
    if (configuration_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     std::string(owner) + " " + getName() + " has no controlConfiguration link");
    }
    return *configuration_;
}

bool RegistrationModel::isRegistered() {
    BoolNameValue value;
    // The name is the key that read looks up, so it must be set first.
    value.setName(registeredKey);
    access().read(&value);
    return value.get();
}

void RegistrationModel::setRegistered(bool registered) {
    BoolNameValue value;
    value.setName(registeredKey);
    value.set(registered);
    access().write(&value);
}

int32_t RegistrationModel::getNumberTimesStarted() {
    IntNameValue value;
    value.setName(numberTimesStartedKey);
    access().read(&value);
    return value.get();
}

void RegistrationModel::setNumberTimesStarted(int32_t count) {
    IntNameValue value;
    value.setName(numberTimesStartedKey);
    value.set(count);
    access().write(&value);
}

// Each call counts as one start, so asking twice in a run would advance the count twice. The hold
// lasts until the return and covers both reading and writing the count, so no other write can slip
// in between and be lost.
int32_t RegistrationModel::verifyRegistration() {
    PersistentDataAccess::Hold held = access().hold();
    if (isRegistered()) {
        // Should the flag be cleared later, counting begins at 1 again and the sign-up is offered
        // at the next verification.
        saveForThisRun(owner, [this] { setNumberTimesStarted(0); });
        return MODEL_TO_CONTROL_REGISTERED;
    }
    int32_t count = getNumberTimesStarted();
    // A count no run of the player can reach (a damaged file) starts over.
    if (count < 0 || count == std::numeric_limits<int32_t>::max()) count = 0;
    // Cannot overflow, as the maximum was replaced by 0 above: a stored 2147483647 gives 1, as
    // does -5, while 4 gives 5.
    const int32_t thisStart = count + 1;
    saveForThisRun(owner, [&] { setNumberTimesStarted(thisStart); });
    // An unregistered user between two offers is answered as registered, so the answer tells
    // whether to offer the sign-up now, not whether the flag is set.
    return isOfferedAt(thisStart) ? MODEL_TO_CONTROL_NOT_REGISTERED : MODEL_TO_CONTROL_REGISTERED;
}

// Looks up four fields of the form by name, adds the fixed join_news field and puts them all into
// the query. A form that cannot be read does not stop the request.
HttpRequestSettings RegistrationModel::buildRequest(const std::string& form) {
    std::vector<std::pair<std::string, std::string>> fields = {{"email", ""}, {"fname", ""}, {"lname", ""},
                                                               {"join", ""}};
    try {
        GraphFactoryHolder holder;
        ParameterFactory parameters;
        for (auto& field : fields) field.second = holder.findParameterValue(form, &parameters, field.first);
    } catch (const ZembException& e) {
        // Only the size: the form is the user's personal data.
        writeProcessLog(std::string(owner) + " could not read the sign-up form of " + std::to_string(form.size()) +
                   " bytes (" + e.getId() + ")");
        // The failure may come after some fields were filled, say email and fname but not lname;
        // emptying all four keeps a half-read form from being sent.
        for (auto& field : fields) field.second.clear();
    }
    fields.emplace_back("join_news", "yes");
    ControlConfiguration& config = configuration();
    return HttpRequestSettings(config.getRegistrationServer(), config.getHttpServerPort(),
                               config.getRegistrationPage(), HttpRequestSettings::textHtml,
                               HttpClient::buildQuery(fields), false, false);
}

void RegistrationModel::sendRegistration(const std::string& form) {
    if (registrationCommunicationEventSupport_ == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                     std::string(owner) + " " + getName() +
                                         " has no registrationCommunicationEventSupport link");
    }
    // Built in full before the event is fired, so a missing configuration link throws with nothing
    // sent.
    const HttpRequestSettings request = buildRequest(form);
    // The answer may arrive on the HTTP thread before this returns.
    registrationCommunicationEventSupport_->fireEvent(Event(HttpCommuncationModel::requestId, request.toText()));
}
