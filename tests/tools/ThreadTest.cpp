#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "support/Watchdog.h"
#include "tools/CallThread.h"
#include "tools/Mutex.h"
#include "tools/Runner.h"
#include "tools/Thread.h"
#include "tools/TimeUtility.h"
#include "tools/ZembLock.h"

namespace {

// Records when each run began and ended; runs may not overlap.
class SlowRunner : public Runner {
public:
    explicit SlowRunner(int milliseconds) : milliseconds_(milliseconds) {}
    void execute(void* argument) override {
        if (busy_.exchange(true)) overlapped_ = true;
        int64_t began = TimeUtility::getCurrentTime();
        TimeUtility::sleep(milliseconds_);
        ends_[runs_.load()] = TimeUtility::getCurrentTime();
        begins_[runs_.load()] = began;
        last_ = argument;
        busy_ = false;
        ++runs_;
    }
    std::atomic<int> runs_{0};
    std::atomic<bool> overlapped_{false};
    int64_t begins_[8] = {};
    int64_t ends_[8] = {};
    std::atomic<void*> last_{nullptr};

private:
    int milliseconds_;
    std::atomic<bool> busy_{false};
};

class ThrowingRunner : public Runner {
public:
    void execute(void*) override { throw std::runtime_error("body failed"); }
};

}  // namespace

TEST(CallThread, StartJoinsThePreviousRunBeforeTheNext) {
    SlowRunner runner(40);
    int first = 1, second = 2;
    {
        CallThread thread;
        ASSERT_EQ(thread.start(&runner, &first), 0);
        ASSERT_EQ(thread.start(&runner, &second), 0);
        // The second start returned only after the first body had finished
        // (on a loaded machine the second may have finished too).
        EXPECT_GE(runner.runs_.load(), 1);
    }
    EXPECT_EQ(runner.runs_.load(), 2);
    EXPECT_FALSE(runner.overlapped_.load());
    EXPECT_GE(runner.begins_[1], runner.ends_[0]);
    EXPECT_EQ(runner.last_.load(), &second);
}

TEST(CallThread, DestructorWaitsForTheBodyAndIdleOneReturnsAtOnce) {
    SlowRunner runner(30);
    {
        CallThread thread(&runner, nullptr);
        ASSERT_EQ(thread.start(), 0);
    }
    EXPECT_EQ(runner.runs_.load(), 1);

    int64_t before = TimeUtility::getCurrentTime();
    { CallThread idle; }
    EXPECT_LT(TimeUtility::getCurrentTime() - before, 100);
}

TEST(CallThread, StartWithoutTargetFailsAndAnEscapingExceptionIsContained) {
    CallThread empty;
    EXPECT_EQ(empty.start(), EINVAL);
    EXPECT_FALSE(empty.hasThread());

    ThrowingRunner thrower;
    CallThread thread(&thrower, nullptr);
    EXPECT_EQ(thread.start(), 0);
    thread.join();  // the process is still here
}

namespace {

void* pollUntilStopped(void* self) {
    auto* thread = static_cast<Thread*>(self);
    auto* passes = static_cast<std::atomic<int>*>(thread->getData("passes"));
    while (!thread->isStopRequested()) {
        ++*passes;
        TimeUtility::sleep(1);
    }
    return nullptr;
}

}  // namespace

TEST(Thread, RunsItsFunctionUntilStopped) {
    std::atomic<int> passes{0};
    Thread thread(&pollUntilStopped);
    thread.setData(&passes, "passes");
    ASSERT_EQ(thread.start(), 0);
    EXPECT_TRUE(thread.isRunning());
    while (passes.load() < 3) TimeUtility::sleep(1);
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isStopRequested());
    int after = passes.load();
    TimeUtility::sleep(10);
    EXPECT_EQ(passes.load(), after);

    // Started again after a stop.
    ASSERT_EQ(thread.start(), 0);
    while (passes.load() < after + 2) TimeUtility::sleep(1);
}

// Waits an hour between passes unless stopped; records how its waits ended.
void* sleepLong(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* ended = static_cast<std::atomic<int>*>(thread->getData("ended"));
    while (thread->sleepUnlessStopped(3600 * 1000)) {
    }
    ended->store(thread->isStopRequested() ? 1 : 2);
    return nullptr;
}

// A stop wakes a thread sleeping between passes: the stop returns (it would
// wait an hour otherwise) and the sleep answers that a stop came.
TEST(Thread, AStopWakesASleepingThread) {
    std::atomic<int> ended{0};
    Thread thread(&sleepLong);
    thread.setData(&ended, "ended");
    for (int run = 0; run < 3; ++run) {
        ended = 0;
        ASSERT_EQ(thread.start(), 0);
        thread.stop();
        EXPECT_EQ(ended.load(), 1);
    }
    EXPECT_TRUE(thread.sleepUnlessStopped(0));
}

