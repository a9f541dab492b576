#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/Watchdog.h"
#include "tools/Thread.h"
#include "tools/ThreadLoopRunner.h"
#include "tools/TimeUtility.h"
#include "tools/Timer.h"

namespace {

class RecordingTimer : public Timer {
public:
    explicit RecordingTimer(int interval) : Timer(interval) {}
    ~RecordingTimer() override { stop(); }
    void tick() override {
        std::lock_guard<std::mutex> guard(lock_);
        ticks_.push_back(TimeUtility::getCurrentTime());
    }
    std::vector<int64_t> ticks() {
        std::lock_guard<std::mutex> guard(lock_);
        return ticks_;
    }

private:
    std::mutex lock_;
    std::vector<int64_t> ticks_;
};

}  // namespace

TEST(Timer, TicksOnTimeAndStopsPromptly) {
    RecordingTimer timer(50);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getInterval(), 50);
    int64_t started = TimeUtility::getCurrentTime();
    ASSERT_EQ(timer.start(), 0);
    EXPECT_TRUE(timer.isRunning());
    while (timer.ticks().size() < 5) TimeUtility::sleep(5);
    int64_t stopAsked = TimeUtility::getCurrentTime();
    timer.stop();
    EXPECT_LT(TimeUtility::getCurrentTime() - stopAsked, 100);
    EXPECT_FALSE(timer.isRunning());

    // Each tick comes at least an interval after the previous one's time,
    // so the i-th is never sooner than (i + 1) intervals after the start.
    std::vector<int64_t> ticks = timer.ticks();
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - started, 50 * static_cast<int64_t>(i + 1)) << i;
    // A tick comes at the first 5 ms poll after its time; allow for a busy
    // machine, but not for a lost interval.
    double average = static_cast<double>(ticks.back() - ticks.front()) / static_cast<double>(ticks.size() - 1);
    EXPECT_LT(average, 90.0);

    size_t count = ticks.size();
    TimeUtility::sleep(70);
    EXPECT_EQ(timer.ticks().size(), count);
}

TEST(Timer, IntervalZeroTicksWithoutWaitingAndNamedDataIgnoresNull) {
    RecordingTimer timer(0);
    int value = 1;
    timer.setData(nullptr, "value");
    EXPECT_EQ(timer.getData("value"), nullptr);
    timer.setData(&value, "value");
    EXPECT_EQ(timer.getData("value"), &value);

    int64_t started = TimeUtility::getCurrentTime();
    ASSERT_EQ(timer.start(), 0);
    while (timer.ticks().size() < 100 && TimeUtility::getCurrentTime() - started < 5000) TimeUtility::sleep(1);
    timer.stop();
    // With a 5 ms sleep between ticks a hundred would take half a second.
    std::vector<int64_t> ticks = timer.ticks();
    ASSERT_GE(ticks.size(), 100u);
    EXPECT_LT(ticks[99] - started, 250);
}

namespace {

// A clock that moves only when the timer sleeps: each sleep jumps it by
// what was asked plus a set lateness, so the ticks' times are exact. Past
// `end` (or asked to wait for work) it really sleeps, until woken or
// stopped, so a test can look at a timer that stands still.
class HandClock : public Timer::Clock {
public:
    HandClock(int64_t lateness, int64_t end) : lateness_(lateness), end_(end) {}
    int64_t now() override { return time_.load(); }
    void sleep(Thread& thread, int64_t milliseconds) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            sleeps_.push_back(milliseconds);
        }
        if (milliseconds < 0 || time_.load() >= end_) {
            standing_.store(true);
            thread.sleepUnlessStopped(3600 * 1000);
            standing_.store(false);
            return;
        }
        time_ += milliseconds + lateness_;
    }
    void advance(int64_t milliseconds) { time_ += milliseconds; }
    bool isPastEnd() const { return time_.load() >= end_; }
    bool isStanding() const { return standing_.load(); }
    std::vector<int64_t> sleeps() {
        std::lock_guard<std::mutex> guard(lock_);
        return sleeps_;
    }

private:
    std::atomic<int64_t> time_{1000};
    std::atomic<bool> standing_{false};
    const int64_t lateness_;
    const int64_t end_;
    std::mutex lock_;
    std::vector<int64_t> sleeps_;
};

