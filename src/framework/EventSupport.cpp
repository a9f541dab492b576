#include "framework/EventSupport.h"

#include <exception>
#include <memory>
#include <utility>

#include "framework/EnumMessages.h"
#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"
#include "framework/ZembException.h"
#include "tools/CallThread.h"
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
    // Each thread finishes its queue before it is joined; the queues go after.
    for (CallThread* thread : callThreads_) delete thread;
    queues_.clear();
}

DeliveryQueue::~DeliveryQueue() { discardPending(); }

bool DeliveryQueue::push(std::unique_ptr<EventDelivery> delivery) {
    ZembLock lock(&mutex_);
    pending_.push_back(delivery.release());
    if (running_) return false;
    running_ = true;
    return true;
}

void DeliveryQueue::discardPending() {
    ZembLock lock(&mutex_);
    for (EventDelivery* delivery : pending_) delete delivery;
    pending_.clear();
    running_ = false;
}

void DeliveryQueue::execute(void*) {
    for (;;) {
        EventDelivery* delivery = nullptr;
        {
            ZembLock lock(&mutex_);
            if (pending_.empty()) {
                // Cleared under the lock, so a delivery queued now starts a new run.
                running_ = false;
                return;
            }
            delivery = pending_.front();
            pending_.pop_front();
        }
        owner_->execute(delivery);  // takes ownership and contains every failure
    }
}

void EventSupport::fireEvent(Event event) {
    ZembLock lock(&mutex_);
    if (isSynchronousEvents()) {
        // The length is read again at every step: a listener may register
        // another one, which then receives this event too.
        for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->propertyChange(event);
        return;
    }
    deliverAsynchronously(event);
}

void EventSupport::deliverAsynchronously(const Event& event) {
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
        DeliveryQueue* queue = queueFor(i);
        if (!queue->push(std::move(delivery))) continue;  // the running pass takes it
        // No pass is running: the previous one has returned, so the join
        // inside start is immediate.
        int result = thread->start(queue, nullptr);
        if (result != 0) {
            queue->discardPending();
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
    if (!queues_[index]) queues_[index] = std::make_unique<DeliveryQueue>(this);
    return queues_[index].get();
}

void EventSupport::removeListener(Listener* listener) {
    const bool asynchronous = !isSynchronousEvents();
    std::vector<Listener*> keptListeners;
    std::vector<CallThread*> keptThreads;
    std::vector<std::unique_ptr<DeliveryQueue>> keptQueues;
    std::vector<CallThread*> removedThreads;
    std::vector<std::unique_ptr<DeliveryQueue>> removedQueues;
    auto takeQueue = [this](size_t i) {
        return i < queues_.size() ? std::move(queues_[i]) : std::unique_ptr<DeliveryQueue>();
    };
    for (size_t i = 0; i < listeners_.size(); ++i) {
        CallThread* thread = i < callThreads_.size() ? callThreads_[i] : nullptr;
        if (listeners_[i] == listener) {
            if (asynchronous && thread != nullptr) {
                removedThreads.push_back(thread);
                removedQueues.push_back(takeQueue(i));
            }
            if (!asynchronous && i < callThreads_.size()) {
                keptThreads.push_back(thread);
                keptQueues.push_back(takeQueue(i));
            }
            continue;
        }
        keptListeners.push_back(listeners_[i]);
        if (i < callThreads_.size()) {
            keptThreads.push_back(thread);
            keptQueues.push_back(takeQueue(i));
        }
    }
    // Threads beyond the listener list stay as they are.
    for (size_t i = listeners_.size(); i < callThreads_.size(); ++i) {
        keptThreads.push_back(callThreads_[i]);
        keptQueues.push_back(takeQueue(i));
    }
    listeners_.swap(keptListeners);
    callThreads_.swap(keptThreads);
    queues_.swap(keptQueues);
    // A removed listener's thread would otherwise be lost; it finishes the
    // listener's queue as it goes, then its queue goes.
    for (CallThread* thread : removedThreads) delete thread;
    removedQueues.clear();
}

void EventSupport::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "listener") throw ZembException("EventSupport::addObjectPointer Unhandled object: " + linkName);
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
