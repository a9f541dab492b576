// Inverse transforms and block transfer of the decoder core.
//
// A coefficient block is 64 signed 16-bit values in raster order (index
// 8 * row + column, row the vertical frequency). The inter transforms turn it
// in place into a residual of the same layout; the codec-311 inter transform
// leaves the transpose of its result. Blocks are expected 16-byte aligned for
// speed but any alignment works.
//
// The portable forms (_generic) define the result; the _sse2 forms write
// exactly the same bytes (picture samples and block contents) for every
// input, including coefficient values over the whole 16-bit range, where the
// fixed-point arithmetic wraps in 32 bits exactly as two's complement does.
#pragma once

#include <cstdint>

// Separable fixed-point IDCT (Chen-Wang, rows then columns): writes the
// clipped (0..255) samples to dst, leaves the row-pass result in the block.
void idct_intra_generic(int16_t* block, uint8_t* dst, int pitch);
// In-place residual, clipped to -255..255.
void idct_inter_generic(int16_t* block);
// As idct_inter, then transposed: coefficients placed transposed give the
// residual in picture order.
void idct_inter_generic_311(int16_t* block);
// dst = clip(dst + residual, 0, 255).
void transferIDCT_add_generic(const int16_t* block, uint8_t* dst, int pitch);
// dst = clip(value, 0, 255).
void transferIDCT_copy_generic(const int16_t* block, uint8_t* dst, int pitch);
void clearblock_generic(int16_t* block);

void idct_intra_sse2(int16_t* block, uint8_t* dst, int pitch);
void idct_inter_sse2(int16_t* block);
void idct_inter_sse2_311(int16_t* block);
void transferIDCT_add_sse2(const int16_t* block, uint8_t* dst, int pitch);
void transferIDCT_copy_sse2(const int16_t* block, uint8_t* dst, int pitch);
void clearblock_sse2(int16_t* block);
void idct_intra_avx2(int16_t* block, uint8_t* dst, int pitch);
void idct_inter_avx2(int16_t* block);
void idct_inter_avx2_311(int16_t* block);
