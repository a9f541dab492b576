// The play thread's decision for each picture: how long to wait for an
// early picture, how many to drop after a late one, and the running
// average of the frame interval.
#include <gtest/gtest.h>

#include "players/media/PlayLoopTiming.h"

namespace {

TEST(PlayLoopTiming, DecisionTable) {
    struct Case {
        const char* name;
        double previous;  // frame time of the picture before, 0 for none
        double frameTime;
        double now;
        int64_t sleep;
        int64_t skip;
    };
    const Case cases[] = {
        {"early: waits the whole milliseconds", 0.0, 1040.0, 1024.3, 15, 0},
        {"on time: shown at once", 1000.0, 1040.0, 1040.0, 0, 0},
        {"a little late: nothing dropped", 960.0, 1000.0, 1015.7, 0, 0},
        {"2.5 intervals late: three dropped", 960.0, 1000.0, 1100.0, 0, 3},
        {"2.25 intervals late: two dropped", 960.0, 1000.0, 1090.0, 0, 2},
        {"1.49 intervals late: one dropped", 960.0, 1000.0, 1059.6, 0, 1},
        {"far late", 960.0, 1000.0, 5000.0, 0, 100},
        {"first picture late, initial interval", 0.0, 1000.0, 1100.0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayLoopTiming timing;
        if (c.previous != 0.0) timing.next(c.previous, c.previous);
        const PlayLoopTiming::Step step = timing.next(c.frameTime, c.now);
        EXPECT_EQ(step.sleepMilliseconds, c.sleep);
        EXPECT_EQ(step.skip, c.skip);
    }
}

TEST(PlayLoopTiming, IntervalIsARunningAverageStartingAfterTheFirstNonZeroTime) {
    PlayLoopTiming timing;
    // 25 pictures a second on a clock that keeps pace: the interval stays.
    for (int i = 1; i <= 10; ++i) {
        const PlayLoopTiming::Step step = timing.next(40.0 * i, 40.0 * i - 12.0);
        EXPECT_EQ(step.sleepMilliseconds, 12);
        EXPECT_EQ(step.skip, 0);
        EXPECT_DOUBLE_EQ(timing.interval(), 40.0);
    }
    // A step of 100 weighs one half.
    timing.next(500.0, 500.0);
    EXPECT_DOUBLE_EQ(timing.interval(), 70.0);

    // A first picture at time 0 does not start the average.
    timing.restart();
    timing.next(0.0, 0.0);
    timing.next(20.0, 20.0);
    EXPECT_DOUBLE_EQ(timing.interval(), 40.0);
    timing.next(30.0, 30.0);
    EXPECT_DOUBLE_EQ(timing.interval(), 25.0);
}

// Frames at the time of the one before (the empty chunks after a first
// picture that a stream with B pictures shows again with its next
// reference, a packed stream's delay) are no step between pictures: the
// interval stands, so a player a few milliseconds behind at the end of
// such a run drops what that lateness is worth, not the movie. (Each
// halved it: after 15 of them, 15 ms late dropped 12,288 pictures.)
TEST(PlayLoopTiming, FramesAtTheTimeOfTheOneBeforeLeaveTheIntervalAsItStands) {
    PlayLoopTiming timing;
    timing.next(560.0, 560.0);
    timing.next(600.0, 600.0);
    for (int i = 1; i <= 15; ++i) {
        const PlayLoopTiming::Step step = timing.next(600.0, 600.0 + i);
        EXPECT_EQ(step.skip, 0) << "frame " << i;
        EXPECT_DOUBLE_EQ(timing.interval(), 40.0);
    }
    EXPECT_EQ(timing.next(600.0, 625.0).skip, 1);
    EXPECT_EQ(timing.next(640.0, 640.0).skip, 0);
    EXPECT_DOUBLE_EQ(timing.interval(), 40.0);
}

TEST(PlayLoopTiming, BackwardFrameTimesDropNothing) {
    PlayLoopTiming timing;
    timing.next(1000.0, 1000.0);
    // The time goes back by 500: the interval turns negative.
    const PlayLoopTiming::Step step = timing.next(500.0, 900.0);
    EXPECT_LT(timing.interval(), 0.0);
    EXPECT_EQ(step.skip, 0);
    EXPECT_EQ(step.sleepMilliseconds, 0);
}

}  // namespace
