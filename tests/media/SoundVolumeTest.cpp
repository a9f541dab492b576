// The volume's glide: a new level is reached over 5 ms of sound (220
// frames at 44.1 kHz for the whole way from 0 to 100 %), up as well as
// down, one small step a frame, and it moves on only by the frames the
// device took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "players/media/SoundVolume.h"

namespace {

constexpr int16_t level = 10000;

// The left sample of each frame of 16-bit stereo sound.
std::vector<int16_t> leftSamples(const std::vector<unsigned char>& bytes) {
    std::vector<int16_t> left;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        int16_t value;
        std::memcpy(&value, bytes.data() + at, 2);
        left.push_back(value);
    }
    return left;
}

std::vector<unsigned char> steady(size_t frames) {
    std::vector<unsigned char> bytes(frames * 4);
    for (size_t at = 0; at < bytes.size(); at += 2) std::memcpy(bytes.data() + at, &level, 2);
    return bytes;
}

}  // namespace

TEST(SoundVolume, GlidesUpAndDownOverItsShareOfFiveMilliseconds) {
    struct Case {
        int from, to;
    };
    for (const Case c : {Case{50, 100}, Case{0, 100}, Case{20, 60}, Case{100, 50}, Case{80, 0}}) {
        SCOPED_TRACE(std::to_string(c.from) + " % to " + std::to_string(c.to) + " %");
        SoundVolume volume;
        volume.configure(16, 2, 44100, c.from);
        std::vector<unsigned char> bytes = steady(400);
        volume.scale(bytes.data(), bytes.size(), c.to);
        const std::vector<int16_t> left = leftSamples(bytes);
        EXPECT_EQ(left.front(), level * c.from / 100) << "the first frame at the old level";
        const int target = level * c.to / 100;
        const int direction = c.to > c.from ? 1 : -1;
        size_t reached = left.size();
        for (size_t i = 1; i < left.size(); ++i) {
            const int step = (left[i] - left[i - 1]) * direction;
            ASSERT_GE(step, 0) << "the level moves one way only, at frame " << i;
            ASSERT_LE(step, 50) << "a small step a frame, at frame " << i;
            if (left[i] == target && reached == left.size()) reached = i;
        }
        const double ramp = 220.0 * std::abs(c.to - c.from) / 100.0;
        EXPECT_NEAR(static_cast<double>(reached), ramp, 1.5) << "reached over its share of the 5 ms";
        EXPECT_EQ(left.back(), target);

        // Taken by the device in two parts: the glide goes on from where the
        // first part left it.
        std::vector<unsigned char> first = steady(40);
        volume.scale(first.data(), first.size(), c.to);
        volume.advance(40, c.to);
        std::vector<unsigned char> rest = steady(360);
        volume.scale(rest.data(), rest.size(), c.to);
        std::vector<int16_t> joined = leftSamples(first);
        const std::vector<int16_t> after = leftSamples(rest);
        joined.insert(joined.end(), after.begin(), after.end());
        EXPECT_EQ(joined, left) << "the glide split where the device stopped taking";
        volume.advance(360, c.to);
        EXPECT_EQ(volume.isUnity(c.to), c.to == 100);
    }
}
