/*
 * Turns a message name and a payload text into an event and fires it on the given source. The name
 * is checked in init, but its id is looked up again for each event, both times through table.
 */
#include "players/control/EventWrapper.h"

#include "framework/EnumMessages.h"
#include "framework/EventSupport.h"
#include "framework/ZembException.h"

std::atomic<EnumMessages*> EventWrapper::enumMessages{nullptr};

EventWrapper::EventWrapper() : eventType_("eventType", "VALUE NOT SET"), payload_("payload", "VALUE NOT SET") {
    setClassType("EventWrapper");
    addAttribute(&eventType_);
    addAttribute(&payload_);
}

EventWrapper::EventWrapper(const std::string& payload, const std::string& eventType) : EventWrapper() {
    eventType_.setValue(eventType);
    payload_.setValue(payload);
}

// A table set on the class wins over the process-wide one, which needs the leading :: because the
// plain name means the static member. Loading the pointer once keeps the test and the result on
// the same value.
EnumMessages* EventWrapper::table() {
    EnumMessages* table = enumMessages.load();
    return table != nullptr ? table : ::enumMessages.load();
}

void EventWrapper::init() {
    EnumMessages* messages = table();
    const std::string eventType = eventType_.getValue();
    // An id of 0 stands for an unknown name, so a message whose id is 0 could not be used here.
    if (messages == nullptr || messages->getId(eventType) == 0) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::unhandledClassType,
                                     "EventWrapper::init unknown eventType in " + getName() + ": " + eventType);
    }
}

Event EventWrapper::createEvent() {
    EnumMessages* messages = table();
    if (messages == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 getClassType() + " EventWrapper::createEvent enumMessages == NULL ");
    }
    return Event(messages->getId(eventType_.getValue()), payload_.getValue());
}

void EventWrapper::execute(EventSupport* events, StateName* stateName) {
    (void)stateName;
    // This test comes before createEvent, so a stopped run or a missing source ends quietly even
    // without a message table.
    if (events == nullptr || isStopRequested()) return;
    events->fireEvent(createEvent());
}