// Counts the waits of an hour that ended early, until stopped.
void* countWakes(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* woken = static_cast<std::atomic<int>*>(thread->getData("woken"));
    while (thread->sleepUnlessStopped(3600 * 1000)) ++*woken;
    return nullptr;
}

// A wake cuts the sleep short, whether it comes during the sleep or just
// before it, and the thread goes on: it was not asked to stop.
TEST(Thread, AWakeCutsTheSleepShortWithoutAStop) {
    std::atomic<int> woken{0};
    Thread thread(&countWakes);
    thread.setData(&woken, "woken");
    ASSERT_EQ(thread.start(), 0);
    for (int wake = 1; wake <= 3; ++wake) {
        thread.wake();
        for (int waited = 0; woken.load() < wake && waited < 5000; ++waited) TimeUtility::sleep(1);
        EXPECT_EQ(woken.load(), wake);
    }
    EXPECT_TRUE(thread.isRunning());
    thread.stop();
    EXPECT_EQ(woken.load(), 3);
}

TEST(Thread, NamedDataAndFlags) {
    Thread thread;
    EXPECT_EQ(thread.getData("never set"), nullptr);
    EXPECT_EQ(thread.getData("mutex"), thread.getMutex());
    int value = 7;
    thread.setData(&value, "");
    EXPECT_EQ(thread.getData(""), nullptr);
    thread.setData("value", &value);
    EXPECT_EQ(thread.getData("value"), &value);

    thread.stop();  // never started: only clears the flags
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isStopRequested());
}

TEST(Thread, FailedStartIsNotRunning) {
    Thread thread;  // no function
    EXPECT_EQ(thread.start(), EINVAL);
    EXPECT_FALSE(thread.isRunning());
}

namespace {

// Stops its own thread (as the play thread does from within its end of
// stream report), then goes on to the end of its call.
void* stopsItselfThenEnds(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* state = static_cast<std::atomic<int>*>(thread->getData("state"));
    thread->stop();
    state->store(1);
    TimeUtility::sleep(30);
    state->store(2);
    return nullptr;
}

// Runs until stopped, then takes a while to end (as a play thread holding
// its last picture), and records that it ended.
void* endsSlowly(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* state = static_cast<std::atomic<int>*>(thread->getData("state"));
    while (thread->sleepUnlessStopped(3600 * 1000)) {
    }
    TimeUtility::sleep(10);
    state->store(2);
    return nullptr;
}

// Stops its own thread at once and ends a little later.
void* stopsItselfAtOnce(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* state = static_cast<std::atomic<int>*>(thread->getData("state"));
    thread->stop();
    TimeUtility::sleep(5);
    state->store(2);
    return nullptr;
}

// Starts the next run from within itself, up to the third, each earlier
// run ending later than the one it started.
void* startsTheNext(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* runs = static_cast<std::atomic<int>*>(thread->getData("runs"));
    auto* ended = static_cast<std::atomic<int>*>(thread->getData("ended"));
    const int run = ++*runs;
    if (run < 3) thread->start();
    TimeUtility::sleep(20 * (4 - run));
    ++*ended;
    return nullptr;
}

}  // namespace

// A run that stopped itself goes on to the end of its call, and a stop
// from elsewhere after it waits for that end. (It returned at once, the run
// having let itself go, and the owner could close what the run still used.)
TEST(Thread, AStopAfterTheRunStoppedItselfWaitsForItsEnd) {
    std::atomic<int> state{0};
    Thread thread(&stopsItselfThenEnds);
    thread.setData(&state, "state");
    for (int run = 0; run < 2; ++run) {
        state = 0;
        ASSERT_EQ(thread.start(), 0);
        while (state.load() == 0) TimeUtility::sleep(1);
        EXPECT_FALSE(thread.isRunning());
        thread.stop();
        EXPECT_EQ(state.load(), 2);
        EXPECT_FALSE(thread.hasThread());
    }
}

