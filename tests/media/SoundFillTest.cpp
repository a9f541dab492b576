// How much sound the writer keeps in its device: the base fill, and more
// for as long as the writer (on a busy machine) comes back late.
#include <gtest/gtest.h>

#include "players/media/SoundFill.h"

TEST(SoundFill, GrowsByTwiceTheLatenessOfTheLastSecondsUpToTheMost) {
    SoundFill fill;
    int64_t now = 0;
    // 1000 bytes a second (a byte a millisecond), frames of 2 bytes.
    fill.configure(60, 120, 1000, 2, now);
    EXPECT_EQ(fill.target(), 60);
    EXPECT_FALSE(fill.noteLateness(0, now += 1000));

    struct Step {
        int64_t lateMs;
        int64_t advanceMs;
        int64_t target;
    };
    const Step steps[] = {
        {2, 10, 60},     // what any wake-up may take
        {5, 10, 66},     // twice the lateness beyond it on top of the base
        {1, 10, 66},     // the most of the window counts
        {13, 10, 82},
        {45, 10, 120},   // never beyond the most
        {0, 5000, 120},  // the window before still counts
        {4, 2000, 120},  // within the same window
        {4, 5000, 64},   // a window on: only its own 4 ms
        {0, 12000, 60},  // two quiet windows: the base again
    };
    for (const Step& step : steps) {
        fill.noteLateness(step.lateMs * 1000, now += step.advanceMs * 1000);
        EXPECT_EQ(fill.target(), step.target) << step.lateMs << " ms late";
    }
}
