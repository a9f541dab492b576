#ifndef ZEMB_CODEC_POSTPROCESS_H
#define ZEMB_CODEC_POSTPROCESS_H

// Deblocking of the shown picture: postprocess copies one macroblock from the
// decoded picture into the display buffer and smooths the block edges the
// post-processing mask selects, with the macroblock's quantiser as the
// measure of how strong an edge may be before it counts as picture content.
//
// Mask bits: 1 luma across vertical edges (horizontal filtering), 2 luma
// across horizontal edges, 4 and 8 the same for chroma; 16 and 32 select
// deringing (dering.h) and do not change what postprocess does.
//
// Ten pixels s0..s9 of one row (vertical edge) or column (horizontal edge)
// straddle an edge between s4 and s5; only s1..s8 change. A group of lines
// (4 rows of a vertical edge, the 8 columns of a horizontal one) is flat when
// at least 9 of its neighbour pairs (s1, s2) .. (s7, s8) differ by at most 2.
// A flat group passes the range test when |s1 - s8| < 2 QP in its first row
// (vertical edge) or |s1 - s8| <= 2 QP in every column (horizontal edge), and
// then gets the nine-tap low-pass of ISO/IEC 14496-2 Annex F with the end
// values L = |s0 - s1| < QP ? s0 : s1 and R = |s8 - s9| < QP ? s9 : s8. Any
// other group gets the Annex F default filter on each line (s4 and s5 move
// toward each other by at most half their difference).
//
// The portable forms (_generic) define the result; the SSE2 forms write the
// same bytes. QP outside 0..31 is limited to it.

#include <cstdint>

#include "codec/decoder_state.h"

// One macroblock (the function table's postprocess). Nothing happens when the
// picture is not rendered: the display buffer is only ever read for output.
// Luma row groups that begin below the picture's last row are left out;
// chroma always does both row groups of the macroblock. The planes must hold
// the whole macroblock-aligned picture: 16 luma and 8 chroma rows for every
// macroblock row.
void postprocess_generic(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride, int width,
                         int height, const int32_t* quant_store, int store_stride, int mask, const mp4_state* state,
                         int mb_x, int mb_y);
// The SIMD forms (postprocess_simd.h) of every instruction set.
#define ZEMB_POSTPROCESS_FORMS(suffix) \
    void postprocess_##suffix(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride, \
                              int width, int height, const int32_t* quant_store, int store_stride, int mask, \
                              const mp4_state* state, int mb_x, int mb_y); \
    void deblock_horiz_edge_##suffix(uint8_t* s0, int stride, int qp); \
    void deblock_vert_edge_##suffix(uint8_t* s0, int stride, int qp); \
    void deblock_horiz_edge_pair_##suffix(uint8_t* s0, int stride, int qp); \
    void deblock_horiz_default_filter_##suffix(uint8_t* s0, int stride, int qp);
ZEMB_POSTPROCESS_FORMS(sse2)
ZEMB_POSTPROCESS_FORMS(ssse3)
ZEMB_POSTPROCESS_FORMS(avx2)
#undef ZEMB_POSTPROCESS_FORMS

// The edge filters, given the address of the first s0.
// Vertical edge: four rows, s0 at x - 5 of each.
typedef void (*deblock_edge_fn)(uint8_t* s0, int stride, int qp);

void deblock_horiz_edge_generic(uint8_t* s0, int stride, int qp);
void deblock_vert_edge_generic(uint8_t* s0, int stride, int qp);

// The two vertical edges of a luma row group, at s0 + 5 and s0 + 13 (the
// left edge of a macroblock and the one inside it), one after the other.
void deblock_horiz_edge_pair_generic(uint8_t* s0, int stride, int qp);

// The default filter alone on the four rows of a vertical edge.
void deblock_horiz_default_filter_generic(uint8_t* s0, int stride, int qp);

// The edge filters of one form: horiz_edge filters a vertical edge (s0 of
// its first row), horiz_edge_pair two of them eight pixels apart, vert_edge a
// horizontal edge (s0 of its first column, five rows above the edge).
struct deblock_edge_filters {
    deblock_edge_fn horiz_edge;
    deblock_edge_fn horiz_edge_pair;
    deblock_edge_fn vert_edge;
};

// The macroblock walk both forms share.
void postprocess_macroblock(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride,
                            int height, const int32_t* quant_store, int store_stride, int mask, int mb_x, int mb_y,
                            const deblock_edge_filters& filters);

inline int postprocess_qp(int32_t qp)
{
    return qp < 0 ? 0 : (qp > 31 ? 31 : qp);
}

#endif
