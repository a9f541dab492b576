/*
 * Holds the steps the models share for answering the control, saving bookkeeping, taking listeners
 * and rejecting wrong links. The event source is checked before use, and the owner's name goes
 * into the messages so that an error shows which model it came from.
 */
#include "players/control/ModelSupport.h"

#include "framework/Event.h"
#include "framework/EventSupport.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "tools/ZembDatabaseException.h"

void answerControl(EventSupport* source, const std::string& owner, int32_t id, const std::string& payload) {
    if (source == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 owner + " has no eventSupport for its answer " + std::to_string(id));
    }
    source->fireEvent(Event(id, payload));
}

void saveForThisRun(const std::string& owner, const std::function<void()>& save) {
    try {
        save();
    } catch (const ZembDatabaseException& e) {
        // Only a ZembDatabaseException is absorbed and logged; another exception thrown by the
        // save reaches the caller.
        writeProcessLog(owner + " could not write the settings file (" + e.getId() +
                   "); the value is kept for this run only");
    }
}

void addModelListener(EventSupport* source, const std::string& owner, Listener* listener, CallThread* callThread) {
    // With no source the throw comes before the call thread is handed over, so it then still
    // belongs to the caller.
    if (source == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 owner + "::addListener eventSupport == NULL ");
    }
    source->addListener(listener, callThread);
}

// linkedAs calls this when its cast fails on a real object. As it always throws, linkedAs returns
// either a matching object or null.
void refuseLink(const std::string& linkName, const std::string& owner, const std::string& nodeName,
                const std::string& expected) {
    throw ZembException(owner + "::addObjectPointer() Unhandled object: " + linkName + " (not a " + expected +
                        ") in node: " + nodeName);
}
