// Portable quarter-sample interpolation.

#include "codec/qpel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// Predicts an 8x8 or 16x16 block at a quarter-sample position by copying, filtering and averaging
// reference samples. qpel_predict_block clamps the position and copies directly when it falls on
// full samples. Otherwise it fills plane f with a mirrored reference area, derives h and v from f
// and c from h, then averages the planes nearest the target. That order matters, because each
// plane is read by the next step. The filter weights sum to 256, so flat areas keep their value,
// and rc lowers only exact ties: a weighted sum of 128 gives 1 with rc 0 and 0 with rc 1.
uint8_t qpel_filter_tap8(const uint8_t* s, int step, int rc)
{
    const int v = 160 * (s[3 * step] + s[4 * step]) - 48 * (s[2 * step] + s[5 * step]) +
        24 * (s[1 * step] + s[6 * step]) - 8 * (s[0] + s[7 * step]) + 128 - rc;
    return static_cast<uint8_t>(std::clamp(v >> 8, 0, 255));
}

void qpel_filtering_8tap_hor_generic(const uint8_t* src, int rc, uint8_t* dst)
{
    // The last output reads src[7..14], so 15 samples must be readable from src.
    for (int i = 0; i < 8; ++i)
        dst[i] = qpel_filter_tap8(src + i, 1, rc);
}

void qpel_filtering_8tap_ver_generic(const uint8_t* src, int rc, int pitch, uint8_t* dst)
{
    for (int i = 0; i < 8; ++i)
        dst[i] = qpel_filter_tap8(src + i, pitch, rc);
}

namespace {

// The destination never overlaps the sources; saying so lets the compiler
// vectorise these loops.
template <int N>
void average2(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict dst, int pitchA,
    int pitchB, int dstPitch, int rc)
{
    // rc decides which way halves go: 10 and 11 average to 11 with rc 0 and to 10 with rc 1.
    for (int y = 0; y < N; ++y, a += pitchA, b += pitchB, dst += dstPitch)
        for (int x = 0; x < N; ++x)
            dst[x] = static_cast<uint8_t>((a[x] + b[x] + 1 - rc) >> 1);
}

template <int N>
void average4(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict g,
    const uint8_t* __restrict h, uint8_t* __restrict dst, int pitchA, int pitchB, int pitchG, int pitchH,
    int dstPitch, int rc)
{
    for (int y = 0; y < N; ++y, a += pitchA, b += pitchB, g += pitchG, h += pitchH, dst += dstPitch)
        for (int x = 0; x < N; ++x)
            dst[x] = static_cast<uint8_t>((a[x] + b[x] + g[x] + h[x] + 2 - rc) >> 2);
}

// Fixed sizes, so that the row copies are plain moves rather than calls.
template <int N>
void copyRows(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch)
{
    for (int y = 0; y < N; ++y, src += srcPitch, dst += dstPitch)
        std::memcpy(dst, src, N);
}

void copyBlock(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int n)
{
    // Any n other than 16 is handled as 8.
    if (n == 16)
        copyRows<16>(src, srcPitch, dst, dstPitch);
    else
        copyRows<8>(src, srcPitch, dst, dstPitch);
}

// The (n + 1) x (n + 1) reference samples from the block's full-sample
// position, mirrored three samples outward on every side.
template <int N>
void fillReferenceArea(uint8_t* f, const uint8_t* src, int srcPitch)
{
    constexpr int P = QPEL_PLANE_PITCH;
    for (int r = 0; r <= N; ++r)
        std::memcpy(f + (r + 3) * P + 3, src + r * srcPitch, N + 1);
    // The mirror repeats the edge sample: row 2 copies row 3 and row 0 copies row 5. For N = 16,
    // row 20 copies row 19 and row 22 copies row 17.
    for (int k = 1; k <= 3; ++k) {
        std::memcpy(f + (3 - k) * P + 3, f + (3 + k - 1) * P + 3, N + 1);
        std::memcpy(f + (N + k + 3) * P + 3, f + (N + 1 - k + 3) * P + 3, N + 1);
    }
    // Columns come after rows and cover all N + 7 rows, so the corners are mirrored in both
    // directions.
    for (int r = 0; r < N + 7; ++r) {
        uint8_t* row = f + r * P + 3;
        for (int k = 1; k <= 3; ++k) {
            row[-k] = row[k - 1];
            row[N + k] = row[N + 1 - k];
        }
    }
}

void fillReferenceArea(uint8_t* f, const uint8_t* src, int srcPitch, int n)
{
    if (n == 16)
        fillReferenceArea<16>(f, src, srcPitch);
    else
        fillReferenceArea<8>(f, src, srcPitch);
}

}  // namespace

void qpel_average2_8(
    const uint8_t* a, const uint8_t* b, uint8_t* dst, int pitchA, int pitchB, int dstPitch, int rc)
{
    average2<8>(a, b, dst, pitchA, pitchB, dstPitch, rc);
}

void qpel_average2_16(
    const uint8_t* a, const uint8_t* b, uint8_t* dst, int pitchA, int pitchB, int dstPitch, int rc)
{
    average2<16>(a, b, dst, pitchA, pitchB, dstPitch, rc);
}

void qpel_average4_8(const uint8_t* a, const uint8_t* b, const uint8_t* g, const uint8_t* h, uint8_t* dst,
    int pitchA, int pitchB, int pitchG, int pitchH, int dstPitch, int rc)
{
    average4<8>(a, b, g, h, dst, pitchA, pitchB, pitchG, pitchH, dstPitch, rc);
}

