/*
 * Exercises delivery from an event source to its listeners in both modes: one after the other on
 * the firing thread, or through a queue and a call thread for each listener. Helper listeners
 * record, block on a gate, throw or call back into the source, and the tests steer them through
 * atomics. Asynchronous delivery needs a TestMessages table installed, because fireEvent refuses
 * to run without one. Later tests cover failed starts, removal and destruction with deliveries
 * still queued, and listeners that remove themselves or delete their source while being called.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "framework/Event.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "tools/CallThread.h"
#include "tools/TimeUtility.h"

namespace {

// Records what it receives, with the receiving thread; may dawdle, fail, or
// change its own copy of the event.
class RecordingListener : public Listener {
public:
    // The journal belongs to the test and is guarded only by this listener's own lock, so sharing
    // one between listeners relies on synchronous delivery on a single thread.
    explicit RecordingListener(const std::string& name, std::vector<std::string>* journal = nullptr)
        : journal_(journal) {
        setName(name);
    }
    void propertyChange(Event event) override {
        // The exchange returns true if another call is still inside this method. The flag
        // overlapped is never reset, so a single overlap at any time stays visible to the test.
        if (busy_.exchange(true)) overlapped = true;
        if (delay > 0) TimeUtility::sleep(delay);
        while (gate != nullptr && !gate->load()) TimeUtility::sleep(1);
        {
            std::lock_guard<std::mutex> guard(lock_);
            payloads_.push_back(event.getPayload());
            threads_.push_back(std::this_thread::get_id());
            if (journal_) journal_->push_back(getName() + ":" + event.getPayload());
        }
        event.set(99, "changed by " + getName());
        busy_ = false;
        // Counted after the payload is stored, so a test that has waited for n deliveries finds n
        // payloads. Counted before the throw, so a failing delivery is waited for like any other.
        ++received;
        if (fail) throw std::runtime_error("listener failed");
    }
    std::vector<std::string> payloads() {
        std::lock_guard<std::mutex> guard(lock_);
        return payloads_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_;
    }
    void waitFor(int count) {
        // Gives up silently after 5000 sleeps; a delivery that never comes shows up in the
        // expectations that follow instead of hanging the test.
        for (int i = 0; i < 5000 && received.load() < count; ++i) TimeUtility::sleep(1);
    }

    int delay = 0;
    std::atomic<bool>* gate = nullptr;  // waits until it opens
    bool fail = false;
    std::atomic<int> received{0};
    std::atomic<bool> overlapped{false};

private:
    std::vector<std::string>* journal_;
    std::mutex lock_;
    std::vector<std::string> payloads_;
    std::vector<std::thread::id> threads_;
    std::atomic<bool> busy_{false};
};

// Registers a further listener on the source while it is being delivered to.
class RegisteringListener : public Listener {
public:
    RegisteringListener(EventSupport* source, Listener* newcomer) : source_(source), newcomer_(newcomer) {}
    void propertyChange(Event) override {
        if (newcomer_ != nullptr) source_->addListener(newcomer_);
        // Cleared after the first delivery, so further events do not add the newcomer again.
        newcomer_ = nullptr;
    }

private:
    EventSupport* source_;
    Listener* newcomer_;
};

class FailingCallThread : public CallThread {
public:
    // Reports an error code without running anything, which is how a thread that cannot be started
    // looks to the source.
    int start(Runner*, void*) override { return EAGAIN; }
};

using V = std::vector<std::string>;

}  // namespace

TEST(Event, ValueSemantics) {
    Event event(7, "payload");
    Event copy = event;
    copy.set(8, "other");
    EXPECT_EQ(event.getId(), 7);
    EXPECT_EQ(event.getPayload(), "payload");
    EXPECT_EQ(copy.getId(), 8);
    Event empty;
    EXPECT_EQ(empty.getPayload(), "");
}

TEST(EventSupport, SynchronousDeliveryInOrderOnTheFiringThread) {
    std::vector<std::string> journal;
    RecordingListener a("a", &journal), b("b", &journal);
    EventSupport source;
    EXPECT_TRUE(source.isSynchronousEvents());
    source.fireEvent(Event(1, "nobody listens"));

    source.addListener(&a);
    source.addListener(&b);
    source.addListener(&a);  // twice: receives twice
    source.fireEvent(Event(1, "x"));
    source.fireEvent(Event(2, "y"));
    // Each event goes through the whole list, a, b, a, before fireEvent returns, so x is finished
    // everywhere before y begins. The double entry for a is kept and served at both of its
    // positions.
    EXPECT_EQ(journal, (V{"a:x", "b:x", "a:x", "a:y", "b:y", "a:y"}));
    // Each listener changed its own copy; nobody else saw that.
    EXPECT_EQ(b.payloads(), (V{"x", "y"}));
    EXPECT_EQ(a.threads()[0], std::this_thread::get_id());
}

TEST(EventSupport, ListenerRegisteredDuringDeliveryGetsTheSameEvent) {
    RecordingListener late("late");
    EventSupport source;
    RegisteringListener registrar(&source, &late);
    source.addListener(&registrar);
    source.fireEvent(Event(1, "first"));
    // The newcomer was appended while fireEvent was calling the registrar. It still received the
    // event, so the delivery must look at the growing list and not at a snapshot, and addListener
    // must not block when called from inside a delivery.
    EXPECT_EQ(late.payloads(), V{"first"});
}

TEST(EventSupport, SynchronousFailureStopsTheDeliveryAndReleasesTheLock) {
    SharedRecordingEnvironment environment;
    RecordingListener failing("failing"), after("after");
    failing.fail = true;
    EventSupport source;
    source.addListener(&failing);
    source.addListener(&after);
    // In synchronous mode the listener's own exception travels through fireEvent to the caller,
    // and the listeners behind it are skipped.
    EXPECT_THROW(source.fireEvent(Event(1, "x")), std::runtime_error);
    EXPECT_EQ(after.received.load(), 0);
    failing.fail = false;
    source.fireEvent(Event(1, "y"));  // the lock was released on the way out
    EXPECT_EQ(after.payloads(), V{"y"});
}

TEST(EventSupport, AsynchronousDeliveryIsSerialisedPerListener) {
    SharedRecordingEnvironment environment;
    TestMessages messages;
    RecordingListener slow("slow"), quick("quick");
    std::atomic<bool> gate{false};
    // The closed gate holds the first delivery inside slow, so everything fired before it opens
    // has to wait in that listener's queue while quick carries on.
    slow.gate = &gate;
    slow.delay = 5;
    EventSupport source;
    source.setName("source");
    source.addListener(&slow, new CallThread());
    source.addListener(&quick, new CallThread());
    // No attribute was set here: adding a listener together with a call thread switched the source
    // to asynchronous delivery.
    EXPECT_FALSE(source.isSynchronousEvents());

    source.fireEvent(Event(1, "one"));
    quick.waitFor(1);
    EXPECT_EQ(slow.received.load(), 0);  // fireEvent did not wait for the busy listener
    source.fireEvent(Event(2, "two"));  // queued behind the first; fireEvent does not wait
    EXPECT_EQ(slow.received.load(), 0);
    gate = true;
    source.fireEvent(Event(1, "three"));
    slow.waitFor(3);
    quick.waitFor(3);

    EXPECT_EQ(slow.payloads(), (V{"one", "two", "three"}));
    EXPECT_EQ(quick.payloads(), (V{"one", "two", "three"}));
    // Three events were pending or running for one listener, and still no two calls were inside it
    // at the same time.
    EXPECT_FALSE(slow.overlapped.load());
    for (std::thread::id id : slow.threads()) EXPECT_NE(id, std::this_thread::get_id());
}

namespace {

// Waits (bounded) until its partner has started, which only concurrent
// deliveries allow.
class RendezvousListener : public Listener {
public:
    void propertyChange(Event) override {
        arrived = true;
        // If deliveries ran one after the other, the first listener would use up its 2000 sleeps
        // alone and record false, so the test fails instead of hanging.
        for (int i = 0; i < 2000 && !partner->arrived.load(); ++i) TimeUtility::sleep(1);
        metPartner = partner->arrived.load();
    }
    RendezvousListener* partner = nullptr;
    std::atomic<bool> arrived{false};
    std::atomic<bool> metPartner{false};
};

}  // namespace

TEST(EventSupport, AsynchronousDeliveriesToDifferentListenersRunTogether) {
    TestMessages messages;
    RendezvousListener a, b;
    a.partner = &b;
    b.partner = &a;
    {
        // The listeners are declared outside this block so that they outlive the source, whose
        // destructor still has deliveries running on them.
        EventSupport source;
        source.addListener(&a, new CallThread());
        source.addListener(&b, new CallThread());
        source.fireEvent(Event(1, ""));
    }  // the destructor waits for both deliveries
    EXPECT_TRUE(a.metPartner.load());
    EXPECT_TRUE(b.metPartner.load());
}

TEST(EventSupport, ConfiguredAsynchronousSourceLogsNamesAndLengthsNotPayloads) {
    SharedRecordingEnvironment environment;
    TestMessages messages;
    RecordingListener first("first"), second("second");
    EventSupport source;
    source.setName("commands");
    ASSERT_GE(source.getAttributes().size(), 2u);
    // The second attribute holds the synchronous switch. It is set from text before the listeners
    // are linked, and the size check above keeps the index valid.
    configure(*source.getAttributes()[1], "false");
    EXPECT_FALSE(source.isSynchronousEvents());
    source.addObjectPointer("listener", &first);
    source.addObjectPointer("listener", &second);
    // Linking by name supplies no call threads; init creates one for each of the two listeners,
    // and without them an asynchronous fireEvent would throw.
    source.init();
    EXPECT_EQ(source.getCallThreadCount(), 2u);

    // Id 2 is PONG in TestMessages and the payload has 18 characters, which gives the fields
    // expected in the lines below. One event to two listeners makes two sending and two catching
    // lines.
    source.fireEvent(Event(2, "secret@example.com"));
    first.waitFor(1);
    second.waitFor(1);
    // The catching lines are written just before the listeners are called.
    EXPECT_EQ(environment.logger.countStartingWith("EventSupport::fireEvent sending:"), 2u);
    EXPECT_EQ(environment.logger.countStartingWith("EventSupport::execute catching:"), 2u);
    const V lines = environment.logger.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "EventSupport::fireEvent sending:commands\t-\tPONG\t-\tpayload of 18 bytes\t-\tfirst"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "EventSupport::execute catching:commands\t-\tPONG\t-\tpayload of 18 bytes\t-\tsecond"),
              lines.end());
    for (const std::string& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST(EventSupport, AsynchronousFailuresAreContainedAndReported) {
    SharedRecordingEnvironment environment;
    RecordingListener failing("failing"), other("other");
    failing.fail = true;
    EventSupport source;
    source.addListener(&failing, new CallThread());

    // No message table: refused before anything is delivered.
    ASSERT_EQ(enumMessages.load(), nullptr);
    try {
        source.fireEvent(Event(1, "x"));
        FAIL();
    } catch (const ExecutionException& e) {
        EXPECT_EQ(e.getId(), ExecutionException::nullPointerError);
        EXPECT_EQ(e.getMessage(), " EventSupport::fireEvent enumMessages == NULL ");
    }

    TestMessages messages;
    // A listener that throws on its call thread does not end the process.
    source.fireEvent(Event(1, "x"));
    source.fireEvent(Event(1, "y"));
    failing.waitFor(2);
    // The list is now failing, other, last. The start error for other is held back until the loop
    // has gone through the list, and only then thrown, so last is still served.
    source.addListener(&other, new FailingCallThread());
    RecordingListener last("last");
    source.addListener(&last, new CallThread());
    try {
        source.fireEvent(Event(1, "z"));
        FAIL();
    } catch (const ExecutionException& e) {
        EXPECT_NE(e.getMessage().find("could not start the call thread for: other (error"), std::string::npos);
    }
    last.waitFor(1);
    EXPECT_EQ(last.payloads(), V{"z"});  // the listeners after it still got the event
    const std::string failureLine = "EventSupport::execute listener failing of ";
    // The log line is written after the listener has thrown, and so after its counter rose;
    // waiting on the counter alone could read the log too early. The three lines belong to the
    // second x, to y and to z, as the first x was never delivered.
    for (int i = 0; i < 5000 && environment.logger.countStartingWith(failureLine) < 3; ++i) TimeUtility::sleep(1);
    EXPECT_EQ(environment.logger.countStartingWith(failureLine), 3u);
}

TEST(EventSupport, MissingCallThreadStopsTheDelivery) {
    TestMessages messages;
    RecordingListener first("first"), second("second");
    EventSupport source;
    source.addListener(&first, new CallThread());
    source.addListener(&second);  // no thread of its own
    try {
        source.fireEvent(Event(1, "x"));
        FAIL();
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "EventSupport::fireEvent is unable to fire an asynchronous event callThread is NULL");
    }
    // The missing thread is noticed only when the loop reaches second, so first already has its
    // event and the exception does not take it back.
    first.waitFor(1);
    EXPECT_EQ(first.payloads(), V{"x"});
}

TEST(EventSupport, RemovingListenersAndLinks) {
    RecordingListener a("a"), b("b"), stranger("stranger");
    EventSupport source;
    source.addListener(&a);
    source.addListener(&b);
    source.addListener(&a);
    // Threads are created per list entry and not per distinct listener: a, b, a gives three.
    source.init();
    // Removing a listener that was never added changes nothing and does not throw.
    source.removeListener(&stranger);
    EXPECT_EQ(source.getListeners().size(), 3u);
    EXPECT_EQ(source.getCallThreadCount(), 3u);

    source.removeListener(&a);  // synchronous: the threads stay
    // One call removes both entries for a.
    EXPECT_EQ(source.getListeners(), std::vector<Listener*>{&b});
    EXPECT_EQ(source.getCallThreadCount(), 3u);

    EventSupport asynchronous;
    asynchronous.addListener(&a, new CallThread());
    asynchronous.addListener(&b, new CallThread());
    asynchronous.removeListener(&a);
    EXPECT_EQ(asynchronous.getListeners(), std::vector<Listener*>{&b});
    // In asynchronous mode the call thread leaves together with its listener, which keeps the two
    // lists matched.
    EXPECT_EQ(asynchronous.getCallThreadCount(), 1u);

    try {
        source.addObjectPointer("listeners", &a);
        FAIL();
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "EventSupport::addObjectPointer Unhandled object: listeners");
    }
    EventSupport notAListener;
    // The link name is valid here, but the object is not a Listener, so the type check must refuse
    // it.
    EXPECT_THROW(source.addObjectPointer("listener", &notAListener), ZembException);
}

namespace {

// Fires a follow-up on a source while a delivery of that (or another) source
// is still running on its call thread.
class EchoListener : public Listener {
public:
    void propertyChange(Event event) override {
        payloads.push_back(event.getPayload());
        // The id counts the hops and ends the chain. With lastId 2, an event with id 1 is echoed
        // once as id 2, and id 2 is only recorded.
        if (event.getId() < lastId && target != nullptr) {
            target->fireEvent(Event(event.getId() + 1, event.getPayload() + "-echo"));
        }
        ++received;
    }
    EventSupport* target = nullptr;
    int lastId = 2;
    std::vector<std::string> payloads;  // written on this listener's call thread only
    std::atomic<int> received{0};
};

}  // namespace

TEST(EventSupport, AsynchronousListenerMayFireBackWithoutDeadlock) {
    TestMessages messages;
    EchoListener self, left, right;
    EventSupport loop;
    loop.addListener(&self, new CallThread());
    self.target = &loop;  // fires on the source that is delivering to it

    EventSupport toRight, toLeft;  // a chain that comes back to where it started
    toRight.addListener(&right, new CallThread());
    toLeft.addListener(&left, new CallThread());
    right.target = &toLeft;
    left.target = &toRight;
    // Each round sends id 1 to right, id 2 to left and id 3 back to right, where it stops. That is
    // two deliveries to right and one to left, or 40 and 20 after 20 rounds; self gets ids 1 and
    // 2, also 40.
    left.lastId = right.lastId = 3;

    for (int i = 0; i < 20; ++i) {
        loop.fireEvent(Event(1, std::to_string(i)));
        toRight.fireEvent(Event(1, std::to_string(i)));
    }
    for (int i = 0; i < 5000 && (self.received < 40 || right.received < 40 || left.received < 20); ++i) {
        TimeUtility::sleep(1);
    }
    EXPECT_EQ(self.received.load(), 40);
    EXPECT_EQ(right.received.load(), 40);
    EXPECT_EQ(left.received.load(), 20);
    loop.removeListener(&self);
}

namespace {

// Passes every event it receives on to another source once, as a model
// answers a request.
class ForwardingListener : public Listener {
public:
    void propertyChange(Event event) override {
        while (gate != nullptr && !gate->load()) TimeUtility::sleep(1);
        // Only id 1 is passed on, and as id 2, so an answer arriving back at this listener does
        // not start another round.
        if (target != nullptr && event.getId() == 1) target->fireEvent(Event(2, event.getPayload()));
        ++received;
    }
    EventSupport* target = nullptr;
    std::atomic<bool>* gate = nullptr;
    std::atomic<int> received{0};
};

// Fails to start its thread while told to.
class FlakyCallThread : public CallThread {
public:
    explicit FlakyCallThread(std::atomic<bool>* failing) : failing_(failing) {}
    int start(Runner* target, void* argument) override {
        // The flag is read at each start, so a test can make one start fail and let the next one
        // through on the same thread object.
        return failing_->load() ? EAGAIN : CallThread::start(target, argument);
    }

private:
    std::atomic<bool>* failing_;
};

}  // namespace

TEST(EventSupport, DestructorRunsEveryQueuedDeliveryIncludingThoseFiredMeanwhile) {
    TestMessages messages;
    ForwardingListener held;
    RecordingListener other("other");
    std::atomic<bool> gate{false};
    held.gate = &gate;
    std::thread opener;
    {
        EventSupport source;
        // The other listener comes first, so its thread is the first the
        // destructor would let go.
        source.addListener(&other, new CallThread());
        source.addListener(&held, new CallThread());
        held.target = &source;  // each request comes back to both listeners as an answer
        for (int i = 0; i < 5; ++i) source.fireEvent(Event(1, std::to_string(i)));
        // With the gate closed, held has answered nothing yet, so exactly the five requests can
        // have arrived here.
        other.waitFor(5);
        // The other listener's queue is empty now; the held one's answers
        // reach it while the destructor already waits.
        opener = std::thread([&gate] {
            // The pause gives the main thread time to leave the block and enter the destructor
            // before the first answer is fired.
            TimeUtility::sleep(20);
            gate = true;
        });
    }
    opener.join();
    EXPECT_EQ(held.received.load(), 10);  // five requests and their five answers
    // The second run of 0 to 4 consists of the answers. They were queued for a listener that was
    // already idle, so the destructor may not let its thread go while another delivery can still
    // fire.
    EXPECT_EQ(other.payloads(), (V{"0", "1", "2", "3", "4", "0", "1", "2", "3", "4"}));
}

TEST(EventSupport, RemovedListenerGetsWhatWasQueuedForItFirst) {
    TestMessages messages;
    RecordingListener removed("removed"), kept("kept");
    std::atomic<bool> gate{false};
    removed.gate = &gate;
    EventSupport source;
    source.addListener(&removed, new CallThread());
    source.addListener(&kept, new CallThread());
    for (int i = 0; i < 3; ++i) source.fireEvent(Event(1, std::to_string(i)));
    std::thread opener([&gate] {
        TimeUtility::sleep(20);
        gate = true;
    });
    // Called while the gate is still closed, so the second thread is needed to open it; otherwise
    // this call would wait for good.
    source.removeListener(&removed);  // returns once its queue has run
    opener.join();
    EXPECT_EQ(removed.payloads(), (V{"0", "1", "2"}));
    source.fireEvent(Event(1, "after"));
    kept.waitFor(4);
    // The later event reaches only the remaining listener, so kept ends with four payloads and
    // removed stays at three.
    EXPECT_EQ(kept.payloads(), (V{"0", "1", "2", "after"}));
    EXPECT_EQ(removed.received.load(), 3);
}

namespace {

// Removes itself, or deletes its source, from its own delivery.
class LeavingListener : public Listener {
public:
    void propertyChange(Event event) override {
        while (!go.load()) TimeUtility::sleep(1);
        // This runs on the listener's own call thread, so removeListener cannot wait here for the
        // queue to finish: it would be waiting for the very call it is in.
        if (event.getPayload() == "leave") source->removeListener(this);
        if (event.getPayload() == "delete") {
            // The listener ends the life of the source here, so the source must have been created
            // with new and the test may not touch it afterwards. The pointer is cleared because
            // this method goes on running.
            delete source;
            source = nullptr;
        }
        if (delay > 0) TimeUtility::sleep(delay);
        std::lock_guard<std::mutex> guard(lock);
        payloads.push_back(event.getPayload());
        ++handled;
    }
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> guard(lock);
        return payloads;
    }
    EventSupport* source = nullptr;
    int delay = 0;
    std::atomic<bool> go{true};  // false: waits until the test has queued more
    std::atomic<int> handled{0};
    std::mutex lock;
    std::vector<std::string> payloads;
};

}  // namespace

TEST(EventSupport, AListenerMayRemoveItselfOrDeleteItsSourceWhileBeingCalled) {
    SharedRecordingEnvironment environment;
    TestMessages messages;
    LeavingListener leaving;
    leaving.delay = 10;
    // Holds the first delivery until both events are queued, so that the removal happens with one
    // delivery still behind it.
    leaving.go = false;
    {
        EventSupport source;
        leaving.source = &source;
        source.addListener(&leaving, new CallThread());
        source.fireEvent(Event(1, "leave"));
        source.fireEvent(Event(1, "queued behind"));
        leaving.go = true;
        for (int i = 0; i < 5000 && leaving.handled.load() == 0; ++i) TimeUtility::sleep(1);
        EXPECT_TRUE(source.getListeners().empty());
        EXPECT_EQ(source.getCallThreadCount(), 0u);
    }  // waits for the removed listener's queue
    // Removal from inside a call does not discard the queue: the second event still arrives, and
    // the end of the block waits for it although the list was already empty.
    EXPECT_EQ(leaving.received(), (V{"leave", "queued behind"}));

    LeavingListener deleting;
    deleting.go = false;
    auto* doomed = new EventSupport();
    deleting.source = doomed;
    doomed->addListener(&deleting, new CallThread());
    doomed->fireEvent(Event(1, "delete"));
    doomed->fireEvent(Event(1, "dropped"));
    deleting.go = true;
    const std::string droppedLine = "EventSupport::execute dropped 1 deliveries";
    for (int i = 0; i < 5000 && environment.logger.countStartingWith(droppedLine) == 0; ++i) TimeUtility::sleep(1);
    // Deleting the source behaves differently from removal: the one event queued behind the
    // deleting call is discarded and counted in the log. That line is also the sign that the call
    // thread is done with the queue.
    EXPECT_EQ(environment.logger.countStartingWith(droppedLine), 1u);
    EXPECT_EQ(deleting.received(), V{"delete"});
}

TEST(EventSupport, AFailedStartDropsThatDeliveryAndTheNextEventStartsAfresh) {
    TestMessages messages;
    RecordingListener flaky("flaky"), steady("steady");
    std::atomic<bool> failing{false};
    EventSupport source;
    auto* flakyThread = new FlakyCallThread(&failing);
    source.addListener(&flaky, flakyThread);
    source.addListener(&steady, new CallThread());
    source.fireEvent(Event(1, "one"));
    flakyThread->join();  // the run has ended, so the next event needs a new one
    failing = true;
    try {
        source.fireEvent(Event(1, "two"));
        FAIL();
    } catch (const ExecutionException& e) {
        EXPECT_NE(e.getMessage().find("could not start the call thread for: flaky (error"), std::string::npos);
    }
    failing = false;
    source.fireEvent(Event(1, "three"));
    flaky.waitFor(2);
    steady.waitFor(3);
    // The event whose start failed is lost for flaky and not sent later with the next one, while
    // steady, further down the list, receives all three.
    EXPECT_EQ(flaky.payloads(), (V{"one", "three"}));
    EXPECT_EQ(steady.payloads(), (V{"one", "two", "three"}));
}
