#ifndef ZEMB_FRAMEWORK_EVENTSUPPORT_H
#define ZEMB_FRAMEWORK_EVENTSUPPORT_H

#include <cstddef>
#include <deque>
#include <memory>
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

class EventSupport;

// The pending deliveries of one listener of an asynchronous source. One run
// of the listener's call thread empties the queue in order; `fireEvent` only
// appends and starts a run when none is active, so it never waits for a
// listener.
class DeliveryQueue : public Runner {
public:
    explicit DeliveryQueue(EventSupport* owner) : owner_(owner) {}
    ~DeliveryQueue() override;
    // Appends; true when the caller must start a run.
    bool push(std::unique_ptr<EventDelivery> delivery);
    // Drops what is still pending (a run could not be started).
    void discardPending();
    void execute(void* argument) override;

private:
    EventSupport* owner_;
    Mutex mutex_;
    std::deque<EventDelivery*> pending_;
    bool running_ = false;
};

// An event source ("EventSupport"): hands each fired event to its listeners
// in registration order. Synchronous (the default): in the firing thread,
// one listener after the other; the source's lock is held across every
// listener's work and is not recursive, so a synchronous delivery must never
// fire on the source that is delivering to it. Asynchronous
// ("synchronousEvents" false): each listener has a queue served by its own
// call thread, so deliveries to one listener never overlap and keep their
// order, while `fireEvent` only queues and returns. It never waits for a
// listener, so a listener may fire on the very source (or a chain of
// sources) that delivers to it without deadlock.
class EventSupport : public Runner, public GraphNode {
public:
    EventSupport();
    // Waits until every queued delivery has run; listeners are not deleted.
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
    DeliveryQueue* queueFor(size_t index);

    Mutex mutex_;
    std::vector<Listener*> listeners_;
    std::vector<CallThread*> callThreads_;
    // One per call thread, same index; outlives its thread.
    std::vector<std::unique_ptr<DeliveryQueue>> queues_;
    BoolNameValueElement synchronousEvents_;
};

#endif
