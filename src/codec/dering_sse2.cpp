// SSE2 deringing: the activity with the sum-of-absolute-differences
// instruction, the filter one block row (8 pixels in 16-bit lanes) at a time.
#include "codec/dering.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "codec/postprocess.h"

namespace {

// SSE2 deringing with the same two passes as the portable form: activities are measured into the
// maps, then dering_decide reads them to choose the blocks that filter_block rewrites. Measuring
// works on packed bytes, either for a single block or for a whole macroblock with two blocks per
// register. Filtering widens pixels to 16-bit lanes, loads the block and its two-pixel ring first,
// and only then computes and stores row by row. The small helpers at the top supply the lane
// selection and the horizontal minimum and maximum that the filter needs.
inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The value must fit a signed 16-bit lane; the callers pass 255, half a pixel range and the QP
// limit.
inline __m128i words(int v)
{
    return _mm_set1_epi16(static_cast<int16_t>(v));
}

// Each mask lane must be all ones or all zeros, as the compare instructions produce, or bits of
// both inputs would mix.
inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// s when lo < s < hi, else m8.
inline __m128i inside_or(__m128i s, __m128i lo, __m128i hi, __m128i m8)
{
    // Signed compares are right here because the lanes hold widened bytes, 0 to 255, and never
    // reach the sign bit.
    return select(_mm_and_si128(_mm_cmpgt_epi16(s, lo), _mm_cmplt_epi16(s, hi)), s, m8);
}

// Folds eight lanes into one by comparing the register with itself after swapping 64-bit halves,
// then 32-bit pairs, then neighbouring words; the low lane ends up with the maximum.
inline int16_t lane_max(__m128i v)
{
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_max_epi16(v, _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)));
    // The move brings out two lanes, and the cast keeps just the low one.
    return static_cast<int16_t>(_mm_cvtsi128_si32(v));
}

// The same three folds as lane_max, with the minimum.
inline int16_t lane_min(__m128i v)
{
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_epi16(v, _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<int16_t>(_mm_cvtsi128_si32(v));
}

}  // namespace

void dering_prepare_sse2(dering_maps* maps, const uint8_t* plane, int width, int height, int stride, int, int bx,
                         int by, int plane_index)
{
    uint32_t* entry = dering_activity_entry(maps, width, height, bx, by, plane_index);
    if (!entry) {
        return;
    }
    const uint8_t* block = plane + 8 * by * stride + 8 * bx;
    __m128i rows[4];
    __m128i sum = _mm_setzero_si128();
    for (int r = 0; r < 4; ++r) {
        // Two rows share a register, so four registers hold all 64 pixels.
        rows[r] = _mm_unpacklo_epi64(load8(block + 2 * r * stride), load8(block + (2 * r + 1) * stride));
        // Against zero, the sum of absolute differences is a plain byte sum, one total for each
        // 8-byte half.
        sum = _mm_add_epi64(sum, _mm_sad_epu8(rows[r], _mm_setzero_si128()));
    }
    const uint32_t total = static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
    // The total is at most 64 * 255, so the mean fits a byte. The cast to char keeps the bit
    // pattern, and _mm_sad_epu8 reads it as unsigned.
    const __m128i mean = _mm_set1_epi8(static_cast<char>((total + 32) >> 6));
    __m128i activity = _mm_setzero_si128();
    for (int r = 0; r < 4; ++r) {
        activity = _mm_add_epi64(activity, _mm_sad_epu8(rows[r], mean));
    }
    *entry = static_cast<uint32_t>(_mm_cvtsi128_si32(activity) + _mm_cvtsi128_si32(_mm_srli_si128(activity, 8)));
}

