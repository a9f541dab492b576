#ifndef ZEMB_CODEC_DERING_H
#define ZEMB_CODEC_DERING_H

// Deringing of the shown picture, 8 x 8 block by 8 x 8 block, in place in
// the display buffer. dering_prepare measures a block's activity (the sum of
// |p - m| over its 64 pixels, m = (sum + 32) >> 6) while the picture is
// decoded; dering decides at the end of the picture whether to filter it:
//
// - chroma (plane 1 or 2): when its activity is at least 640;
// - luma: an intra block starts with age 0, an inter block inherits the age
//   of the block its vector points at in the previous picture, less one
//   ((vector + 8) / 16 blocks away, toward zero; 0 outside the picture). An
//   activity of at least 640 sets the age to activity * QP / 640 (at most
//   255) and filters; otherwise a nonzero age filters. The age is kept
//   whether or not the picture is rendered; only rendered pictures change.
//
// The filter: for each pixel p with its eight neighbours N, lo and hi the
// least and greatest of p and N, m8 = sum(N) / 8; twelve samples two pixels
// away (weight 2 straight, 1 diagonal-ish) count as themselves when strictly
// between lo and hi, else as m8; f = (2 sum(N) + weighted samples) / 32 and
// g = p + (f - p) limited to -QP..QP. Pixels whose hi - lo is at most half
// the block's range (greatest hi - least lo) become g, all computed before
// any pixel changes. It reads two pixels around the block.
//
// The portable forms define the result; the SSE2 forms write the same bytes
// and maps. A block outside the maps, or whose two-pixel ring would leave
// the macroblock-aligned picture, is left alone.

#include <cstdint>

#include "codec/decoder_state.h"
#include "codec/postprocess.h"

constexpr uint32_t DERING_ACTIVITY_THRESHOLD = 640;

void dering_prepare_generic(dering_maps* maps, const uint8_t* plane, int width, int height, int stride, int qp,
                            int bx, int by, int plane_index);
void dering_generic(dering_maps* maps, uint8_t* plane, int width, int height, int stride, int qp, int bx, int by,
                    int plane_index, int intra, int mv_x, int mv_y, int render);

void dering_prepare_sse2(dering_maps* maps, const uint8_t* plane, int width, int height, int stride, int qp, int bx,
                         int by, int plane_index);
void dering_sse2(dering_maps* maps, uint8_t* plane, int width, int height, int stride, int qp, int bx, int by,
                 int plane_index, int intra, int mv_x, int mv_y, int render);
void dering_avx2(dering_maps* maps, uint8_t* plane, int width, int height, int stride, int qp, int bx, int by,
                 int plane_index, int intra, int mv_x, int mv_y, int render);

// The activities of the six blocks of a macroblock, in the order of the
// display step: the four luma blocks, then U and V (dering_prepare of each).
void dering_prepare_mb_generic(dering_maps* maps, const frame_planes* planes, int luma_stride, int width, int height,
                               int mx, int my);
void dering_prepare_mb_sse2(dering_maps* maps, const frame_planes* planes, int luma_stride, int width, int height,
                            int mx, int my);
void dering_prepare_mb_avx2(dering_maps* maps, const frame_planes* planes, int luma_stride, int width, int height,
                            int mx, int my);

// The decision every form shares: the map entry of the block (null when it
// lies outside the maps) and whether to filter it; updates the luma age.
// Inline, because the finishing step asks it of every block of the picture
// and most blocks are left alone.
namespace dering_detail {

// Blocks across and down a plane (a negative size counts as none).
inline int blocks_of(int size)
{
    return size > 0 ? (size + 7) >> 3 : 0;
}

// Vector components in half samples to blocks, to the nearest, toward zero.
inline int blocks_moved(int v)
{
    return (v + 8) / 16;
}

}  // namespace dering_detail

inline uint32_t* dering_activity_entry(dering_maps* maps, int width, int height, int bx, int by, int plane_index)
{
    const int bw = dering_detail::blocks_of(width);
    const int bh = dering_detail::blocks_of(height);
    if (static_cast<unsigned>(bx) >= static_cast<unsigned>(bw) || static_cast<unsigned>(by) >= static_cast<unsigned>(bh)) {
        return nullptr;
    }
    const int index = by * bw + bx;
    if (plane_index == 0) {
        return index < maps->luma_blocks ? maps->luma_activity + index : nullptr;
    }
    if (index >= maps->chroma_blocks) {
        return nullptr;
    }
    return (plane_index == 1 ? maps->u_activity : maps->v_activity) + index;
}

inline bool dering_decide(dering_maps* maps, int width, int height, int qp, int bx, int by, int plane_index,
                          int intra, int mv_x, int mv_y)
{
    const uint32_t* activity = dering_activity_entry(maps, width, height, bx, by, plane_index);
    if (!activity) {
        return false;
    }
    if (plane_index != 0) {
        return *activity >= DERING_ACTIVITY_THRESHOLD;
    }
    const int bw = dering_detail::blocks_of(width);
    const int bh = dering_detail::blocks_of(height);
    const int i = by * bw + bx;
    // Without branches on the pixels' data: which way a block goes is hard
    // to predict, and every block of the picture comes through here.
    const int tx = bx + dering_detail::blocks_moved(mv_x);
    const int ty = by + dering_detail::blocks_moved(mv_y);
    const bool inherits =
        !intra && static_cast<unsigned>(tx) < static_cast<unsigned>(bw) && static_cast<unsigned>(ty) < static_cast<unsigned>(bh);
    const uint8_t previous = maps->age_previous[inherits ? ty * bw + tx : i];
    const uint32_t inherited = inherits && previous > 0 ? previous - 1u : 0u;
    // A block that rings very strongly keeps the longest age a byte holds;
    // the inherited age does not matter then.
    const uint32_t q = static_cast<uint32_t>(postprocess_qp(qp));
    const uint32_t strength = *activity * q / DERING_ACTIVITY_THRESHOLD;
    const bool strong = *activity >= DERING_ACTIVITY_THRESHOLD;
    const uint32_t age = strong ? (strength > 255 ? 255 : strength) : inherited;
    maps->age_current[i] = static_cast<uint8_t>(age);
    return strong || inherited != 0;
}

// Whether the block's two-pixel ring lies inside the macroblock-aligned picture.
inline bool dering_ring_inside(int width, int height, int stride, int bx, int by)
{
    const int aligned_width = (width + 15) / 16 * 16;
    const int aligned_height = (height + 15) / 16 * 16;
    return 8 * bx >= 2 && 8 * by >= 2 && 8 * bx + 10 <= aligned_width && 8 * bx + 10 <= stride &&
           8 * by + 10 <= aligned_height;
}

#endif
