// Motion-compensated prediction of inter macroblocks: one vector per
// macroblock or one per luma block, half-sample and quarter-sample vectors,
// overlapped block motion compensation, the not-coded copy, the chroma
// vector derivation and the half-sample prediction into work buffers.
//
// Planes are addressed by their first picture sample (the interior address
// of decoder_instance); every plane carries a replicated border of 16 luma
// or 8 chroma samples. Vectors come from the bitstream and may have any
// value: every position is clamped so that all reads stay inside the border.
#pragma once

#include <cstdint>

struct decoder_instance;
struct mp4_state;
struct frame_planes;

// The four-vector macroblock type of P and S pictures.
constexpr int32_t MB_TYPE_INTER4V = 2;

// OBMC weights in raster order: own vector, above, below, left, right. The
// five weights of a sample add up to 8.
extern const int32_t H_matrix[5][64];

// Prediction of an inter macroblock of a P or S picture from frame 1 into
// frame 2, luma and both chroma blocks, with the vectors the macroblock layer
// stored for (mb_x, mb_y). mb_type 2 uses one vector per luma block, every
// other type the macroblock's vector. A position outside the picture does
// nothing.
void recon_mblock_inter(decoder_instance* inst, int mb_x, int mb_y, int mb_type);

// Prediction of a not-coded macroblock: the co-located samples of frame 1
// copied into frame 2, or grey while motion compensation is switched off.
void recon_mblock_not_coded(decoder_instance* inst, int mb_x, int mb_y);

// 8x8 half-sample prediction from ref into dst at (x, y) (chroma samples when
// chroma is nonzero), with the picture's half-sample kernels. Both planes
// share the pitch.
void recon_block_halfpel(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y, int vx,
                         int vy, int chroma);
// Both 8x8 chroma blocks at chroma position (x, y), U and V, as
// recon_block_halfpel predicts each.
void recon_chroma_halfpel(const mp4_state* st, const frame_planes& ref, const frame_planes& dst, int pitch, int x,
                          int y, int vx, int vy);
// The same for a 16x16 luma macroblock.
void recon_mblock_halfpel(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y, int vx,
                          int vy);

// 128 into the 8x8 or 16x16 block at (x, y).
void fill_block_grey(uint8_t* plane, int pitch, int x, int y);
void fill_mblock_grey(uint8_t* plane, int pitch, int x, int y);

// Half-sample prediction of the n x n block (n 8 or 16) at (x, y) of src,
// moved by (vx, vy), into dst with its own pitch, rounding control rc. width
// and height bound the vector: the picture's luma size, or half of it for
// chroma (chroma nonzero, n 8 only). They must not exceed the plane's
// picture size.
void predict_block_halfpel(const uint8_t* src, uint8_t* dst, int src_pitch, int dst_pitch, int n, int x, int y,
                           int vx, int vy, int rc, int width, int height, int chroma);

// Where predict_block_halfpel with these arguments copies its n x n block
// from when the (clamped) position is a full-sample one; null when it
// interpolates. The averages of two predictions read such blocks in place.
const uint8_t* halfpel_copy_source(const uint8_t* src, int src_pitch, int n, int x, int y, int vx, int vy, int width,
                                   int height, int chroma);

// predict_block_halfpel of the 8x8 U and V blocks at chroma position (x, y),
// with width and height the chroma picture size.
void predict_chroma_halfpel(const frame_planes& src, uint8_t* dst_u, uint8_t* dst_v, int src_pitch, int dst_pitch,
                            int x, int y, int vx, int vy, int rc, int width, int height);

// Overlapped prediction of the four luma blocks of macroblock (mb_x, mb_y),
// whose top-left sample is (x, y), from the vectors of the macroblock and of
// its neighbours above and to the left.
void recon_mblock_obmc(decoder_instance* inst, const uint8_t* ref_y, uint8_t* dst_y, int pitch, int x, int y,
                       int mb_x, int mb_y);

// The chroma vector component of a macroblock with one luma vector v:
// v / 2 with its lowest bit set when v has either of its two lowest bits set.
inline int chroma_vector_one(int v)
{
    return (v >> 1) | ((v & 3) != 0 ? 1 : 0);
}

// The chroma vector component of the sum s of four luma block vectors, with
// the sixteenth-sample rounding table roundtab.
inline int chroma_vector_four(int64_t s, const int32_t* roundtab)
{
    if (s == 0) {
        return 0;
    }
    const int64_t a = s < 0 ? -s : s;
    const int64_t u = roundtab[a & 15] + 2 * (a >> 4);
    return static_cast<int>(s < 0 ? -u : u);
}

// How the chroma vector of a macroblock comes from its luma vectors. Chosen
// once per picture (choose_chroma_rule), read by every chroma prediction.
enum chroma_vector_rule : int32_t {
    // Half-sample luma vectors enter the chroma rules as they are.
    CHROMA_OF_HALF_SAMPLES = 0,
    // A quarter-sample component is halved with truncation toward zero, each
    // block vector on its own before four are summed. Halving by the chroma
    // rounding instead moves the chroma of +-1, +-9, ... quarter samples half
    // a sample away from where encoders predicted it, and the error builds up
    // from picture to picture.
    CHROMA_OF_HALVED_QUARTERS = 1,
    // Quarter-sample vectors enter the chroma rules as they are and the
    // result is halved once more by the one-vector rule: the rule the
    // streams that carry the decoder's own user-data marker were written
    // with.
    CHROMA_HALVED_AFTER = 2,
};

// The rule of the picture about to be decoded: by the layer's vector units
// and whether the stream carries the decoder's own marker.
void choose_chroma_rule(mp4_state* st);

// A luma vector component as the chroma rules take it.
inline int64_t chroma_luma_term(int64_t v, int32_t rule)
{
    return rule == CHROMA_OF_HALVED_QUARTERS ? v / 2 : v;
}

// The chroma vector component u that the one-vector or four-vector rule
// gave, finished by the rule.
inline int chroma_vector_finish(int u, int32_t rule)
{
    return rule == CHROMA_HALVED_AFTER ? chroma_vector_one(u) : u;
}

// The chroma vector component of a macroblock with one luma vector v.
inline int chroma_vector_of_one(int v, int32_t rule)
{
    return chroma_vector_finish(chroma_vector_one(static_cast<int>(chroma_luma_term(v, rule))), rule);
}

// The chroma vector component of the sum s of four chroma_luma_term terms.
inline int chroma_vector_of_sum(int64_t s, const int32_t* roundtab, int32_t rule)
{
    return chroma_vector_finish(chroma_vector_four(s, roundtab), rule);
}

// Blends five 8x8 predictions (pitch 8, in the order of H_matrix) into dst:
// (sum of prediction times weight + 4) >> 3 per sample.
void obmc_blend_block_generic(const uint8_t* predictions, uint8_t* dst, int pitch);
void obmc_blend_block_sse2(const uint8_t* predictions, uint8_t* dst, int pitch);