namespace {

__attribute__((noinline)) void filter_block(uint8_t* block, int stride, int qp)
{
    const __m128i zero = _mm_setzero_si128();
    // px[r + 2][dx + 2]: row r (-2..9) shifted by dx (-2..2), as words.
    __m128i px[12][5];
    // Rows and columns -2 to 9 are read, exactly the ring dering_ring_inside checks, so the caller
    // must have made that check.
    for (int r = -2; r < 10; ++r) {
        for (int dx = -2; dx <= 2; ++dx) {
            px[r + 2][dx + 2] = _mm_unpacklo_epi8(load8(block + r * stride + dx), zero);
        }
    }
    // The least, greatest and sum of the three pixels around each column of
    // rows -1..8, shared by the three centre rows that see them.
    __m128i row_lo[12];
    // Entries 0 and 11 of these three arrays stay unset: the outermost rows serve only as distant
    // samples, never as neighbours.
    __m128i row_hi[12];
    __m128i row_sum[12];
    __m128i lo_all = words(255);
    __m128i hi_all = zero;
    for (int j = 1; j < 11; ++j) {
        row_lo[j] = _mm_min_epi16(_mm_min_epi16(px[j][1], px[j][2]), px[j][3]);
        row_hi[j] = _mm_max_epi16(_mm_max_epi16(px[j][1], px[j][2]), px[j][3]);
        row_sum[j] = _mm_add_epi16(_mm_add_epi16(px[j][1], px[j][2]), px[j][3]);
        // Lane c of row_lo already covers columns c - 1 to c + 1, so over rows -1 to 8 this
        // gathers the least lo of the 64 pixels, as block_lo does in the portable form.
        lo_all = _mm_min_epi16(lo_all, row_lo[j]);
        hi_all = _mm_max_epi16(hi_all, row_hi[j]);
    }
    const __m128i threshold = words((lane_max(hi_all) - lane_min(lo_all)) / 2);
    const __m128i limit = words(qp);
    const __m128i negative_limit = _mm_sub_epi16(zero, limit);
    for (int r = 0; r < 8; ++r) {
        const __m128i* above2 = px[r];
        const __m128i* above = px[r + 1];
        const __m128i* row = px[r + 2];
        const __m128i* below = px[r + 3];
        const __m128i* below2 = px[r + 4];
        const __m128i p = row[2];
        const __m128i lo = _mm_min_epi16(_mm_min_epi16(row_lo[r + 1], row_lo[r + 2]), row_lo[r + 3]);
        const __m128i hi = _mm_max_epi16(_mm_max_epi16(row_hi[r + 1], row_hi[r + 2]), row_hi[r + 3]);
        // The three row sums include the centre pixel, so it is taken out to leave the eight
        // neighbours.
        const __m128i sum_n = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(row_sum[r + 1], row_sum[r + 2]), row_sum[r + 3]), p);
        // The sum is not negative, so the shift equals the portable division by 8.
        const __m128i m8 = _mm_srli_epi16(sum_n, 3);
        const __m128i straight = _mm_add_epi16(
            _mm_add_epi16(inside_or(above2[2], lo, hi, m8), inside_or(below2[2], lo, hi, m8)),
            _mm_add_epi16(inside_or(row[0], lo, hi, m8), inside_or(row[4], lo, hi, m8)));
        const __m128i aside[8] = {above2[1], above2[3], below2[1], below2[3], above[0], below[0], above[4], below[4]};
        // One shift doubles both the weight 2 samples and the neighbour sum; the weight 1 samples
        // are added afterwards. The final total is at most 32 * 255 = 8160, which fits a signed
        // lane.
        __m128i weighted = _mm_slli_epi16(_mm_add_epi16(straight, sum_n), 1);
        for (const __m128i& s : aside) {
            weighted = _mm_add_epi16(weighted, inside_or(s, lo, hi, m8));
        }
        const __m128i f = _mm_srli_epi16(weighted, 5);
        // Signed minimum and maximum are needed as f - p can be negative: p = 100, f = 90 and a
        // limit of 4 give -4, so the pixel becomes 96.
        const __m128i change = _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(f, p), negative_limit), limit);
        const __m128i smoothed = _mm_add_epi16(p, change);
        // The mask marks pixels to keep, the reverse of the portable <= test, because SSE2 offers
        // greater-than for these lanes; a range equal to the threshold is still smoothed.
        const __m128i result = select(_mm_cmpgt_epi16(_mm_sub_epi16(hi, lo), threshold), p, smoothed);
        // Every pixel was read before the loop, so changed rows feed no later row.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block + r * stride), _mm_packus_epi16(result, result));
    }
}

}  // namespace

