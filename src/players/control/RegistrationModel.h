#ifndef ZEMB_PLAYERS_CONTROL_REGISTRATIONMODEL_H
#define ZEMB_PLAYERS_CONTROL_REGISTRATIONMODEL_H

#include <cstdint>
#include <string>

#include "framework/Model.h"
#include "tools/http/HttpRequestSettings.h"

class CallThread;
class ControlConfiguration;
class EventSupport;
class PersistentDataAccess;

// Decides at each start-up whether the newsletter sign-up is offered (the
// first start and every fifth until the user has signed up or asked not to
// be asked again), sends a filled sign-up form to the sign-up server and
// records the outcome in "Registered" and "NumberTimesStarted".
//
// The form travels as the request's query, each value escaped on its own, so
// no character of a value can end it or start another field. "Registered"
// becomes true only when the server has answered the request with success
// (message 7); a failure (message 8) resets the count so that the next start
// offers the sign-up again. Nothing of the form reaches the log.
//
// The request goes as message 0 on "registrationCommunicationEventSupport";
// every message 7 or 8 this model receives is taken as the answer to it.
// Stored values go through "persistentDataAccess", under its lock; a settings
// file that cannot be written is logged and the answer is sent all the same.
class RegistrationModel : public Model {
public:
    static const std::string failureMessage;
    // Offered at these counts: 1 and every multiple of this.
    static constexpr int32_t offerInterval = 5;

    RegistrationModel();

    // "controlConfiguration", "persistentDataAccess",
    // "registrationCommunicationEventSupport"; others go to
    // Model::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void propertyChange(Event event) override;
    void addListener(Listener* listener, CallThread* callThread);

    bool isRegistered();
    void setRegistered(bool registered);
    int32_t getNumberTimesStarted();
    void setNumberTimesStarted(int32_t count);

    // Counts this start: MODEL_TO_CONTROL_REGISTERED (no offer) or
    // MODEL_TO_CONTROL_NOT_REGISTERED (offer the sign-up).
    int32_t verifyRegistration();
    // Sends the form (a parameter document with "email", "fname", "lname",
    // "join") to the sign-up server.
    void sendRegistration(const std::string& form);
    // The sign-up request for a form: the configured server, port and page,
    // and the form's fields as the query.
    HttpRequestSettings buildRequest(const std::string& form);

private:
    PersistentDataAccess& access();
    ControlConfiguration& configuration();
    void answer(int32_t id, const std::string& payload);

    ControlConfiguration* configuration_ = nullptr;
    PersistentDataAccess* access_ = nullptr;
    EventSupport* registrationCommunicationEventSupport_ = nullptr;
};

#endif
