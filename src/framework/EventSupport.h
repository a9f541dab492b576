#ifndef ZEMB_FRAMEWORK_EVENTSUPPORT_H
#define ZEMB_FRAMEWORK_EVENTSUPPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "framework/Event.h"
#include "framework/GraphNode.h"
#include "framework/Listener.h"
#include "framework/TypedNameValueElements.h"
#include "tools/Mutex.h"
#include "tools/Runner.h"

class CallThread;

// One asynchronous delivery to one listener; made by `fireEvent`, released
// by `execute` once the listener has returned.
struct EventDelivery {
    Event event;
    Listener* listener = nullptr;
    std::string senderName;
};

// An event source ("EventSupport"): hands each fired event to its listeners
// in registration order. Synchronous (the default): in the firing thread,
// one listener after the other. Asynchronous ("synchronousEvents" false): on
// each listener's own call thread, so deliveries to one listener never
// overlap and keep their order, and the firing thread waits only for a
// listener still busy with an earlier event. The source's lock is held for
// the whole of `fireEvent` and is not recursive: a delivery must never fire
// on a source that is waiting for it.
class EventSupport : public Runner, public GraphNode {
public:
    EventSupport();
    // Waits for the deliveries still running; listeners are not deleted.
    ~EventSupport() override;

    void fireEvent(Event event);
    void addListener(Listener* listener);
    // Takes ownership of the thread; a thread switches the source to
    // asynchronous delivery.
    void addListener(Listener* listener, CallThread* callThread);
    // Removes every entry of the listener; in asynchronous mode its call
    // thread goes too (after its last delivery has ended).
    void removeListener(Listener* listener);
    void setSynchronousEvents(bool synchronous) { synchronousEvents_.set(synchronous); }
    bool isSynchronousEvents() const { return synchronousEvents_.get(); }

    // Link "listener" adds a Listener.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // One call thread for each listener registered now.
    void init() override { createCallThreads(); }
    void createCallThreads();

    // The body of one asynchronous delivery; the argument is an EventDelivery.
    void execute(void* argument) override;

    std::vector<Listener*> getListeners() const { return listeners_; }
    size_t getCallThreadCount() const { return callThreads_.size(); }

private:
    void deliverAsynchronously(const Event& event);

    Mutex mutex_;
    std::vector<Listener*> listeners_;
    std::vector<CallThread*> callThreads_;
    BoolNameValueElement synchronousEvents_;
};

#endif
