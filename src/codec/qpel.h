// Quarter-sample interpolation of luma predictions (ISO/IEC 14496-2 7.6.2):
// half-sample values from an 8-tap filter over the block's reference area,
// mirrored at the area's edges, and quarter-sample values by averaging
// neighbouring full- and half-sample values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// 8 horizontal half-sample values; output i from src[i .. i + 7].
void qpel_filtering_8tap_hor_generic(const uint8_t* src, int rc, uint8_t* dst);
// 8 vertical half-sample values; output i from sample i of source rows 0..7.
void qpel_filtering_8tap_ver_generic(const uint8_t* src, int rc, int pitch, uint8_t* dst);

void qpel_filtering_8tap_hor_sse2(const uint8_t* src, int rc, uint8_t* dst);
void qpel_filtering_8tap_ver_sse2(const uint8_t* src, int rc, int pitch, uint8_t* dst);

// The filter value of the eight samples s[0..7] around a half-sample position.
uint8_t qpel_filter_tap8(const uint8_t* s, int step, int rc);

// dst = (a + b + 1 - rc) >> 1 over 8x8 or 16x16 samples. The destination
// must not overlap the sources.
void qpel_average2_8(
    const uint8_t* a, const uint8_t* b, uint8_t* dst, int pitchA, int pitchB, int dstPitch, int rc);
void qpel_average2_16(
    const uint8_t* a, const uint8_t* b, uint8_t* dst, int pitchA, int pitchB, int dstPitch, int rc);
// dst = (a + b + g + h + 2 - rc) >> 2 over 8x8 or 16x16 samples.
void qpel_average4_8(const uint8_t* a, const uint8_t* b, const uint8_t* g, const uint8_t* h, uint8_t* dst,
    int pitchA, int pitchB, int pitchG, int pitchH, int dstPitch, int rc);
void qpel_average4_16(const uint8_t* a, const uint8_t* b, const uint8_t* g, const uint8_t* h, uint8_t* dst,
    int pitchA, int pitchB, int pitchG, int pitchH, int dstPitch, int rc);

// The planes of one block's interpolation, rewritten for every block; each
// is QPEL_PLANE_PITCH x QPEL_PLANE_PITCH bytes with that pitch:
// f: the (N + 7) x (N + 7) reference area, sample (x, y) at row y + 3, column x + 3;
// h: N + 7 rows (block rows -3 .. N + 3) of N horizontal half-samples;
// v: N rows of N + 1 vertical half-samples;
// c: N rows of N centre half-samples.
constexpr int QPEL_PLANE_PITCH = 24;
struct qpel_planes {
    uint8_t* f;
    uint8_t* h;
    uint8_t* v;
    uint8_t* c;
};

using qpel_hor_filter = void (*)(const uint8_t* src, int rc, uint8_t* dst);
using qpel_ver_filter = void (*)(const uint8_t* src, int rc, int pitch, uint8_t* dst);

// The prediction of one N x N block (N = 8 or 16) whose top-left sample is at
// (x, y) of the reference plane, moved by the quarter-sample vector (vx, vy).
// dst is the destination's top-left sample. refWidth x refHeight is the
// reference area that bounds the vector; the plane must carry a replicated
// border of 16 samples on every side. The filters are the forms in use.
void qpel_predict_block(const qpel_planes& work, const uint8_t* ref, int refPitch, uint8_t* dst, int dstPitch,
    int x, int y, int vx, int vy, int n, int rc, int refWidth, int refHeight, qpel_hor_filter hor,
    qpel_ver_filter ver);

// The block prediction of each form: the portable one with the portable
// filters, the SSE2 one with the SSE2 filters (both qpel_predict_block), and
// the AVX2 one on whole rows (qpel_avx2.cpp). The AVX2 form leaves the
// working planes alone.
void qpel_predict_generic(const qpel_planes& work, const uint8_t* ref, int refPitch, uint8_t* dst, int dstPitch,
    int x, int y, int vx, int vy, int n, int rc, int refWidth, int refHeight);
void qpel_predict_sse2(const qpel_planes& work, const uint8_t* ref, int refPitch, uint8_t* dst, int dstPitch,
    int x, int y, int vx, int vy, int n, int rc, int refWidth, int refHeight);
void qpel_predict_avx2(const qpel_planes& work, const uint8_t* ref, int refPitch, uint8_t* dst, int dstPitch,
    int x, int y, int vx, int vy, int n, int rc, int refWidth, int refHeight);

// Where qpel_predict_block copies its block from (any size) when the
// clamped position is a full-sample one; null when it filters. Inline: the
// B macroblocks ask for every block.
inline const uint8_t* qpel_copy_source(const uint8_t* ref, int refPitch, int x, int y, int vx, int vy, int refWidth,
    int refHeight)
{
    const int64_t qx = std::clamp<int64_t>(4 * int64_t{x} + vx, -60, 4 * int64_t{refWidth} - 4);
    const int64_t qy = std::clamp<int64_t>(4 * int64_t{y} + vy, -60, 4 * int64_t{refHeight} - 4);
    if ((qx | qy) & 3)
        return nullptr;
    return ref + static_cast<ptrdiff_t>(qx >> 2) + static_cast<ptrdiff_t>(qy >> 2) * refPitch;
}

struct decoder_instance;

// Where recon_comp_qpel writes.
enum qpel_destination {
    QPEL_INTO_PICTURE = 0,  // dst is the plane origin; the block goes to (x, y)
    QPEL_INTO_BUFFER = 1,   // dst is the first sample of a work buffer
};

// The quarter-sample prediction of the n x n luma block at (x, y) of the
// reference plane ref (its origin, the first picture sample) with the
// quarter-sample vector (vx, vy): the instance's rounding control, reference
// area, working planes and the filters of the table in use.
void recon_comp_qpel(decoder_instance* inst, const uint8_t* ref, uint8_t* dst, int src_pitch, int dst_pitch, int x,
    int y, int vx, int vy, int n, qpel_destination destination);
