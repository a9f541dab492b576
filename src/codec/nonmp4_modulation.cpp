// Activity modulation of codec version 450 (pixel half).

#include "codec/nonmp4_modulation.h"

#include <algorithm>
#include <cstdlib>

// d(q): 32, 24, 16, 13 for q = 1..4, 10 for q = 5..10, q for q = 11..30, 32 for q = 31.
const uint32_t nonmp4_dual_modulation_table[32] = {0xFFFFFFFFu, 32, 24, 16, 13, 10, 10, 10, 10, 10, 10, 11, 12, 13,
    14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32};

// floor(8192 / d(q)).
const uint32_t nonmp4_modulation_table[32] = {0xFFFFFFFFu, 256, 341, 512, 630, 819, 819, 819, 819, 819, 819, 744,
    682, 630, 585, 546, 512, 481, 455, 431, 409, 390, 372, 356, 341, 327, 315, 303, 292, 282, 273, 256};

namespace {

int largest(const uint16_t* map)
{
    return *std::max_element(map, map + 64);
}

}  // namespace

// The activity of a sample is the largest absolute difference to its left, right, upper and lower
// neighbour, and neighbours outside the 8x8 block are not read.
int nonmp4_activity_map_build(const uint8_t* pred, int pitch, uint16_t map[64])
{
    for (int y = 0; y < 8; ++y) {
        const uint8_t* row = pred + y * pitch;
        for (int x = 0; x < 8; ++x) {
            const int p = row[x];
            int a = 0;
            if (x > 0)
                a = std::max(a, std::abs(p - row[x - 1]));
            if (x < 7)
                a = std::max(a, std::abs(p - row[x + 1]));
            if (y > 0)
                a = std::max(a, std::abs(p - row[x - pitch]));
            if (y < 7)
                a = std::max(a, std::abs(p - row[x + pitch]));
            map[8 * y + x] = static_cast<uint16_t>(a);
        }
    }
    if (largest(map) <= 8)
        return 0;
    // Samples on the block's edge see fewer neighbours: they take the
    // activity of their inner neighbours.
    for (int y = 1; y < 7; ++y) {
        // The columns go first, so that the row copies below also settle the corners: map[0] takes
        // map[8], which by then holds map[9].
        map[8 * y] = map[8 * y + 1];
        map[8 * y + 7] = map[8 * y + 6];
    }
    std::copy(map + 8, map + 16, map);
    std::copy(map + 48, map + 56, map + 56);
    // The ring may have held the only high values. One corner sample 20 away from an otherwise
    // flat block marks just map[0], map[1] and map[8]; all three are overwritten with 0, and the
    // block counts as flat.
    return largest(map) <= 8 ? 0 : 1;
}

void nonmp4_dual_modulation(int16_t* block, const uint16_t* map, int q)
{
    if (q < 1 || q > 31)
        return;
    const uint32_t d = nonmp4_dual_modulation_table[q];
    for (int i = 0; i < 64; ++i) {
        if (block[i] == 0)
            continue;
        // With q = 2 and activity 4 or less, w = 4 * 24 = 96; from activity 6 on, w stays at 128
        // and the residual keeps its value.
        const int w = static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(map[i], 4) * d, 128));
        // The shift rounds halves upwards: with w = 96, 10 becomes 8 but -10 becomes -7.
        block[i] = static_cast<int16_t>((block[i] * w + 64) >> 7);
    }
}
