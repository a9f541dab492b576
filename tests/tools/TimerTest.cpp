#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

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
    void loopFinished() override { ++finished; }
    std::atomic<int> steps{0};
    std::atomic<int> finished{0};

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
