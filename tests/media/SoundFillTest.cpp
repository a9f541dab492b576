// How much sound the writer keeps in its device: the base fill, and more
// for as long as the writer (on a busy machine) comes back late.
#include <gtest/gtest.h>

#include "players/media/SoundFill.h"

TEST(SoundFill, HoldsTwiceTheLatenessOfTheLastSecondsWithinTheBaseAndTheMost) {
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
        {2, 10, 60},     // a hiccup: the base holds
        {29, 10, 60},
        {33, 10, 66},    // twice the lateness
        {1, 10, 66},     // the most of the window counts
        {41, 10, 82},
        {75, 10, 120},   // never beyond the most
        {0, 5000, 120},  // the window before still counts
        {32, 2000, 120}, // within the same window
        {32, 5000, 64},  // a window on: only its own 32 ms
        {0, 12000, 60},  // two quiet windows: the base again
    };
    for (const Step& step : steps) {
        fill.noteLateness(step.lateMs * 1000, now += step.advanceMs * 1000);
        EXPECT_EQ(fill.target(), step.target) << step.lateMs << " ms late";
    }
}
