// How much sound the writer keeps in its device: the base fill, more as
// soon as the machine shows it is busy (before the sound breaks), and
// slowly less again once it is quiet.
#include <gtest/gtest.h>

#include "players/media/SoundFill.h"

namespace {

// 1000 bytes a second (a byte a millisecond), frames of 2 bytes: the base
// 60 ms, 200 ms while busy, 300 ms at most.
SoundFill configured(int64_t now) {
    SoundFill fill;
    fill.configure(60, 200, 300, 1000, 2, now);
    return fill;
}

}  // namespace

TEST(SoundFill, GrowsWithTheWritersLatenessAtOnceAndShrinksSlowly) {
    int64_t now = 0;
    SoundFill fill = configured(now);
    EXPECT_EQ(fill.target(), 60);
    EXPECT_FALSE(fill.noteLateness(0, now += 1000));

    struct Step {
        int64_t lateMs;
        int64_t advanceMs;
        int64_t target;
    };
    const Step steps[] = {
        {2, 10, 60},       // a hiccup: the base holds
        {29, 10, 60},      // late once: twice that is below the base
        {20, 10, 200},     // late twice: the machine is busy
        {1, 10, 200},
        {120, 10, 240},    // twice the lateness
        {200, 10, 300},    // never beyond the most
        {0, 9000, 300},    // the same window
        {0, 2000, 300},    // the window before still counts
        {0, 9000, 300},
        {0, 9000, 210},    // quiet: 10 ms less for each second since it was needed
        {0, 5000, 160},
        {0, 20000, 60},    // never below the base
    };
    for (const Step& step : steps) {
        fill.noteLateness(step.lateMs * 1000, now += step.advanceMs * 1000);
        EXPECT_EQ(fill.target(), step.target) << step.lateMs << " ms late after " << step.advanceMs << " ms";
    }
}

TEST(SoundFill, AMachineUnderPressureGetsTheBusyFillBeforeTheWriterIsLate) {
    int64_t now = 0;
    SoundFill fill = configured(now);
    EXPECT_FALSE(fill.notePressure(12.0, now += 1000)) << "a machine doing a little";
    EXPECT_FALSE(fill.notePressure(-1.0, now += 1000)) << "a system that does not tell";
    EXPECT_EQ(fill.target(), 60);
    EXPECT_TRUE(fill.notePressure(SoundFill::busyPressure + 1.0, now += 1000));
    EXPECT_EQ(fill.target(), 200);
    fill.noteLateness(3000, now += 1000);
    EXPECT_EQ(fill.target(), 200) << "a short lateness does not shrink it";
    // Quiet again: it stays a window, then shrinks by 10 ms a second.
    fill.notePressure(0.0, now += SoundFill::windowMicroseconds - 2000000);
    EXPECT_EQ(fill.target(), 200);
    fill.notePressure(0.0, now += 3000000);
    EXPECT_EQ(fill.target(), 170);
}
