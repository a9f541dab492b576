// Macroblocks of B pictures: predicted forward from the older reference
// (frame 2), backward from the newer one (frame 1), from both (interpolated)
// or in direct mode from the co-located vectors of the newer reference, and
// written into frame 0. B pictures are never references: nothing here
// touches frames 1 and 2, the mode map, the not-coded map or the co-located
// vectors.
#pragma once

#include <cstdint>

struct bit_reader;
struct decoder_instance;
struct decoder_tables;
struct mp4_state;

// B macroblock types (mb_type).
constexpr int32_t B_DIRECT = 0;
constexpr int32_t B_INTERPOLATED = 1;
constexpr int32_t B_BACKWARD = 2;
constexpr int32_t B_FORWARD = 3;

// modb codes: 1 direct mode without mb_type and cbpb; 01 mb_type follows,
// cbpb 0; 00 mb_type and a 6-bit cbpb follow.
constexpr int32_t MODB_DIRECT = 0;
constexpr int32_t MODB_TYPE = 1;
constexpr int32_t MODB_TYPE_CBPB = 2;

// One B macroblock at the current position. Reports 1 with the macroblock
// predicted, its residual added, shown and the position advanced; 0 for an
// invalid mb_type or vector code, which leaves the position alone (the
// macroblock loop tries again at the current bit position).
int b_macroblock(decoder_instance* inst);

// Whether the macroblock at the current position is skipped without reading
// any bits: the co-located macroblock of the newest reference was not coded
// and that reference is no S picture.
bool b_macroblock_skipped(const mp4_state* state);

// Reads one vector difference pair of macroblock (col, row) for mode
// B_FORWARD (forward fcode and predictor), B_BACKWARD (backward fcode and
// predictor) or B_DIRECT (the delta of direct mode: fcode 1, predictor 0),
// and stores it: forward and backward vectors also become their predictors,
// the delta goes into the forward vector's place. Returns 0 for an invalid code.
int b_vector(bit_reader* br, mp4_state* state, const decoder_tables* tables, int col, int row, int mode);

// The direct-mode vectors of one luma block from its co-located vector (co)
// and the delta, for each component: forward = co * trb / trd + delta;
// backward = forward - co when the delta is not 0, else (trb - trd) * co /
// trd (divisions truncating toward zero). With trd 0 the references share a
// time and the scaled terms are 0. Results are held within +-MAX_B_VECTOR.
void direct_vector(int32_t co, int32_t delta, int32_t trb, int32_t trd, int32_t* forward, int32_t* backward);

// Direct-mode vectors beyond this reach past every clamped position anyway.
constexpr int32_t MAX_B_VECTOR = 1 << 16;
