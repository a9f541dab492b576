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

// The decision both forms share: the map entry of the block (null when it
// lies outside the maps) and whether to filter it; updates the luma age.
uint32_t* dering_activity_entry(dering_maps* maps, int width, int height, int bx, int by, int plane_index);
bool dering_decide(dering_maps* maps, int width, int height, int qp, int bx, int by, int plane_index, int intra,
                   int mv_x, int mv_y);
// Whether the block's two-pixel ring lies inside the macroblock-aligned picture.
bool dering_ring_inside(int width, int height, int stride, int bx, int by);

#endif