// Two threads stop the same thread at once, also while the run stops
// itself: each stop returns only once the run has ended, and neither waits
// for a run the other let go. (Both read the handle without a lock; one
// could wait for a run the other had let go.)
TEST(Thread, TwoStopsAtOnceBothWaitForTheEnd) {
    // A stop that does not wait its turn joins what the other joins: a hang.
    Watchdog watchdog("two stops of one thread at once", 60);
    for (const ThreadFunction function : {&endsSlowly, &stopsItselfAtOnce}) {
        SCOPED_TRACE(function == &endsSlowly ? "running" : "stopping itself");
        std::atomic<int> state{0};
        Thread thread(function);
        thread.setData(&state, "state");
        for (int run = 0; run < 20; ++run) {
            state = 0;
            ASSERT_EQ(thread.start(), 0);
            std::atomic<int> sawTheEnd{0};
            std::thread other([&] {
                thread.stop();
                if (state.load() == 2) ++sawTheEnd;
            });
            thread.stop();
            if (state.load() == 2) ++sawTheEnd;
            other.join();
            EXPECT_EQ(sawTheEnd.load(), 2) << "run " << run;
        }
    }
}

namespace {

// Runs until stopped, then takes 30 ms to end, so that a second stop and a
// start from elsewhere come while the first stop waits for that end.
void* endsAfterAWhile(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    while (thread->sleepUnlessStopped(3600 * 1000)) {
    }
    TimeUtility::sleep(30);
    return nullptr;
}

}  // namespace

// A second stop waits with the first for the run's end while a start from a
// third thread waits for the same end. Where the start goes first, the new
// run is left running: the second stop returns, as the run it was called
// for has ended, and the run goes on until a stop asks it to end. (The
// second stop took the new run for its own and waited for it without
// asking it to stop: for ever.)
TEST(Thread, AStopWaitingWithAnotherLeavesARunStartedMeanwhile) {
    Watchdog watchdog("a stop racing a start beside another stop", 60);
    Thread thread(&endsAfterAWhile);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(thread.start(), 0);
        std::thread first([&] { thread.stop(); });
        // The first stop has taken the run, which now takes its while.
        while (thread.hasThread()) TimeUtility::sleep(1);
        std::atomic<int> started{-1};
        std::thread second([&] { thread.stop(); });
        std::thread starter([&] { started = thread.start(); });
        second.join();
        starter.join();
        first.join();
        EXPECT_EQ(started.load(), 0);
        // The run started meanwhile ends at this stop's request.
        thread.stop();
        EXPECT_FALSE(thread.hasThread());
    }
}

// A run may start the next from within itself (as a play thread's report
// may start playback again): a stop then waits for every run, the earlier
// ones still in their last calls included.
TEST(Thread, ARunMayStartTheNextAndAStopWaitsForEveryRun) {
    std::atomic<int> runs{0};
    std::atomic<int> ended{0};
    Thread thread(&startsTheNext);
    thread.setData(&runs, "runs");
    thread.setData(&ended, "ended");
    ASSERT_EQ(thread.start(), 0);
    while (runs.load() < 3) TimeUtility::sleep(1);
    thread.stop();
    EXPECT_EQ(ended.load(), 3);
}

TEST(Mutex, TimedLockGivesUpOnAHeldMutexAndTakesAFreeOneAtOnce) {
    Mutex mutex;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        mutex.lock();
        held = true;
        while (!release.load()) TimeUtility::sleep(1);
        mutex.unlock();
    });
    while (!held.load()) TimeUtility::sleep(1);

    int64_t before = TimeUtility::getCurrentTime();
    EXPECT_EQ(mutex.timedLock(100), ETIMEDOUT);
    int64_t waited = TimeUtility::getCurrentTime() - before;
    EXPECT_GE(waited, 95);
    EXPECT_LT(waited, 1000);

    {
        // A scoped timed lock that gave up must not release the holder's lock.
        ZembLock timed(&mutex, 20);
        EXPECT_FALSE(timed.isLocked());
        EXPECT_EQ(timed.getResult(), ETIMEDOUT);
    }
    release = true;
    holder.join();

    before = TimeUtility::getCurrentTime();
    EXPECT_EQ(mutex.timedLock(100), 0);
    EXPECT_LT(TimeUtility::getCurrentTime() - before, 50);
    mutex.unlock();
}

TEST(ZembLock, HoldsTheMutexForItsScope) {
    Mutex mutex;
    {
        ZembLock lock(&mutex);
        EXPECT_TRUE(lock.isLocked());
        EXPECT_EQ(mutex.timedLock(0), ETIMEDOUT);
    }
    EXPECT_EQ(mutex.timedLock(0), 0);
    mutex.unlock();
}

TEST(TimeUtility, ClockAdvancesAndZeroSleepReturnsAtOnce) {
    int64_t before = TimeUtility::getCurrentTime();
    TimeUtility::sleep(0);
    TimeUtility::sleep(-5);
    EXPECT_LT(TimeUtility::getCurrentTime() - before, 50);
    TimeUtility::sleep(20);
    EXPECT_GE(TimeUtility::getCurrentTime() - before, 20);
}
