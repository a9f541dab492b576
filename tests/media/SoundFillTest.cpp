// How much sound the writer keeps in its device: the base fill, more for
// as long as the writer is found late, and back again once it keeps up.
#include <gtest/gtest.h>

#include "players/media/SoundFill.h"

TEST(SoundFill, GrowsWhileTheWriterIsLateAndEasesBackOnceItKeepsUp) {
    SoundFill fill;
    int64_t now = 0;
    fill.configure(600, 1200, 200, 200, now);
    EXPECT_EQ(fill.target(), 600);

    // Little left in a device the writer had not filled (a pause, the start)
    // is no lateness; neither is plenty left in one it had.
    EXPECT_FALSE(fill.notePass(0, false, now += 1000));
    EXPECT_FALSE(fill.notePass(400, true, now += 1000));
    EXPECT_EQ(fill.target(), 600);

    // Late: a step up each time, up to the most.
    for (int64_t expected : {800, 1000, 1200, 1200}) {
        fill.notePass(100, true, now += 1000);
        EXPECT_EQ(fill.target(), expected);
    }
    // Ten seconds without being late: a step down, ten seconds apart.
    EXPECT_FALSE(fill.notePass(900, true, now += SoundFill::easeMicroseconds - 1000));
    EXPECT_TRUE(fill.notePass(900, true, now += 1000));
    EXPECT_EQ(fill.target(), 1000);
    EXPECT_FALSE(fill.notePass(900, true, now += SoundFill::easeMicroseconds / 2));
    EXPECT_TRUE(fill.notePass(900, true, now += SoundFill::easeMicroseconds / 2));
    EXPECT_EQ(fill.target(), 800);
    // Late again on the way down: up again, and the ease starts over.
    EXPECT_TRUE(fill.notePass(100, true, now += 1000));
    EXPECT_EQ(fill.target(), 1000);
    EXPECT_FALSE(fill.notePass(900, true, now += SoundFill::easeMicroseconds - 1000));
    for (int i = 0; i < 4; ++i) fill.notePass(900, true, now += SoundFill::easeMicroseconds);
    EXPECT_EQ(fill.target(), 600) << "never below the base";
}
