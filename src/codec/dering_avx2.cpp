// AVX2 deringing filter: the SSE2 form's arithmetic on two block rows at a
// time (16 lanes of 16 bits, rows r and r + 1 in the low and high lane).
// The decision and the activity are those of the other forms.
#include "codec/dering.h"

#if defined(__AVX2__)

#include <immintrin.h>

namespace {

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Rows r and r + 1 at p (row r) moved by dx, as words.
inline __m256i row_pair(const uint8_t* p, int stride, int dx)
{
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(load8(p + dx), load8(p + stride + dx)));
}

// s when lo < s < hi, else m8.
inline __m256i inside_or(__m256i s, __m256i lo, __m256i hi, __m256i m8)
{
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi16(s, lo), _mm256_cmpgt_epi16(hi, s));
    return _mm256_blendv_epi8(m8, s, inside);
}

inline int lane_max(__m256i v)
{
    __m128i m = _mm_max_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<int16_t>(_mm_cvtsi128_si32(m));
}

inline int lane_min(__m256i v)
{
    __m128i m = _mm_min_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_min_epi16(m, _mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<int16_t>(_mm_cvtsi128_si32(m));
}

}  // namespace

namespace {

__attribute__((noinline)) void filter_block(uint8_t* block, int stride, int qp)
{
    // px[r + 2][dx + 2]: rows r and r + 1 (r = -2..8) moved by dx (-2..2).
    __m256i px[11][5];
    for (int r = -2; r < 9; ++r) {
        for (int dx = -2; dx <= 2; ++dx) {
            px[r + 2][dx + 2] = row_pair(block + r * stride, stride, dx);
        }
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(qp));
    __m256i smoothed[4];
    __m256i range[4];
    __m256i lo_all = _mm256_set1_epi16(255);
    __m256i hi_all = zero;
    for (int k = 0; k < 4; ++k) {
        const int r = 2 * k;
        const __m256i* above2 = px[r];
        const __m256i* above = px[r + 1];
        const __m256i* row = px[r + 2];
        const __m256i* below = px[r + 3];
        const __m256i* below2 = px[r + 4];
        const __m256i p = row[2];
        const __m256i neighbours[8] = {above[1], above[2], above[3], row[1], row[3], below[1], below[2], below[3]};
        __m256i lo = p;
        __m256i hi = p;
        __m256i sum_n = zero;
        for (const __m256i& n : neighbours) {
            lo = _mm256_min_epi16(lo, n);
            hi = _mm256_max_epi16(hi, n);
            sum_n = _mm256_add_epi16(sum_n, n);
        }
        const __m256i m8 = _mm256_srli_epi16(sum_n, 3);
        const __m256i straight =
            _mm256_add_epi16(_mm256_add_epi16(inside_or(above2[2], lo, hi, m8), inside_or(below2[2], lo, hi, m8)),
                             _mm256_add_epi16(inside_or(row[0], lo, hi, m8), inside_or(row[4], lo, hi, m8)));
        const __m256i aside[8] = {above2[1], above2[3], below2[1], below2[3], above[0], below[0], above[4], below[4]};
        __m256i weighted = _mm256_slli_epi16(straight, 1);
        for (const __m256i& s : aside) {
            weighted = _mm256_add_epi16(weighted, inside_or(s, lo, hi, m8));
        }
        const __m256i f = _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(sum_n, 1), weighted), 5);
        const __m256i change =
            _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(f, p), _mm256_sub_epi16(zero, limit)), limit);
        smoothed[k] = _mm256_add_epi16(p, change);
        range[k] = _mm256_sub_epi16(hi, lo);
        lo_all = _mm256_min_epi16(lo_all, lo);
        hi_all = _mm256_max_epi16(hi_all, hi);
    }
    const __m256i threshold = _mm256_set1_epi16(static_cast<int16_t>((lane_max(hi_all) - lane_min(lo_all)) / 2));
    for (int k = 0; k < 4; ++k) {
        const __m256i result = _mm256_blendv_epi8(smoothed[k], px[2 * k + 2][2], _mm256_cmpgt_epi16(range[k], threshold));
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block + 2 * k * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block + (2 * k + 1) * stride), _mm_srli_si128(bytes, 8));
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
    filter_block(plane + 8 * by * stride + 8 * bx, stride, qp < 0 ? 0 : (qp > 31 ? 31 : qp));
}

#endif
