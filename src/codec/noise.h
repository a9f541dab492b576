#ifndef ZEMB_CODEC_NOISE_H
#define ZEMB_CODEC_NOISE_H

// The noise adder: a fine film-like grain over the luma of the shown
// picture, 16 x 16 areas at a time, in the display buffer only.
//
// Sixteen byte generators k (32 bytes b, position i) step as
// n = b[i + 22] ^ b[i + 2] ^ b[i + 1] ^ b[i] (indices mod 32), b[i] = n,
// i = i + 1. Generator k serves picture columns x with x mod 16 = k. For the
// pixel P in row r, column x + c of an area:
//   n = (row memory[r] + column memory[x + c]) / 2;
//   g = the next value of generator (x + c) mod 16;
//   column memory[x + c] = row memory[r] = g;
//   P = max(min(P + n, 255) - g, 0).
// The level cuts the seeds to 255 >> level; levels below 1 are taken as 1
// and above 8 as 8 (no grain), so every value stays below 128 and the
// memories read the same signed or unsigned.
//
// The portable forms define the result; the SSE2 form steps the sixteen
// generators at once (areas 16 wide at a multiple of 16, as the display
// passes them; anything else takes the portable path).

#include <cstdint>

#include "codec/decoder_state.h"

void noise_adder_generic_set(noise_adder_state* noise, int level);
void noise_adder_generic_go(noise_adder_state* noise, uint8_t* pixels, int x, int y);
void noise_adder_sse2_go(noise_adder_state* noise, uint8_t* pixels, int x, int y);

// Steps generator k and returns its new byte.
uint8_t noise_adder_next(noise_adder_state* noise, int k);

// Row k of the seed table.
const uint8_t* noise_seed_row(int k);

#endif