void dering_sse2(dering_maps* maps, uint8_t* plane, int width, int height, int stride, int qp, int bx, int by,
                 int plane_index, int intra, int mv_x, int mv_y, int render)
{
    // The decision stays first so that the luma age is updated even for a picture that is not
    // rendered.
    if (!dering_decide(maps, width, height, qp, bx, by, plane_index, intra, mv_x, mv_y) || !render ||
        !dering_ring_inside(width, height, stride, bx, by)) {
        return;
    }
    filter_block(plane + 8 * by * stride + 8 * bx, stride, postprocess_qp(qp));
}

namespace {

// The activities of two 8x8 blocks side by side: rows[r] holds row r of the
// left block in its low 8 bytes and of the right block in its high 8 bytes.
inline void activities(const __m128i* rows, uint32_t* left, uint32_t* right)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int r = 0; r < 8; ++r) {
        sum = _mm_add_epi64(sum, _mm_sad_epu8(rows[r], zero));
    }
    const uint32_t l = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    const uint32_t h = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
    // Each block needs its own mean, so the register carries the left one in its low half and the
    // right one in its high half.
    const __m128i means = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>((l + 32) >> 6)),
                                             _mm_set1_epi8(static_cast<char>((h + 32) >> 6)));
    __m128i activity = zero;
    for (int r = 0; r < 8; ++r) {
        activity = _mm_add_epi64(activity, _mm_sad_epu8(rows[r], means));
    }
    *left = static_cast<uint32_t>(_mm_cvtsi128_si32(activity));
    *right = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(activity, 8)));
}

// dering_activity_entry's rule, for the blocks of one macroblock.
inline void store_activity(dering_maps* maps, int width, int height, int bx, int by, int plane_index,
                           uint32_t activity)
{
    const int bw = width > 0 ? (width + 7) >> 3 : 0;
    const int bh = height > 0 ? (height + 7) >> 3 : 0;
    // Only the upper bounds are tested, so block positions must not be negative. A width of 20
    // gives 3 blocks across: in macroblock 1, block 2 is stored and block 3 is dropped.
    if (bx >= bw || by >= bh) {
        return;
    }
    const int index = by * bw + bx;
    if (index < (plane_index == 0 ? maps->luma_blocks : maps->chroma_blocks)) {
        uint32_t* map = plane_index == 0 ? maps->luma_activity : (plane_index == 1 ? maps->u_activity : maps->v_activity);
        map[index] = activity;
    }
}

}  // namespace

void dering_prepare_mb_sse2(dering_maps* maps, const frame_planes* planes, int luma_stride, int width, int height,
                            int mx, int my)
{
    // Each pass measures two luma blocks side by side, first the upper pair, then the lower.
    for (int half = 0; half < 2; ++half) {
        const uint8_t* top = planes->y + static_cast<ptrdiff_t>(16 * my + 8 * half) * luma_stride + 16 * mx;
        __m128i rows[8];
        for (int r = 0; r < 8; ++r) {
            // Pixels are read before store_activity checks the bounds, so the planes must hold the
            // full macroblock even where the picture size cuts through it.
            rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + r * luma_stride));
        }
        uint32_t left;
        uint32_t right;
        activities(rows, &left, &right);
        store_activity(maps, width, height, 2 * mx, 2 * my + half, 0, left);
        store_activity(maps, width, height, 2 * mx + 1, 2 * my + half, 0, right);
    }
    const int chroma_stride = luma_stride / 2;
    const ptrdiff_t at = static_cast<ptrdiff_t>(8 * my) * chroma_stride + 8 * mx;
    __m128i rows[8];
    for (int r = 0; r < 8; ++r) {
        // U goes in the low half and V in the high half, so one call measures both chroma blocks.
        rows[r] = _mm_unpacklo_epi64(load8(planes->u + at + r * chroma_stride), load8(planes->v + at + r * chroma_stride));
    }
    uint32_t u;
    uint32_t v;
    activities(rows, &u, &v);
    // The chroma bounds come from the halved picture size, and both planes share the block
    // position mx, my.
    store_activity(maps, width / 2, height / 2, mx, my, 1, u);
    store_activity(maps, width / 2, height / 2, mx, my, 2, v);
}

#endif
