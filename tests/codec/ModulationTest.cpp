// Activity modulation of codec version 450: tables, activity decision and
// residual weighting.

#include "codec/nonmp4_modulation.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Checks the activity modulation against fixed values: first the two constant tables against a
// formula and a listed scale, then the activity map built from an 8 x 8 prediction, then the
// weighting that applies such a map to a residual block. The tests share no state; the weighting
// test writes its map by hand rather than taking it from the map builder, so the two steps fail
// separately.
TEST(Nonmp4Modulation, Tables)
{
    // The block layer's quantiser scale, as listed for it.
    const uint32_t quantiserScale[32] = {0xFFFFFFFFu, 256, 341, 512, 630, 819, 819, 819, 819, 819, 819, 744, 682,
        630, 585, 546, 512, 481, 455, 431, 409, 390, 372, 356, 341, 327, 315, 303, 292, 282, 273, 256};
    auto d = [](int q) {
        const int low[] = {32, 24, 16, 13};
        return q <= 4 ? low[q - 1] : q <= 10 ? 10 : q <= 30 ? q : 32;
    };
    EXPECT_EQ(nonmp4_dual_modulation_table[0], 0xFFFFFFFFu);
    EXPECT_EQ(nonmp4_modulation_table[0], 0xFFFFFFFFu);
    // Starts at 1: entry 0 holds all ones instead of a scale, and low[q - 1] would read before the
    // array.
    for (int q = 1; q < 32; ++q) {
        EXPECT_EQ(nonmp4_dual_modulation_table[q], static_cast<uint32_t>(d(q))) << q;
        // Integer division drops the fraction: 8192 / 10 = 819 for q 5 to 10, and 8192 / 32 = 256
        // for q 31.
        EXPECT_EQ(nonmp4_modulation_table[q], 8192u / nonmp4_dual_modulation_table[q]) << q;
        EXPECT_EQ(nonmp4_modulation_table[q], quantiserScale[q]) << q;
    }
}

// The pitch of 12 exceeds the width of 8, so a builder that ignores the pitch reads the wrong
// samples.
struct Prediction {
    static constexpr int kPitch = 12;
    std::array<uint8_t, kPitch * 8> samples;
    explicit Prediction(uint8_t v) { samples.fill(v); }
    uint8_t& at(int x, int y) { return samples[y * kPitch + x]; }
    int decide(std::array<uint16_t, 64>& map)
    {
        return nonmp4_activity_map_build(samples.data(), kPitch, map.data());
    }
};

TEST(Nonmp4Modulation, ActivityDecision)
{
    std::array<uint16_t, 64> map;
    {
        Prediction p(50);
        p.at(3, 3) = 58;  // activity 8: not above the threshold
        EXPECT_EQ(p.decide(map), 0);
        EXPECT_EQ(map[8 * 3 + 3], 8);
        EXPECT_EQ(map[8 * 3 + 4], 8);
        EXPECT_EQ(map[0], 0);
    }
    {
        Prediction p(50);
        p.at(0, 0) = 200;  // active only on the outer ring: no bit
        EXPECT_EQ(p.decide(map), 0);
    }
    {
        Prediction p(50);
        p.at(2, 5) = 59;
        EXPECT_EQ(p.decide(map), 1);
        EXPECT_EQ(map[8 * 5 + 2], 9);
        EXPECT_EQ(map[8 * 5 + 1], 9);
        EXPECT_EQ(map[8 * 5 + 0], 9);  // column 0 takes column 1
        EXPECT_EQ(map[8 * 4 + 2], 9);
    }
    {
        // Activity next to the edge reaches the ring's replacement values.
        Prediction p(50);
        p.at(1, 1) = 100;
        EXPECT_EQ(p.decide(map), 1);
        EXPECT_EQ(map[0], map[8 + 1]);
        EXPECT_EQ(map[8 * 1 + 0], 50);
        EXPECT_EQ(map[8 * 7 + 7], map[8 * 6 + 6]);
    }
}

TEST(Nonmp4Modulation, DualModulationWeights)
{
    std::array<uint16_t, 64> map;
    map.fill(2);
    map[1] = 13;
    map[2] = 0;
    std::array<int16_t, 64> block{};
    block[0] = 100;   // q 5: weight max(2, 4) * 10 = 40 -> 31
    block[1] = 100;   // activity 13: weight capped at 128, unchanged
    block[2] = -100;  // (-4000 + 64) >> 7 = -31
    block[3] = 0;
    nonmp4_dual_modulation(block.data(), map.data(), 5);
    EXPECT_EQ(block[0], 31);
    EXPECT_EQ(block[1], 100);
    EXPECT_EQ(block[2], -31);
    EXPECT_EQ(block[3], 0);

    std::array<int16_t, 64> extreme;
    extreme.fill(-32768);
    // Activity 255 times 32 is capped at 128: (-32768 * 128 + 64) >> 7 comes back to -32768,
    // provided the product is held in more than 16 bits.
    map.fill(255);
    nonmp4_dual_modulation(extreme.data(), map.data(), 1);
    EXPECT_EQ(extreme[0], -32768);
    // Quantisers outside 1 to 31 must leave the block unweighted.
    for (int q : {0, 32, -1}) {
        std::array<int16_t, 64> kept;
        kept.fill(77);
        map.fill(0);
        nonmp4_dual_modulation(kept.data(), map.data(), q);
        EXPECT_EQ(kept[5], 77) << q;
    }
}

}  // namespace
