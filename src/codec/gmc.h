// Global motion compensation of S pictures: the macroblocks of a layer with
// GMC sprites whose mcsel is set, and its not-coded macroblocks, are
// predicted by warping the reference with the picture's warping points.
//
// Up to three warping points describe the motion. Trailing points without
// motion do not count: no effective point is a zero-motion copy, one a
// translation at 1/16-sample accuracy, two or three an affine warp evaluated
// per sample with the warp records of the picture header (GmcWarpParams).
//
// The warp parameters come from the bitstream. Every warped position is
// clamped so that each read stays inside the bordered reference (16 luma and
// 8 chroma samples of replicated edge around the macroblock-aligned picture),
// and the warp arithmetic is defined for every record: sums of the records
// wrap around in 32 bits as the SIMD forms compute them, and the shift is
// taken within 0..31.
#pragma once

#include <cstdint>

struct decoder_instance;
struct mp4_state;
struct GmcWarpParams;

// The warping points that carry motion: the declared points without the
// trailing ones whose trajectory is (0, 0).
int gmc_effective_points(const mp4_state* st);

// Units of one sample in the warp: 2 << sprite_warping_accuracy.
int gmc_rho(const mp4_state* st);

// The translation of point 0 in 1/rho luma samples, per component (0 x,
// 1 y): the trajectory times rho / 2, or the trajectory itself for the
// streams of codec version 500 builds 370..413.
int32_t gmc_translation_units(const mp4_state* st, int component);

// Luma and chroma translation of macroblock (mb_x, mb_y) in 1/16 sample, for
// a picture with one effective point.
struct gmc_translation {
    int32_t luma_x, luma_y;
    int32_t chroma_x, chroma_y;
};
gmc_translation gmc_translation_of(const mp4_state* st, int mb_x, int mb_y);

// The global vector of macroblock (mb_x, mb_y) as the vector prediction of
// later macroblocks sees it: the mean displacement of its 256 luma samples in
// half-sample units (quarter-sample units in quarter-sample streams), rounded
// half away from zero and kept within the range of the forward fcode.
void gmc_macroblock_vector(const mp4_state* st, int mb_x, int mb_y, int32_t* vx, int32_t* vy);
// Stores that vector for the four blocks of the macroblock.
void gmc_store_mb_vector(decoder_instance* inst, int mb_x, int mb_y);

// Predicts luma and both chroma blocks of macroblock (mb_x, mb_y) from frame
// 1 into frame 2 by the picture's global motion, and stores its vector. A
// position outside the picture does nothing.
void recon_comp_gmc_mblock(decoder_instance* inst, int mb_x, int mb_y);

// Translation of the 16x16 luma block at (x, y), or of one 8x8 chroma block
// at chroma position (x, y), by (tx, ty) in 1/16 sample; ref and dst are
// plane origins sharing the pitch.
void recon_comp_gmc_luma_translate(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                   int64_t tx, int64_t ty);
void recon_comp_gmc_chroma_translate(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                     int64_t tx, int64_t ty);

// The brightness change of the picture on a luma value:
// (v * (100 + factor) + 50) / 100, truncated toward zero, within 0..255.
uint8_t gmc_brightness(int32_t v, int32_t factor);
// Applies it to the 16x16 luma block at dst when the layer changes brightness.
void gmc_brightness_block(const mp4_state* st, uint8_t* dst, int pitch);

// The clamped sample area of the warps: the first and last position of the
// left (upper) sample of an interpolated pair, for luma (chroma nonzero:
// chroma) columns and rows.
struct gmc_bounds {
    int32_t min_x, max_x, min_y, max_y;
};
gmc_bounds gmc_sample_bounds(const mp4_state* st, int chroma);

// The 8x8 bilinear prediction with the fractions fx, fy in 1/16 sample
// (0..15): reads the 9x9 samples from src.
void recon_comp_accurate_internal_generic(const uint8_t* src, uint8_t* dst, int pitch, int fx, int fy, int rc);
void recon_comp_accurate_internal_sse2(const uint8_t* src, uint8_t* dst, int pitch, int fx, int fy, int rc);

// Affine warps of the 16x16 luma macroblock at (x, y) with the luma record
// (and the picture's brightness change), and of the 8x8 chroma block at
// chroma position (x, y) with the chroma record. ref and dst are plane
// origins (first picture sample) sharing the pitch.
void recon_comp_mblock_affine_generic(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                      const GmcWarpParams* params);
void recon_comp_block_affine_generic(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                     const GmcWarpParams* params);
void recon_comp_mblock_affine_sse2(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                   const GmcWarpParams* params);
void recon_comp_block_affine_sse2(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                  const GmcWarpParams* params);
void recon_comp_mblock_affine_avx2(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                   const GmcWarpParams* params);
void recon_comp_block_affine_avx2(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                  const GmcWarpParams* params);

// One warped position of a record: ((a * x + b * y + rounding) >> shift) +
// offset, in 32-bit wrap-around arithmetic; shift within 0..31 (gmc_shift).
inline int32_t gmc_warp_position(int32_t coef_x, int32_t coef_y, int32_t x, int32_t y, int32_t rounding,
                                 int32_t shift, int32_t offset)
{
    const uint32_t sum = static_cast<uint32_t>(coef_x) * static_cast<uint32_t>(x) +
                         static_cast<uint32_t>(coef_y) * static_cast<uint32_t>(y) + static_cast<uint32_t>(rounding);
    const int32_t shifted = static_cast<int32_t>(sum) >> shift;
    return static_cast<int32_t>(static_cast<uint32_t>(shifted) + static_cast<uint32_t>(offset));
}

// The record's shift as the warps take it: within 0..31.
inline int32_t gmc_shift(int32_t shift)
{
    return shift < 0 ? 0 : (shift > 31 ? 31 : shift);
}
