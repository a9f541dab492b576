#include "framework/EventSupport.h"

#include <exception>
#include <memory>
#include <utility>

#include "framework/EnumMessages.h"
#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"
#include "framework/ZembException.h"
#include "tools/CallThread.h"
#include "tools/TimeUtility.h"
#include "tools/ZembLock.h"

namespace {

const std::string separator = "\t-\t";

LoggerContextInterface* currentLogger() {
    EnvironmentInterface* environment = EnvironmentInterface::getInstance();
    return environment != nullptr ? environment->getLoggerContext() : nullptr;
}

// The payload may carry personal data (the sign-up form): only its length
// reaches the log.
std::string describe(const std::string& sender, const std::string& message, const std::string& payload,
                     const std::string& listener) {
    return sender + separator + message + separator + "payload of " + std::to_string(payload.size()) +
           " bytes" + separator + listener;
}

[[noreturn]] void throwMissingTable(const std::string& classType) {
    throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                             classType + " EventSupport::fireEvent enumMessages == NULL ");
}

}  // namespace

EventSupport::EventSupport() : synchronousEvents_("synchronousEvents", true) { addAttribute(&synchronousEvents_); }

EventSupport::~EventSupport() {
    drain();
    // Every run has ended or is ending now: the joins are short.
    for (CallThread* thread : callThreads_) delete thread;
    for (RetiredQueue& retired : retired_) delete retired.thread;
}

void EventSupport::drain() {
    // A delivery may still fire on this source, also for a listener whose
    // queue has just run empty: only all queues idle at one moment, seen
    // under the lock, means that nothing more will come from them.
    for (;;) {
        {
            ZembLock lock(&mutex_);
            bool idle = true;
            auto check = [&idle](const std::shared_ptr<DeliveryQueue>& queue) {
                if (!queue) return;
                if (queue->isRunningHere()) {
                    // A listener of this source deletes it: its own run
                    // cannot be waited for.
                    queue->detach();
                    return;
                }
                if (!queue->isIdle()) idle = false;
            };
            for (const auto& queue : queues_) check(queue);
            for (const RetiredQueue& retired : retired_) check(retired.queue);
            if (idle) {
                closed_ = true;
                return;
            }
        }
        TimeUtility::sleep(1);
    }
}

DeliveryQueue::~DeliveryQueue() { discardPending(); }

bool DeliveryQueue::push(std::unique_ptr<EventDelivery> delivery) {
    ZembLock lock(&mutex_);
    pending_.push_back(std::move(delivery));
    if (running_) return false;
    running_ = true;
    return true;
}

void DeliveryQueue::discardPending() {
    ZembLock lock(&mutex_);
    pending_.clear();
    running_ = false;
}

bool DeliveryQueue::isIdle() {
    ZembLock lock(&mutex_);
    return !running_ && pending_.empty();
}

bool DeliveryQueue::isRunningHere() {
    ZembLock lock(&mutex_);
    return running_ && hasRunner_ && pthread_equal(runner_, pthread_self()) != 0;
}

void DeliveryQueue::detach() {
    ZembLock lock(&mutex_);
    owner_ = nullptr;
}

void DeliveryQueue::execute(void* argument) {
    // Holds the queue for the whole run, even when its owner lets it go.
    std::unique_ptr<std::shared_ptr<DeliveryQueue>> keepAlive(static_cast<std::shared_ptr<DeliveryQueue>*>(argument));
    {
        ZembLock lock(&mutex_);
        runner_ = pthread_self();
        hasRunner_ = true;
    }
    size_t dropped = 0;
    for (;;) {
        std::unique_ptr<EventDelivery> delivery;
        EventSupport* owner = nullptr;
        {
            ZembLock lock(&mutex_);
            if (pending_.empty()) {
                // Cleared under the lock, so a delivery queued from now on
                // starts a new run.
                running_ = false;
                hasRunner_ = false;
                break;
            }
            delivery = std::move(pending_.front());
            pending_.pop_front();
            owner = owner_;
        }
        if (owner == nullptr) {
            ++dropped;
            continue;
        }
        owner->execute(delivery.release());  // takes ownership and contains every failure
    }
    if (dropped > 0) {
        if (LoggerContextInterface* logger = currentLogger()) {
            logger->log("EventSupport::execute dropped " + std::to_string(dropped) +
                        " deliveries: their event source was deleted by one of its listeners");
        }
    }
}

