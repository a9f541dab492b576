// The system clock of playback: time since the start with the paused
// intervals left out, running on through a pause until the next start,
// back to 0 after a reset, and never running backwards when its source
// steps back. Driven by a clock moved by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManualClock.h"
#include "players/media/SystemTimeBase.h"

using media_test::ManualClock;

namespace {

// One step of a scenario: an operation, or a wait of `ms`; "read" checks
// the reading against `ms`.
struct Step {
    std::string what;
    double ms = 0.0;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

TEST(SystemTimeBase, ScenariosReadThePlayedTimeWithoutThePauses) {
    const Scenario scenarios[] = {
        {"plain run", {{"start"}, {"wait", 500}, {"read", 500}}},
        {"pause and resume", {{"start"}, {"wait", 300}, {"pause"}, {"wait", 1000}, {"start"}, {"wait", 200},
                              {"read", 500}}},
        {"runs on while paused, resumes from the pause",
         {{"start"}, {"wait", 300}, {"pause"}, {"wait", 1000}, {"read", 1300}, {"start"}, {"read", 300}}},
        {"two pauses", {{"start"}, {"wait", 100}, {"pause"}, {"wait", 50}, {"start"}, {"wait", 100}, {"pause"},
                        {"wait", 70}, {"start"}, {"wait", 1}, {"read", 201}}},
        {"reset starts from 0", {{"start"}, {"wait", 800}, {"reset"}, {"wait", 100}, {"start"}, {"wait", 40},
                                 {"read", 40}}},
        // A run of the play thread that ended before its first picture
        // started the clock: the clock stands since the first pause.
        {"a pause while paused", {{"start"}, {"wait", 100}, {"pause"}, {"wait", 300}, {"pause"}, {"wait", 50},
                                  {"start"}, {"wait", 10}, {"read", 110}}},
        {"start without a pause keeps the time", {{"start"}, {"wait", 100}, {"start"}, {"wait", 100}, {"read", 200}}},
        {"before the first start", {{"wait", 100}, {"read", 0}}},
        {"sub-millisecond", {{"start"}, {"wait", 0.25}, {"read", 0.25}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        ManualClock clock(900000);  // microseconds of 0.9 s: the carries of the old field arithmetic
        SystemTimeBase timeBase(clock);
        for (const Step& step : scenario.steps) {
            if (step.what == "start") timeBase.start();
            if (step.what == "pause") timeBase.pause();
            if (step.what == "reset") timeBase.reset();
            if (step.what == "wait") clock.advanceMs(step.ms);
            if (step.what == "read") {
                EXPECT_DOUBLE_EQ(timeBase.getTime(), step.ms);
            }
        }
    }
}

TEST(SystemTimeBase, AClockStepBackCountsAsNoTimeAndLaterTimeStillCounts) {
    ManualClock clock;
    SystemTimeBase timeBase(clock);
    timeBase.start();
    clock.advanceMs(400);
    EXPECT_DOUBLE_EQ(timeBase.getTime(), 400.0);
    clock.advanceMs(-10000);  // the source jumps back 10 s
    EXPECT_DOUBLE_EQ(timeBase.getTime(), 400.0);
    clock.advanceMs(100);
    EXPECT_DOUBLE_EQ(timeBase.getTime(), 500.0);
    // A pause and resume across the step still leave the pause out.
    timeBase.pause();
    clock.advanceMs(-5000);
    clock.advanceMs(300);
    timeBase.start();
    clock.advanceMs(50);
    EXPECT_DOUBLE_EQ(timeBase.getTime(), 550.0);
}

TEST(SystemTimeBase, LongPlaybackKeepsMillisecondsBeyondThirtyTwoBits) {
    ManualClock clock;
    SystemTimeBase timeBase(clock);
    timeBase.start();
    clock.advanceUs(int64_t{3000000} * 1000000);  // 3,000,000 s
    EXPECT_DOUBLE_EQ(timeBase.getTime(), 3.0e9);
}

TEST(SystemTimeBase, TheMonotonicClockAdvances) {
    SystemTimeBase timeBase;
    timeBase.start();
    const double first = timeBase.getTime();
    double later = first;
    for (int i = 0; i < 100000 && later == first; ++i) later = timeBase.getTime();
    EXPECT_GE(first, 0.0);
    EXPECT_GT(later, first);
}

}  // namespace
