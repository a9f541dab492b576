// Block layer: the coefficients of one 8x8 block from the bitstream into
// pixels. Intra blocks read their DC value, predict DC and AC coefficients
// from the neighbouring blocks, dequantise and are transformed straight into
// the picture; inter blocks are dequantised and transformed into a residual
// that the caller adds to the prediction.
//
// The coefficient decoders read one (last, run, level) event each. They
// answer 0 for a code that is invalid (the event then holds -1 everywhere)
// and nonzero otherwise.
#pragma once

#include <cstdint>

struct bit_reader;
struct coef_event;
struct decoder_instance;
struct decoder_tables;
struct mp4_state;

int vld_intra_dct(coef_event* event, bit_reader* br, const decoder_tables* tables);
int vld_inter_dct(coef_event* event, bit_reader* br, const decoder_tables* tables);
int vld_shv_dct(coef_event* event, bit_reader* br, const decoder_tables* tables);
int rvld_intra_dct(coef_event* event, bit_reader* br, const decoder_tables* tables);
int rvld_inter_dct(coef_event* event, bit_reader* br, const decoder_tables* tables);

// The picture's coefficient decoders: reversible codes, short-header codes or
// the plain MPEG-4 codes.
void choose_coefficient_decoders(mp4_state* state);

// H.263 dequantisation of a level L: 2qL + qa for L > 0, 2qL - qa for
// L < 0, with qa = q for odd q and q - 1 for even q.
inline int32_t h263_dequantise(int32_t level, int32_t q)
{
    const int32_t qa = (q & 1) ? q : q - 1;
    return level > 0 ? 2 * q * level + qa : (level < 0 ? 2 * q * level - qa : 0);
}

// MPEG dequantisation of an inter level with the weight of its position:
// ((2L + sign(L)) q W) / 16 rounded toward minus infinity.
inline int64_t mpeg_inter_dequantise(int32_t level, int32_t q, int32_t weight)
{
    const int64_t sign = level > 0 ? 1 : (level < 0 ? -1 : 0);
    return ((2 * int64_t{level} + sign) * q * weight) >> 4;
}

// The quantiser of a codec-450 inter block whose activity decision said yes.
int32_t modulated_quantiser(int32_t q);

int32_t dc_scaler_luma(int32_t q);
int32_t dc_scaler_chroma(int32_t q);

// The intra-DC-VLC switch for the running quantiser: always on for
// intra_dc_vlc_thr 0, never for 7, and for 1..6 while the quantiser lies
// below 11 + 2 * threshold.
void update_intra_dc_vlc(mp4_state* state);

// The DC size and differential of an intra block (block 0..3 luma, 4 and 5
// chroma), read with the intra-DC-VLC switch set.
int32_t read_intra_dc_differential(bit_reader* br, int block);

// In P and S pictures and after the first video packet: the intra predictors
// of the upper-left, left and upper neighbours of the current macroblock that
// are not intra macroblocks start again from their neutral values.
void reset_neighbour_predictors(mp4_state* state);

// Decodes intra block b of the current macroblock into the picture. With
// partition_dc the block's DC differential comes from a data partition
// instead of the bitstream. Returns 0 when the block is damaged.
int intra_block(decoder_instance* inst, int block, int coded, const int16_t* partition_dc);

// Decodes coded inter block b of the current macroblock and leaves its
// residual in the reader's block. Returns 0 when the block is damaged.
int inter_block(decoder_instance* inst, int block);

// Decodes coded inter block b and adds its residual to the prediction in the
// picture (unless add is false). Returns 0 when the block is damaged.
int inter_block_add(decoder_instance* inst, int block, bool add);