void EventSupport::fireEvent(Event event) {
    ZembLock lock(&mutex_);
    if (isSynchronousEvents() && !closed_) {
        // The length is read again at every step: a listener may register
        // another one, which then receives this event too.
        for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->propertyChange(event);
        return;
    }
    deliverAsynchronously(event);
}

void EventSupport::deliverAsynchronously(const Event& event) {
    if (closed_) {
        // The source is closed (its graph is ending) and none of its
        // deliveries runs any more: a thread from outside, or a delivery of
        // another source, fired on it too late.
        if (LoggerContextInterface* logger = currentLogger()) {
            logger->log("EventSupport::fireEvent " + getName() + " is being deleted; event " +
                        std::to_string(event.getId()) + " dropped");
        }
        return;
    }
    const size_t count = listeners_.size();
    std::string failures;
    for (size_t i = 0; i < count; ++i) {
        auto delivery = std::make_unique<EventDelivery>();
        delivery->event = event;
        delivery->listener = listeners_[i];
        delivery->senderName = getName();

        EnumMessages* table = enumMessages.load();
        if (table == nullptr) throwMissingTable(getClassType());
        if (LoggerContextInterface* logger = currentLogger()) {
            logger->log("EventSupport::fireEvent sending:" +
                        describe(delivery->senderName, table->getName(event.getId()), event.getPayload(),
                                 delivery->listener->getName()));
        }

        CallThread* thread = i < callThreads_.size() ? callThreads_[i] : nullptr;
        if (thread == nullptr) {
            throw ZembException("EventSupport::fireEvent is unable to fire an asynchronous event callThread is NULL");
        }
        const std::string listenerName = delivery->listener->getName();
        if (!queueFor(i)->push(std::move(delivery))) continue;  // the running pass takes it
        int result = startRun(thread, i);
        if (result != 0) {
            // Nothing else was pending: a queue with work always has a run.
            queueFor(i)->discardPending();
            failures += " " + listenerName + " (error " + std::to_string(result) + ")";
        }
    }
    if (!failures.empty()) {
        // The other listeners have their event; these did not get it.
        throw ExecutionException("EventSupport::fireEvent could not start the call thread for:" + failures);
    }
}

void EventSupport::execute(void* argument) {
    std::unique_ptr<EventDelivery> delivery(static_cast<EventDelivery*>(argument));
    const std::string sender = delivery->senderName;
    std::string listenerName;
    try {
        listenerName = delivery->listener->getName();
        EnumMessages* table = enumMessages.load();
        if (table == nullptr) throwMissingTable(getClassType());
        const std::string line = "EventSupport::execute catching:" +
                                 describe(sender, table->getName(delivery->event.getId()),
                                          delivery->event.getPayload(), listenerName);
        if (LoggerContextInterface* logger = currentLogger()) logger->log(line);
        delivery->listener->propertyChange(delivery->event);
    } catch (const ZembException& e) {
        // A delivery thread has no one to pass a failure to: log it and end.
        if (LoggerContextInterface* logger = currentLogger()) {
            logger->log("EventSupport::execute listener " + listenerName + " of " + sender +
                        " failed: " + e.getMessage());
        }
    } catch (const std::exception& e) {
        if (LoggerContextInterface* logger = currentLogger()) {
            logger->log("EventSupport::execute listener " + listenerName + " of " + sender + " failed: " + e.what());
        }
    } catch (...) {
        if (LoggerContextInterface* logger = currentLogger()) {
            logger->log("EventSupport::execute listener " + listenerName + " of " + sender +
                        " failed with an unknown exception");
        }
    }
}

void EventSupport::addListener(Listener* listener) { listeners_.push_back(listener); }

