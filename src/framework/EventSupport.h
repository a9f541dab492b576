#ifndef ZEMB_FRAMEWORK_EVENTSUPPORT_H
#define ZEMB_FRAMEWORK_EVENTSUPPORT_H

#include <pthread.h>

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
    // Drops what is still pending and ends the run (a run could not be
    // started).
    void discardPending();
    // Nothing pending and no run.
    bool isIdle();
    // A run of this queue is on the calling thread (a listener is calling).
    bool isRunningHere();
    // The owner goes away while this queue's run is on the owner's
    // destroying thread: what is still queued is dropped, not delivered.
    void detach();
    // One run; the argument is a heap-allocated std::shared_ptr to this
    // queue, which keeps it alive until the run has ended.
    void execute(void* argument) override;

private:
    Mutex mutex_;
    EventSupport* owner_;
    std::deque<std::unique_ptr<EventDelivery>> pending_;
    bool running_ = false;
    bool hasRunner_ = false;  // runner_ names the thread of the current run
    pthread_t runner_{};
};

// An event source ("EventSupport"): hands each fired event to its listeners
// in registration order.
//
// Synchronous (the default): in the firing thread, one listener after the
// other; the source's lock is held across every listener's work and is not
// recursive, so a synchronous delivery must never fire on the source that is
// delivering to it.
//
// Asynchronous ("synchronousEvents" false): each listener has a queue served
// by its own call thread, so deliveries to one listener never overlap and
// keep the order of the `fireEvent` calls, while deliveries to different
// listeners run side by side. `fireEvent` holds the lock only to queue the
// event and start idle call threads; it never waits for a listener, so a
// listener may fire on the very source (or a chain of sources) that delivers
// to it. A sender must therefore not assume that a listener has handled an
// event when `fireEvent` returns: it waits for the listener's answer.
class EventSupport : public Runner, public GraphNode {
public:
    EventSupport();
    // Waits until every queued delivery has run, including those that the
    // listeners fire on this source meanwhile, then deletes the call threads;
    // listeners are not deleted. Called from one of this source's own
    // deliveries, it cannot wait for that listener's queue: what is queued
    // behind the running delivery is dropped.
    ~EventSupport() override;

    void fireEvent(Event event);
    // Stops taking events: waits, as the destructor does, until every queued
    // delivery has run (a synchronous one too); events fired on it after
    // that are dropped with a log line. The end of a graph closes all its
    // sources before it deletes any, so a delivery of one source that fires
    // on another finds it closed, never deleted.
    void close() { drain(); }
    void addListener(Listener* listener);
    // Takes ownership of the thread; a thread switches the source to
    // asynchronous delivery.
    void addListener(Listener* listener, CallThread* callThread);
    // Removes every entry of the listener. In asynchronous mode its call
    // thread goes too: the deliveries already queued for it run first, and
    // `removeListener` returns when they have (called from that listener's own
    // delivery, the source's destructor waits for them instead).
    void removeListener(Listener* listener);
    void setSynchronousEvents(bool synchronous) { synchronousEvents_.set(synchronous); }
    bool isSynchronousEvents() const { return synchronousEvents_.get(); }

    // Link "listener" adds a Listener; so do "listener2", "listener3", ...
    // (any number after the name), for a configuration element that wires
    // several listeners. The parser hands attributes over sorted by name, so
    // the delivery order is that of the link names as texts ("listener",
    // "listener2", ... "listener9").
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // One call thread for each listener registered now.
    void init() override { createCallThreads(); }
    void createCallThreads();

    // The body of one asynchronous delivery; the argument is an EventDelivery.
    void execute(void* argument) override;

    std::vector<Listener*> getListeners() const { return listeners_; }
    size_t getCallThreadCount() const { return callThreads_.size(); }

private:
    // A removed listener's thread and queue whose run was still going.
    struct RetiredQueue {
        CallThread* thread;
        std::shared_ptr<DeliveryQueue> queue;
    };

    void deliverAsynchronously(const Event& event);
    DeliveryQueue* queueFor(size_t index);
    // Starts a run of the queue on the thread; 0 or the platform's error.
    int startRun(CallThread* thread, size_t index);
    // Waits until no queue has work at one moment, then refuses new work.
    void drain();

    Mutex mutex_;
    std::vector<Listener*> listeners_;
    std::vector<CallThread*> callThreads_;
    // One per call thread, same index; made at the first delivery.
    std::vector<std::shared_ptr<DeliveryQueue>> queues_;
    std::vector<RetiredQueue> retired_;
    bool closed_ = false;  // the destructor has drained the queues
    BoolNameValueElement synchronousEvents_;
};

#endif