void qpel_average4_16(const uint8_t* a, const uint8_t* b, const uint8_t* g, const uint8_t* h, uint8_t* dst,
    int pitchA, int pitchB, int pitchG, int pitchH, int dstPitch, int rc)
{
    average4<16>(a, b, g, h, dst, pitchA, pitchB, pitchG, pitchH, dstPitch, rc);
}

void qpel_predict_block(const qpel_planes& work, const uint8_t* ref, int refPitch, uint8_t* dst, int dstPitch,
    int x, int y, int vx, int vy, int n, int rc, int refWidth, int refHeight, qpel_hor_filter hor,
    qpel_ver_filter ver)
{
    constexpr int P = QPEL_PLANE_PITCH;

    // The clamp keeps the (n + 1) x (n + 1) reference area inside the border.
    const int qx = static_cast<int>(std::clamp<int64_t>(4 * int64_t{x} + vx, -60, 4 * int64_t{refWidth} - 4));
    // Both limits are multiples of 4, so a clamped component always lands on a full sample. At the
    // upper limit the area starts at refHeight - 1, and for n = 16 its 17 rows end at refHeight +
    // 15, the last border row.
    const int qy = static_cast<int>(std::clamp<int64_t>(4 * int64_t{y} + vy, -60, 4 * int64_t{refHeight} - 4));
    const uint8_t* src = ref + (qx >> 2) + static_cast<ptrdiff_t>(qy >> 2) * refPitch;
    // The shift rounds down and the mask stays non-negative, so they agree left of the origin: qx
    // = -5 gives sample -2 and fx = 3, which is -1.25.
    const int fx = qx & 3;
    const int fy = qy & 3;
    if (fx == 0 && fy == 0) {
        copyBlock(src, refPitch, dst, dstPitch, n);
        return;
    }

    fillReferenceArea(work.f, src, refPitch, n);
    const bool needC = fx != 0 && fy != 0;
    // With fx = 2 the target lies on the half-sample column, so the centre plane takes the place
    // of v.
    const bool needV = fy != 0 && fx != 2;
    if (fx != 0) {
        // Without the centre plane only the block's own rows of h are read.
        const int first = needC ? 0 : 3;
        // The centre filter for row r reads rows r to r + 7 of h, hence n + 7 rows.
        const int last = needC ? n + 7 : n + 3;
        for (int r = first; r < last; ++r)
            for (int c = 0; c < n; c += 8)
                hor(work.f + r * P + c, rc, work.h + r * P + c);
    }
    if (needV) {
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; c += 8)
                ver(work.f + r * P + 3 + c, rc, P, work.v + r * P + c);
            // The filters write 8 columns at a time, so column n, read when fx is 3, is computed
            // singly. The ver passed in must therefore give the same values as qpel_filter_tap8.
            if (fx == 3)
                work.v[r * P + n] = qpel_filter_tap8(work.f + r * P + 3 + n, P, rc);
        }
    }
    // The vertical filter runs over h values already rounded and limited to 0..255, so c depends
    // on h being finished.
    if (needC) {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; c += 8)
                ver(work.h + r * P + c, rc, P, work.c + r * P + c);
    }

    // "Next col" reads one sample to the right when fx is 3, "next row" one
    // row lower when fy is 3.
    const int dx = fx == 3 ? 1 : 0;
    const int dy = fy == 3 ? 1 : 0;
    // The offset of 3 skips the mirrored margin; dx and dy then pick the full sample nearest the
    // target.
    const uint8_t* full = work.f + (3 + dy) * P + 3 + dx;
    const uint8_t* hor0 = work.h + 3 * P;
    const uint8_t* horNext = hor0 + dy * P;
    const uint8_t* verNext = work.v + dx;
    const uint8_t* centre = work.c;
    auto avg2 = n == 16 ? qpel_average2_16 : qpel_average2_8;
    auto avg4 = n == 16 ? qpel_average4_16 : qpel_average4_8;

    if (fx == 0) {
        if (fy == 2)
            copyBlock(work.v, P, dst, dstPitch, n);
        else
            avg2(full, work.v, dst, P, P, dstPitch, rc);
    } else if (fx == 2) {
        if (fy == 0)
            copyBlock(hor0, P, dst, dstPitch, n);
        else if (fy == 2)
            copyBlock(centre, P, dst, dstPitch, n);
        else
            avg2(centre, horNext, dst, P, P, dstPitch, rc);
    } else {
        // For fx = 3, fy = 1 this averages the full sample one to the right, the horizontal
        // half-sample of the same row, the vertical half-sample one column right and the centre.
        if (fy == 0)
            avg2(full, hor0, dst, P, P, dstPitch, rc);
        else if (fy == 2)
            avg2(verNext, centre, dst, P, P, dstPitch, rc);
        else
            avg4(full, horNext, verNext, centre, dst, P, P, P, P, dstPitch, rc);
    }
}

void qpel_predict_generic(const qpel_planes& work, const uint8_t* ref, int refPitch, uint8_t* dst, int dstPitch,
    int x, int y, int vx, int vy, int n, int rc, int refWidth, int refHeight)
{
    qpel_predict_block(work, ref, refPitch, dst, dstPitch, x, y, vx, vy, n, rc, refWidth, refHeight,
        qpel_filtering_8tap_hor_generic, qpel_filtering_8tap_ver_generic);
}