void EventSupport::addListener(Listener* listener, CallThread* callThread) {
    listeners_.push_back(listener);
    if (callThread == nullptr) return;
    callThreads_.push_back(callThread);
    setSynchronousEvents(false);
}

DeliveryQueue* EventSupport::queueFor(size_t index) {
    if (queues_.size() <= index) queues_.resize(index + 1);
    if (!queues_[index]) queues_[index] = std::make_shared<DeliveryQueue>(this);
    return queues_[index].get();
}

int EventSupport::startRun(CallThread* thread, size_t index) {
    auto* keepAlive = new std::shared_ptr<DeliveryQueue>(queues_[index]);
    // No run of this queue is active: the previous one has left its loop,
    // so the join inside start waits only for its thread to end.
    int result = thread->start(keepAlive->get(), keepAlive);
    if (result != 0) delete keepAlive;
    return result;
}

void EventSupport::removeListener(Listener* listener) {
    const bool asynchronous = !isSynchronousEvents();
    std::vector<CallThread*> removedThreads;
    {
        // Deliveries of other listeners may fire on this source meanwhile. A
        // synchronous source is not locked: its lock may be held by the very
        // delivery that calls this.
        ZembLock lock(asynchronous ? &mutex_ : nullptr);
        std::vector<Listener*> keptListeners;
        std::vector<CallThread*> keptThreads;
        std::vector<std::shared_ptr<DeliveryQueue>> keptQueues;
        auto queueAt = [this](size_t i) { return i < queues_.size() ? queues_[i] : nullptr; };
        for (size_t i = 0; i < listeners_.size(); ++i) {
            CallThread* thread = i < callThreads_.size() ? callThreads_[i] : nullptr;
            if (listeners_[i] == listener) {
                if (asynchronous && thread != nullptr) {
                    std::shared_ptr<DeliveryQueue> queue = queueAt(i);
                    if (queue && queue->isRunningHere()) {
                        // Its own delivery removes it: its run goes on, and
                        // the destructor waits for it.
                        retired_.push_back({thread, queue});
                    } else {
                        removedThreads.push_back(thread);
                    }
                }
                if (!asynchronous && i < callThreads_.size()) {
                    keptThreads.push_back(thread);
                    keptQueues.push_back(queueAt(i));
                }
                continue;
            }
            keptListeners.push_back(listeners_[i]);
            if (i < callThreads_.size()) {
                keptThreads.push_back(thread);
                keptQueues.push_back(queueAt(i));
            }
        }
        // Threads beyond the listener list stay as they are.
        for (size_t i = listeners_.size(); i < callThreads_.size(); ++i) {
            keptThreads.push_back(callThreads_[i]);
            keptQueues.push_back(queueAt(i));
        }
        listeners_.swap(keptListeners);
        callThreads_.swap(keptThreads);
        queues_.swap(keptQueues);
    }
    // Out of reach of fireEvent now; each thread finishes the listener's
    // queue before it is joined, without the lock, since those deliveries
    // may still fire on this source.
    for (CallThread* thread : removedThreads) delete thread;
}

namespace {

// "listener", or "listener" and a number ("listener2"): an XML element holds
// each attribute name once, so a source with several configured listeners
// numbers the links after the first.
bool isListenerLink(const std::string& linkName) {
    static const std::string link = "listener";
    if (linkName.compare(0, link.size(), link) != 0) return false;
    for (std::size_t i = link.size(); i < linkName.size(); ++i) {
        if (linkName[i] < '0' || linkName[i] > '9') return false;
    }
    return true;
}

}  // namespace

void EventSupport::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (!isListenerLink(linkName)) throw ZembException("EventSupport::addObjectPointer Unhandled object: " + linkName);
    if (object == nullptr) return;
    auto* listener = dynamic_cast<Listener*>(object);
    if (listener == nullptr) {
        throw ZembException("EventSupport::addObjectPointer Unhandled object: " + linkName + " is not a Listener");
    }
    addListener(listener);
}

void EventSupport::createCallThreads() {
    for (size_t i = 0; i < listeners_.size(); ++i) callThreads_.push_back(new CallThread());
}
