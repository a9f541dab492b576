#ifndef ZEMB_PLAYERS_CONTROL_MODELSUPPORT_H
#define ZEMB_PLAYERS_CONTROL_MODELSUPPORT_H

#include <cstdint>
#include <functional>
#include <string>

#include "framework/GraphNodePattern.h"

class CallThread;
class EventSupport;
class Listener;

// What the preferences, version and sign-up models share.

// Fires the answer on the model's event source. A model without one is a
// configuration error (ExecutionException naming the owner).
void answerControl(EventSupport* source, const std::string& owner, int32_t id, const std::string& payload);

// Runs a save of start-up bookkeeping. A settings file that cannot be
// written must not keep the player from starting: the failure is logged and
// the database keeps the value in memory for this run.
void saveForThisRun(const std::string& owner, const std::function<void()>& save);

// Registers the listener on the model's event source; a call thread (taken
// over by the source) makes the source deliver asynchronously.
void addModelListener(EventSupport* source, const std::string& owner, Listener* listener, CallThread* callThread);

[[noreturn]] void refuseLink(const std::string& linkName, const std::string& owner, const std::string& nodeName,
                             const std::string& expected);

// The object as T for a link, or a ZembException in the manner of
// Model::addObjectPointer when it is something else; null stays null.
template <typename T>
T* linkedAs(GraphNodePattern* object, const std::string& linkName, const std::string& owner,
            const std::string& nodeName, const std::string& expected) {
    auto* linked = dynamic_cast<T*>(object);
    if (object != nullptr && linked == nullptr) refuseLink(linkName, owner, nodeName, expected);
    return linked;
}

#endif
