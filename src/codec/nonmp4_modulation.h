// Activity modulation of codec version 450: inter residuals of blocks whose
// prediction is flat are shrunk, by a weight taken from the local activity of
// the prediction and the quantiser. The quantiser half (scaling q with
// nonmp4_modulation_table) belongs to the block layer; this is the pixel half.
#pragma once

#include <cstdint>

// Indexed by the quantiser 1..31; entry 0 is never used and has all bits set.
// The dual table holds d(q), the other floor(8192 / d(q)).
extern const uint32_t nonmp4_dual_modulation_table[32];
extern const uint32_t nonmp4_modulation_table[32];

// The pixel part of the activity decision for the 8x8 prediction at pred:
// fills map with the activity of every sample (the largest absolute
// difference to its neighbours inside the block) and returns 1 when the block
// is active enough that the decision bit must be read from the bitstream, or
// 0 when the decision is 0 without reading anything. When it returns 1, the
// map has its outer ring replaced by its inner neighbours, ready for
// nonmp4_dual_modulation.
int nonmp4_activity_map_build(const uint8_t* pred, int pitch, uint16_t map[64]);

// Weights every non-zero residual value r of the block with
// w = min(max(activity, 4) * d(q), 128): r becomes (r * w + 64) >> 7.
// q is the macroblock's quantiser as coded; outside 1..31 the block is left
// unchanged, as the all-bits-set entry 0 of the table would do.
void nonmp4_dual_modulation(int16_t* block, const uint16_t* map, int q);
