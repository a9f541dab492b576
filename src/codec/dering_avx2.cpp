// AVX2 deringing filter: the SSE2 form's arithmetic on two block rows at a
// time (16 lanes of 16 bits, rows r and r + 4 in the low and high lane).
// The activities of a macroblock: its four luma blocks in one register (rows
// r and r + 8 in the low and high lane), U and V side by side in another.
#include "codec/dering.h"

#if defined(__AVX2__)

#include <immintrin.h>

namespace {

// s when lo < s < hi, else m8.
inline __m256i inside_or(__m256i s, __m256i lo, __m256i hi, __m256i m8)
{
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi16(s, lo), _mm256_cmpgt_epi16(hi, s));
    return _mm256_blendv_epi8(m8, s, inside);
}

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((noinline)) void filter_block(uint8_t* block, int stride, int qp)
{
    const __m256i zero = _mm256_setzero_si256();
    // px[r + 2][dx + 2]: rows r (low lane) and r + 4 (high lane), r = -2..5,
    // moved by dx (-2..2), as words. Each row is read once, as the 16 bytes
    // that end at the ring's last column (the filter reads nothing further
    // right), and the moves are made in registers.
    __m256i px[8][5];
    for (int r = -2; r < 6; ++r) {
        const uint8_t* at = block + r * stride - 6;
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(load16(at)), load16(at + 4 * stride), 1);
        const __m256i left = _mm256_unpacklo_epi8(bytes, zero);   // columns -6..1
        const __m256i right = _mm256_unpackhi_epi8(bytes, zero);  // columns 2..9
        __m256i* row = px[r + 2];
        row[0] = _mm256_alignr_epi8(right, left, 8);
        row[1] = _mm256_alignr_epi8(right, left, 10);
        row[2] = _mm256_alignr_epi8(right, left, 12);
        row[3] = _mm256_alignr_epi8(right, left, 14);
        row[4] = right;
    }
    // The least, greatest and sum of the three pixels around each column of
    // the row pairs that serve as a centre row or its neighbour rows.
    __m256i row_lo[8];
    __m256i row_hi[8];
    __m256i row_sum[8];
    __m256i lo_all = _mm256_set1_epi16(255);
    __m256i hi_all = zero;
    for (int j = 1; j < 7; ++j) {
        row_lo[j] = _mm256_min_epu16(_mm256_min_epu16(px[j][1], px[j][2]), px[j][3]);
        row_hi[j] = _mm256_max_epu16(_mm256_max_epu16(px[j][1], px[j][2]), px[j][3]);
        row_sum[j] = _mm256_add_epi16(_mm256_add_epi16(px[j][1], px[j][2]), px[j][3]);
        // Rows -1..8, columns -1..8: every pixel some centre's lo or hi sees.
        lo_all = _mm256_min_epu16(lo_all, row_lo[j]);
        hi_all = _mm256_max_epu16(hi_all, row_hi[j]);
    }
    const __m128i lo_both = _mm_min_epu16(_mm256_castsi256_si128(lo_all), _mm256_extracti128_si256(lo_all, 1));
    const __m128i hi_both = _mm_max_epu16(_mm256_castsi256_si128(hi_all), _mm256_extracti128_si256(hi_all, 1));
    const int block_lo = _mm_cvtsi128_si32(_mm_minpos_epu16(lo_both)) & 0xFFFF;
    const int block_hi = 0xFFFF - (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(hi_both, _mm_set1_epi16(-1)))) & 0xFFFF);
    const __m256i threshold = _mm256_set1_epi16(static_cast<int16_t>((block_hi - block_lo) / 2));
    const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(qp));
    const __m256i negative_limit = _mm256_sub_epi16(zero, limit);
    for (int k = 0; k < 4; ++k) {
        const __m256i* above2 = px[k];
        const __m256i* above = px[k + 1];
        const __m256i* row = px[k + 2];
        const __m256i* below = px[k + 3];
        const __m256i* below2 = px[k + 4];
        const __m256i p = row[2];
        const __m256i lo = _mm256_min_epu16(_mm256_min_epu16(row_lo[k + 1], row_lo[k + 2]), row_lo[k + 3]);
        const __m256i hi = _mm256_max_epu16(_mm256_max_epu16(row_hi[k + 1], row_hi[k + 2]), row_hi[k + 3]);
        const __m256i sum_n =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(row_sum[k + 1], row_sum[k + 2]), row_sum[k + 3]), p);
        const __m256i m8 = _mm256_srli_epi16(sum_n, 3);
        const __m256i straight =
            _mm256_add_epi16(_mm256_add_epi16(inside_or(above2[2], lo, hi, m8), inside_or(below2[2], lo, hi, m8)),
                             _mm256_add_epi16(inside_or(row[0], lo, hi, m8), inside_or(row[4], lo, hi, m8)));
        const __m256i aside =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(inside_or(above2[1], lo, hi, m8), inside_or(above2[3], lo, hi, m8)),
                                              _mm256_add_epi16(inside_or(below2[1], lo, hi, m8), inside_or(below2[3], lo, hi, m8))),
                             _mm256_add_epi16(_mm256_add_epi16(inside_or(above[0], lo, hi, m8), inside_or(below[0], lo, hi, m8)),
                                              _mm256_add_epi16(inside_or(above[4], lo, hi, m8), inside_or(below[4], lo, hi, m8))));
        const __m256i weighted = _mm256_add_epi16(_mm256_slli_epi16(_mm256_add_epi16(straight, sum_n), 1), aside);
        const __m256i f = _mm256_srli_epi16(weighted, 5);
        const __m256i change = _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(f, p), negative_limit), limit);
        const __m256i smoothed = _mm256_add_epi16(p, change);
        const __m256i range = _mm256_sub_epi16(hi, lo);
        const __m256i result = _mm256_blendv_epi8(smoothed, p, _mm256_cmpgt_epi16(range, threshold));
        // Every pixel was read before the loop, so changed rows feed no later row.
        const __m256i bytes = _mm256_packus_epi16(result, result);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block + k * stride), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block + (k + 4) * stride), _mm256_extracti128_si256(bytes, 1));
    }
}

}  // namespace

