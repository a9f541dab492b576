// Pictures and macroblocks of codec version 311: one picture per frame, no
// start codes; a short header, then every macroblock in raster order, and
// after an intra picture a few trailing bits. Pictures are intra (I) or
// predicted (P); macroblocks are skipped, inter with one vector, or intra
// with DC and AC prediction.
//
// Frames: the target is frame 2, the reference frame 1; a completely
// decoded picture exchanges them (exchange_reference_frames).
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/decoder_state.h"

constexpr int32_t V311_MODE_INTRA = 3;
constexpr int32_t V311_MODE_INTER = 0;
constexpr int32_t V311_MODE_SKIPPED = -1;
// The slice value of a picture with two slices; any other value is one slice.
constexpr int32_t V311_TWO_SLICES = 24;

// Reads the picture header into st->v311 and st->quantizer, with the
// rounding value of the picture. Returns 0, and changes nothing, for a
// picture this decoder refuses: types 2 and 3 (which streams of this version
// never carry) and a quantiser of 0.
int getPictureHeader_311(bit_reader* br, mp4_state* st);

// The DC scale factor of a block (0..3 luma, 4 and 5 chroma) at a
// quantiser. Up to quantiser 24 it is the MPEG-4 dc_scaler; from 25 on the
// encoders of this bitstream keep the rules of 9..24 (luma q + 8, chroma
// (q + 13) / 2) where MPEG-4 steepens them.
int32_t getDCscaler_311(int32_t quantiser, int32_t block);

// The pattern of an intra-picture macroblock from its 6-bit code value and
// the patterns of its left, upper and upper-left neighbours.
uint32_t predictCBP_311(int32_t left, int32_t top, int32_t top_left, uint32_t code);

// Whether a macroblock row is the first row of a slice.
bool v311_slice_starts(const mp4_state* st, int32_t mb_y);

// A vector component after the difference was added to its prediction,
// wrapped into -63..63.
int32_t v311_wrap_vector(int32_t v);
// The chroma vector component of a luma vector component.
int32_t v311_chroma_vector(int32_t m);

// The prediction of the vector of macroblock (mb_x, mb_y).
void predictMV_311(const mp4_state* st, int32_t mb_x, int32_t mb_y, int32_t* px, int32_t* py);
// Decodes the vector of macroblock (mb_x, mb_y) and stores it for its four blocks.
void getMVs_311(bit_reader* br, mp4_state* st, int32_t mb_x, int32_t mb_y);

// Writes the DC defaults of the current quantiser into the borders of the
// DC maps (st->v311.dc_default_luma and dc_default_chroma are set too).
void set_dc_borders_311(mp4_state* st);
// At the start of a slice: the row above macroblock row mb_y gets the DC
// defaults and zero first-row AC stores.
void reset_slice_row_311(mp4_state* st, int32_t mb_y);
// Predicted pictures, before an intra macroblock: neighbours that are not
// intra get the DC defaults and zero AC stores facing it.
void resetPredictors_311(mp4_state* st, int32_t mb_x, int32_t mb_y);
// DC prediction of block i of the current macroblock (st->mb_x, st->mb_y):
// stores the quantised DC in the block's map entry, sets coefficient 0 to
// it times the current DC scale and st->predict_dir (1 above, 0 left).
void predictDC_311(mp4_state* st, int32_t block_number, int32_t difference, int16_t* block);

// Intra block i of the current macroblock into the target planes. Returns
// 0 for a corrupt block (coefficient index outside 0..63, a double escape).
int blockIntra_311(const frame_planes* current, bit_reader* br, mp4_state* st, const decoder_tables* tables,
                   int16_t* block, int32_t block_number, int32_t coded);
// Inter block: dequantised coefficients placed transposed, then the 311
// inverse transform, leaving the residual in picture order. Returns 0 for a
// corrupt block.
int blockInter_311(bit_reader* br, mp4_state* st, const decoder_tables* tables, int16_t* block);

// Motion-compensated prediction of macroblock (mb_x, mb_y) from frame 1 into
// frame 2 with the macroblock's vector; positions are limited so that every
// read stays inside the reference's border.
void reconMB_311(decoder_instance* inst, int32_t mb_x, int32_t mb_y);

// Decodes every macroblock of the picture whose header was read. Returns 1
// when the picture was complete (the frames are then exchanged) and 0 when
// it stopped early on a corrupt block or at the end of the frame data.
int decodePicture_311(decoder_instance* inst, uint8_t* output, int32_t stride, int32_t render);