class HandTimer : public Timer {
public:
    HandTimer(int interval, HandClock& clock, int64_t tickCost = 0)
        : Timer(interval, clock), clock_(clock), tickCost_(tickCost) {}
    ~HandTimer() override { stop(); }
    void tick() override {
        std::lock_guard<std::mutex> guard(lock_);
        ticks_.push_back(clock_.now());
        // Past the end the ticks cost nothing, so the timer comes to sleep.
        if (!clock_.isPastEnd()) clock_.advance(tickCost_);
    }
    bool hasWork() override { return work_.load(); }
    void setWork(bool work) {
        work_.store(work);
        if (work) wake();
    }
    std::vector<int64_t> ticks() {
        std::lock_guard<std::mutex> guard(lock_);
        return ticks_;
    }

private:
    HandClock& clock_;
    const int64_t tickCost_;
    std::atomic<bool> work_{true};
    std::mutex lock_;
    std::vector<int64_t> ticks_;
};

void waitUntilStanding(HandClock& clock) {
    while (!clock.isStanding()) TimeUtility::sleep(1);
}

}  // namespace

// The timer sleeps once per tick, for just what is left of the interval:
// no tick comes early, and one woken late is late by that much only.
TEST(Timer, SleepsUntilEachTickIsDue) {
    struct Case {
        int64_t lateness;
        int64_t tickCost;
        std::vector<int64_t> gaps;  // between the first ticks
        std::vector<int64_t> sleeps;
    };
    const std::vector<Case> cases = {
        {0, 0, {50, 50, 50}, {50, 50, 50, 50}},
        // Woken 3 ms late: each tick 3 ms late, none lost or early.
        {3, 0, {53, 53, 53}, {50, 50, 50, 50}},
        // A tick of 20 ms counts towards the next interval.
        {0, 20, {50, 50, 50}, {50, 30, 30, 30}},
        // A tick longer than the interval is followed at once by the next.
        {0, 70, {70, 70, 70}, {50}},
    };
    for (const Case& c : cases) {
        HandClock clock(c.lateness, 1400);
        HandTimer timer(50, clock, c.tickCost);
        ASSERT_EQ(timer.start(), 0);
        waitUntilStanding(clock);
        timer.stop();
        const std::vector<int64_t> ticks = timer.ticks();
        ASSERT_GT(ticks.size(), c.gaps.size()) << c.lateness << " " << c.tickCost;
        EXPECT_EQ(ticks[0], 1050 + c.lateness) << c.lateness << " " << c.tickCost;
        for (size_t i = 0; i < c.gaps.size(); ++i) {
            EXPECT_EQ(ticks[i + 1] - ticks[i], c.gaps[i]) << c.lateness << " " << c.tickCost << " " << i;
        }
        const std::vector<int64_t> sleeps = clock.sleeps();
        ASSERT_GE(sleeps.size(), c.sleeps.size());
        for (size_t i = 0; i < c.sleeps.size(); ++i) {
            EXPECT_EQ(sleeps[i], c.sleeps[i]) << c.lateness << " " << c.tickCost << " " << i;
        }
    }
}

TEST(Timer, WithoutWorkSleepsUntilWokenAndStopsAtOnce) {
    HandClock clock(0, 1400);
    HandTimer timer(50, clock);
    timer.setWork(false);
    ASSERT_EQ(timer.start(), 0);
    waitUntilStanding(clock);
    EXPECT_TRUE(timer.ticks().empty());
    EXPECT_EQ(clock.sleeps(), std::vector<int64_t>{-1});

    // Work queued long after the last tick is due: it ticks at once, then
    // on its interval again.
    clock.advance(200);
    timer.setWork(true);
    while (timer.ticks().size() < 3) TimeUtility::sleep(1);
    const std::vector<int64_t> ticks = timer.ticks();
    EXPECT_EQ(ticks[0], 1200);
    EXPECT_EQ(ticks[1], 1250);
    EXPECT_EQ(ticks[2], 1300);

    // Asked to stop while it sleeps for work, it stops without waiting
    // for anything (the hand clock's sleep would last an hour).
    timer.setWork(false);
    waitUntilStanding(clock);
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
}

