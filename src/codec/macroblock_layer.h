// Macroblock layer of I and P pictures outside data partitioning: the
// macroblock header codes, the vectors with their median prediction, the
// running quantiser, the blocks and the display step of every finished
// macroblock. The code readers and the vector decoding serve the partition
// decoders as well.
#pragma once

#include <cstdint>

struct bit_reader;
struct decoder_instance;
struct decoder_tables;
struct mp4_state;

// Macroblock types.
constexpr int32_t MB_INTER = 0;
constexpr int32_t MB_INTER_Q = 1;
constexpr int32_t MB_INTER4V = 2;
constexpr int32_t MB_INTRA = 3;
constexpr int32_t MB_INTRA_Q = 4;
constexpr int32_t MB_STUFFING = 7;

// Bits of a macroblock stuffing code of I pictures (000000001).
constexpr int MCBPC_STUFFING_BITS = 9;

// MCBPC: the table value (type in bits 0..2, CBPC in bits 4..5), VLC_INVALID
// (type 7) for bits that start no code, which are then not consumed.
int32_t read_mcbpc_intra(bit_reader* br, const decoder_tables* tables);
int32_t read_mcbpc_inter(bit_reader* br, const decoder_tables* tables);
// CBPY as coded for intra macroblocks (inter ones use 15 minus it);
// VLC_INVALID for bits that start no code.
int32_t read_cbpy(bit_reader* br, const decoder_tables* tables);
// DQUANT: moves the running quantiser by -1, -2, +1 or +2, within 1..31, and
// resets the intra-DC-VLC switch.
void read_dquant(bit_reader* br, mp4_state* state, const decoder_tables* tables);
void apply_dquant(mp4_state* state, int32_t step);

// One vector component: the motion code with r residual bits (fcode - 1)
// added to the prediction and wrapped into -32 * 2^r .. 32 * 2^r - 1. False
// for bits that start no code. The prediction must lie in that range.
bool read_vector_component(bit_reader* br, const decoder_tables* tables, int r, int32_t prediction, int32_t* out);

// Reads one vector difference pair of macroblock (col, row), adds the
// prediction and stores the vector: block -1 for the whole macroblock, else
// luma block 0..3. Returns 0 for an invalid code or a vector beyond +-1024.
int decode_vector(bit_reader* br, mp4_state* state, const decoder_tables* tables, int col, int row, int block);
// The median prediction of one component (0 x, 1 y) of a block's vector.
int32_t predict_vector(const mp4_state* state, int col, int row, int block, int component);
// Sets the vectors of the four blocks of macroblock (col, row).
void set_macroblock_vectors(mp4_state* state, int col, int row, int32_t x, int32_t y);

// Whether the picture is an S picture of a layer with GMC sprites, whose
// macroblocks may be warped (mcsel, not-coded macroblocks).
bool gmc_picture(const mp4_state* state);

// One macroblock of an I picture, or of a P or S picture. They report whether a
// macroblock was decoded; column and row advance only then.
int i_macroblock(decoder_instance* inst);
int p_macroblock(decoder_instance* inst);

// The end of every decoded macroblock: its quantiser, the display step
// unless held back, and the next position.
void finish_macroblock(decoder_instance* inst, bool display);

// Whether motion compensation is built into this core; without it P pictures
// are not decoded.
bool motion_compensation_available();

// Prediction of an inter or not-coded macroblock of a P picture into frame 2.
void predict_inter_macroblock(decoder_instance* inst, int mb_x, int mb_y, int mb_type);
void predict_not_coded_macroblock(decoder_instance* inst, int mb_x, int mb_y);
