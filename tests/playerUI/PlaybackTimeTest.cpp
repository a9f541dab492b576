/*
 * Checks the conversions behind the time display with tables of inputs: seconds to text, a
 * position to a progress bar value, and a text payload to seconds. Odd input is clamped where a
 * result is still useful and answered with an empty optional where there is none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "players/playerUI/PlaybackTime.h"

namespace {

TEST(PlaybackTimeTest, TimeTextCutsToWholeSecondsAndClampsWhatIsNoTime) {
    struct Case {
        double seconds;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. Huge values stop at 2147483647 seconds,
    // the largest 32-bit signed integer, which reads 596523:14:07.
    for (const Case& c : {Case{0, "00:00:00"}, Case{59.99, "00:00:59"}, Case{3725, "01:02:05"},
                          Case{360000, "100:00:00"}, Case{-5, "00:00:00"}, Case{-0.5, "00:00:00"},
                          Case{nan, "00:00:00"}, Case{1e300, "596523:14:07"},
                          Case{std::numeric_limits<double>::infinity(), "596523:14:07"}}) {
        EXPECT_EQ(formatPlaybackTime(c.seconds), c.text) << c.seconds;
    }
}

TEST(PlaybackTimeTest, ProgressIsWholeCurrentTimesRangeOverWholeTotal) {
    struct Case {
        double current, total;
        int32_t min, max;
        std::optional<int32_t> value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fractions are cut before dividing: 83 * 1000 / 600 gives 138, and a total of 0.5 becomes 0
    // and yields no value. The last row's product exceeds 32 bits.
    for (const Case& c : {Case{83.6, 600, 0, 1000, 138}, Case{83.6, 600.9, 0, 1000, 138},
                          Case{10, 0, 0, 100, std::nullopt}, Case{10, 0.5, 0, 100, std::nullopt},
                          Case{10, nan, 0, 100, std::nullopt}, Case{700, 600, 0, 100, 100},
                          Case{-3, 600, 0, 100, 0}, Case{nan, 600, 0, 100, 0},
                          Case{1e300, 1e300, 0, 1000, 1000}, Case{300, 600, 0, 2147483647, 1073741823}}) {
        EXPECT_EQ(progressBarValue(c.current, c.total, c.min, c.max), c.value) << c.current << " of " << c.total;
    }
}

TEST(PlaybackTimeTest, PayloadsThatAreNoNumberAreRefused) {
    EXPECT_EQ(parseSeconds("83.6"), 83.6);
    EXPECT_EQ(parseSeconds(" 12 "), 12.0);
    EXPECT_EQ(parseSeconds("-4"), -4.0);
    // The whole payload must be one number; only surrounding spaces are tolerated.
    for (const char* bad : {"", " ", "abc", "12abc", "1.2.3", "--1"}) EXPECT_FALSE(parseSeconds(bad)) << bad;
    // Not a number is a number here; the time text clamps it.
    ASSERT_TRUE(parseSeconds("nan"));
    EXPECT_TRUE(std::isnan(*parseSeconds("nan")));
}

}  // namespace