namespace {

// Its own finish listener, as an owner that hears of its loops' ends.
class CountingLoop : public ThreadLoopRunner, public ThreadLoopFinishListener {
public:
    explicit CountingLoop(bool repeat, bool fail = false) : fail_(fail) {
        setRepeat(repeat);
        setFinishListener(this);
    }
    ~CountingLoop() override { stop(); }
    void step() override {
        ++steps;
        if (fail_) throw std::runtime_error("step failed");
        if (isRepeat()) TimeUtility::sleep(1);
    }
    void loopFinished() override {
        TimeUtility::sleep(reportMilliseconds);
        ++finished;
        if (startsTheNext && start() != 0) ++refused;
    }
    std::atomic<int> steps{0};
    std::atomic<int> finished{0};
    // How long each report takes, and whether it starts the next loop.
    int reportMilliseconds = 0;
    bool startsTheNext = false;
    std::atomic<int> refused{0};

private:
    bool fail_;
};

}  // namespace

TEST(ThreadLoopRunner, OneStepPerStartWhenNotRepeating) {
    CountingLoop loop(false);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(loop.start(), 0);
    loop.stop();
    EXPECT_EQ(loop.steps.load(), 3);
    EXPECT_EQ(loop.finished.load(), 3);
    EXPECT_TRUE(loop.isIdle());
}

TEST(ThreadLoopRunner, RepeatsUntilStoppedAndSurvivesAFailingStep) {
    CountingLoop loop(true);
    ASSERT_EQ(loop.start(), 0);
    while (loop.steps.load() < 5) TimeUtility::sleep(1);
    loop.stop();
    int steps = loop.steps.load();
    EXPECT_EQ(loop.finished.load(), 1);
    TimeUtility::sleep(10);
    EXPECT_EQ(loop.steps.load(), steps);

    CountingLoop failing(true, true);
    ASSERT_EQ(failing.start(), 0);
    failing.stop();
    EXPECT_EQ(failing.steps.load(), 1);
    EXPECT_EQ(failing.finished.load(), 1);
}

// A loop's finish report is its last call, and a stop returns after it: an
// owner that hears its own loops' ends may go once its stop returns. (The
// stop returned as the loop ended, before its report, and the owner went
// while the report still ran.)
TEST(ThreadLoopRunner, AStopWaitsForTheFinishReport) {
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeating" : "one step a start");
        auto loop = std::make_unique<CountingLoop>(repeat);
        loop->reportMilliseconds = 20;
        ASSERT_EQ(loop->start(), 0);
        while (loop->steps.load() < 1) TimeUtility::sleep(1);
        loop->stop();
        EXPECT_EQ(loop->finished.load(), 1);
        EXPECT_TRUE(loop->isIdle());
        loop.reset();
    }
}

// A report may start the next loop: the loops follow one another until a
// stop, which waits for the last one's report and cancels or refuses the
// start that report asks for, so no loop runs after it.
TEST(ThreadLoopRunner, AReportMayStartTheNextLoopUntilAStop) {
    // A report's start that waits for its own loop to end: a hang.
    Watchdog watchdog("a loop started again from its report", 60);
    CountingLoop loop(false);
    loop.startsTheNext = true;
    loop.reportMilliseconds = 1;
    ASSERT_EQ(loop.start(), 0);
    while (loop.finished.load() < 5) TimeUtility::sleep(1);
    loop.stop();
    const int steps = loop.steps.load();
    EXPECT_EQ(loop.finished.load(), steps);
    EXPECT_LE(loop.refused.load(), 1);
    EXPECT_TRUE(loop.isIdle());
    TimeUtility::sleep(10);
    EXPECT_EQ(loop.steps.load(), steps);

    // Started again, it goes on as before.
    ASSERT_EQ(loop.start(), 0);
    while (loop.finished.load() < steps + 3) TimeUtility::sleep(1);
    loop.stop();
    EXPECT_EQ(loop.finished.load(), loop.steps.load());
}

// A start from one thread while another stops a repeating loop: the stop
// comes first, ending the loop it asked to end, and the start's loop runs
// after it until the next stop. (The start cleared the request and began
// its loop as the old one ended, and the stop waited for that loop, which
// nobody had asked to end: for ever.)
TEST(ThreadLoopRunner, AStartBesideAStopWaitsForIt) {
    Watchdog watchdog("a loop's stop racing a start", 60);
    CountingLoop loop(true);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(loop.start(), 0);
        const int steps = loop.steps.load();
        while (loop.steps.load() < steps + 2) TimeUtility::sleep(1);
        std::atomic<int> started{-1};
        std::thread stopper([&] { loop.stop(); });
        std::thread starter([&] { started = loop.start(); });
        stopper.join();
        starter.join();
        EXPECT_EQ(started.load(), 0);
        loop.stop();
        EXPECT_TRUE(loop.isIdle());
    }
}