void dering_avx2(dering_maps* maps, uint8_t* plane, int width, int height, int stride, int qp, int bx, int by,
                 int plane_index, int intra, int mv_x, int mv_y, int render)
{
    if (!dering_decide(maps, width, height, qp, bx, by, plane_index, intra, mv_x, mv_y) || !render ||
        !dering_ring_inside(width, height, stride, bx, by)) {
        return;
    }
    filter_block(plane + static_cast<ptrdiff_t>(8 * by) * stride + 8 * bx, stride, qp < 0 ? 0 : (qp > 31 ? 31 : qp));
}

namespace {

// The activities of the four 8-byte groups of 8 rows (each group one block).
inline __m256i activities(const __m256i* rows)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i sum = zero;
    for (int r = 0; r < 8; ++r) {
        sum = _mm256_add_epi64(sum, _mm256_sad_epu8(rows[r], zero));
    }
    // Each mean is at most 255: its byte spread over its group.
    const __m256i means = _mm256_shuffle_epi8(_mm256_srli_epi64(_mm256_add_epi64(sum, _mm256_set1_epi64x(32)), 6),
                                              _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8));
    __m256i activity = zero;
    for (int r = 0; r < 8; ++r) {
        activity = _mm256_add_epi64(activity, _mm256_sad_epu8(rows[r], means));
    }
    return activity;
}

inline void store_activity(dering_maps* maps, int width, int height, int bx, int by, int plane_index, int64_t activity)
{
    uint32_t* entry = dering_activity_entry(maps, width, height, bx, by, plane_index);
    if (entry) {
        *entry = static_cast<uint32_t>(activity);
    }
}

}  // namespace

void dering_prepare_mb_avx2(dering_maps* maps, const frame_planes* planes, int luma_stride, int width, int height,
                            int mx, int my)
{
    const uint8_t* top = planes->y + static_cast<ptrdiff_t>(16 * my) * luma_stride + 16 * mx;
    __m256i rows[8];
    for (int r = 0; r < 8; ++r) {
        rows[r] = _mm256_inserti128_si256(_mm256_castsi128_si256(load16(top + static_cast<ptrdiff_t>(r) * luma_stride)),
                                          load16(top + static_cast<ptrdiff_t>(r + 8) * luma_stride), 1);
    }
    const __m256i luma = activities(rows);
    const __m128i upper = _mm256_castsi256_si128(luma);
    const __m128i lower = _mm256_extracti128_si256(luma, 1);
    store_activity(maps, width, height, 2 * mx, 2 * my, 0, _mm_cvtsi128_si64(upper));
    store_activity(maps, width, height, 2 * mx + 1, 2 * my, 0, _mm_extract_epi64(upper, 1));
    store_activity(maps, width, height, 2 * mx, 2 * my + 1, 0, _mm_cvtsi128_si64(lower));
    store_activity(maps, width, height, 2 * mx + 1, 2 * my + 1, 0, _mm_extract_epi64(lower, 1));

    // U rows 0..3 and V rows 0..3 in the low lanes, rows 4..7 in the high
    // lanes: the halves of each plane's block add up at the end.
    const int chroma_stride = luma_stride / 2;
    const ptrdiff_t at = static_cast<ptrdiff_t>(8 * my) * chroma_stride + 8 * mx;
    const uint8_t* u = planes->u + at;
    const uint8_t* v = planes->v + at;
    __m256i zero = _mm256_setzero_si256();
    __m256i both[4];
    __m256i sum = zero;
    for (int r = 0; r < 4; ++r) {
        const __m128i first = _mm_unpacklo_epi64(load8(u + r * chroma_stride), load8(v + r * chroma_stride));
        const __m128i second = _mm_unpacklo_epi64(load8(u + (r + 4) * chroma_stride), load8(v + (r + 4) * chroma_stride));
        both[r] = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        sum = _mm256_add_epi64(sum, _mm256_sad_epu8(both[r], zero));
    }
    // The sums of U and V in the low and high group of both lanes.
    sum = _mm256_add_epi64(sum, _mm256_permute4x64_epi64(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m256i means = _mm256_shuffle_epi8(_mm256_srli_epi64(_mm256_add_epi64(sum, _mm256_set1_epi64x(32)), 6),
                                              _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8));
    __m256i activity = zero;
    for (int r = 0; r < 4; ++r) {
        activity = _mm256_add_epi64(activity, _mm256_sad_epu8(both[r], means));
    }
    const __m128i total = _mm_add_epi64(_mm256_castsi256_si128(activity), _mm256_extracti128_si256(activity, 1));
    store_activity(maps, width / 2, height / 2, mx, my, 1, _mm_cvtsi128_si64(total));
    store_activity(maps, width / 2, height / 2, mx, my, 2, _mm_extract_epi64(total, 1));
}

#endif
