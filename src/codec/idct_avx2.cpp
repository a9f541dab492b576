// AVX2 inverse DCT: the arithmetic of the SSE2 form (idct_sse2.cpp) on twice
// the width. The row pass works on two rows at a time, one per 128-bit lane;
// the column pass on all eight columns at once in 32-bit lanes (columns 0..3
// in the low lane, 4..7 in the high one). Rows that are zero, or hold only a
// DC value, give through the full row pass what the SSE2 shortcuts give them,
// so only an all-zero row pair is skipped.
#include "codec/idct.h"

#if defined(__AVX2__)

#include <immintrin.h>

namespace {

inline __m256i both_lanes(int16_t a0, int16_t b0, int16_t a1, int16_t b1, int16_t a2, int16_t b2, int16_t a3,
                          int16_t b3)
{
    return _mm256_broadcastsi128_si256(_mm_set_epi16(b3, a3, b2, a2, b1, a1, b0, a0));
}

inline __m256i pairs(int16_t a, int16_t b)
{
    return _mm256_set_epi16(b, a, b, a, b, a, b, a, b, a, b, a, b, a, b, a);
}

// Row pass on two rows (see rowIdct of the SSE2 form).
inline __m256i rowIdct2(__m256i x)
{
    const __m256i even02 = both_lanes(2048, 1108, 2048, -1108, 2048, 2676, 2048, -2676);
    const __m256i even46 = both_lanes(-2048, -2676, -2048, 2676, 2048, 1108, 2048, -1108);
    const __m256i odd13 = both_lanes(3406, -799, 2841, 2408, 2276, -4017, 565, -1609);
    const __m256i odd57 = both_lanes(-4017, -2276, 1609, 565, 799, 3406, 2408, -2841);
    const __m256i k128 = _mm256_set1_epi32(128);
    const __m256i k181 = _mm256_set1_epi32(181);

    x = _mm256_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    x = _mm256_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i c02 = _mm256_shuffle_epi32(x, 0x00);
    const __m256i c13 = _mm256_shuffle_epi32(x, 0x55);
    const __m256i c46 = _mm256_shuffle_epi32(x, 0xAA);
    const __m256i c57 = _mm256_shuffle_epi32(x, 0xFF);

    const __m256i a =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(c02, even02), _mm256_madd_epi16(c46, even46)), k128);
    const __m256i odd = _mm256_add_epi32(_mm256_madd_epi16(c13, odd13), _mm256_madd_epi16(c57, odd57));
    const __m256i scaled = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mul_epu32(odd, k181), k128), 8);
    const __m256i b = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(scaled), _mm256_castsi256_ps(odd), _MM_SHUFFLE(3, 1, 2, 0)));

    const __m256i sum = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_add_epi32(a, b), 8), 16);
    const __m256i diff = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_sub_epi32(a, b), 8), 16);
    __m256i y = _mm256_packs_epi32(sum, diff);
    y = _mm256_shufflelo_epi16(y, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm256_shufflehi_epi16(y, _MM_SHUFFLE(2, 0, 1, 3));
}

// Row pass of a whole block into p[0..3] (rows 2k and 2k + 1 in p[k]).
// Returns true when rows 1..7 are zero.
inline bool rowPasses(const int16_t* block, __m256i* p)
{
    for (int k = 0; k < 4; ++k) {
        p[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16 * k));
    }
    const __m256i rows1to7 = _mm256_or_si256(_mm256_or_si256(p[1], p[2]), p[3]);
    const __m128i row1 = _mm256_extracti128_si256(p[0], 1);
    const bool dc_only = _mm256_testz_si256(rows1to7, rows1to7) && _mm_testz_si128(row1, row1);
    for (int k = 0; k < 4; ++k) {
        if (!_mm256_testz_si256(p[k], p[k])) {
            p[k] = rowIdct2(p[k]);
        }
    }
    return dc_only;
}

inline __m256i descale3(__m256i v)
{
    return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(4)), 3);
}

// (181 * v + 128) >> 8 with the product taken mod 2^32.
inline __m256i scale181(__m256i v)
{
    const __m256i five = _mm256_add_epi32(v, _mm256_slli_epi32(v, 2));
    const __m256i p = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(five, 5), _mm256_slli_epi32(five, 2)), v);
    return _mm256_srai_epi32(_mm256_add_epi32(p, _mm256_set1_epi32(128)), 8);
}

// Column pass: out[k] receives rows 2k and 2k + 1, saturated to 16 bits.
inline void columnPasses(const __m256i* p, __m256i* out)
{
    // Row pairs (0, 4), (1, 7), (2, 6), (3, 5) interleaved word by word,
    // columns 0..3 in the low lane and 4..7 in the high one.
    const __m256i r4r7 = _mm256_blend_epi32(p[2], p[3], 0xF0);
    const __m256i r6r5 = _mm256_blend_epi32(p[3], p[2], 0xF0);
    const __m256i lo_a = _mm256_unpacklo_epi16(p[0], r4r7);
    const __m256i hi_a = _mm256_unpackhi_epi16(p[0], r4r7);
    const __m256i lo_b = _mm256_unpacklo_epi16(p[1], r6r5);
    const __m256i hi_b = _mm256_unpackhi_epi16(p[1], r6r5);
    const __m256i p04 = _mm256_permute2x128_si256(lo_a, hi_a, 0x20);
    const __m256i p17 = _mm256_permute2x128_si256(lo_a, hi_a, 0x31);
    const __m256i p26 = _mm256_permute2x128_si256(lo_b, hi_b, 0x20);
    const __m256i p35 = _mm256_permute2x128_si256(lo_b, hi_b, 0x31);
    const __m256i k8192 = _mm256_set1_epi32(8192);

    const __m256i e0 = _mm256_add_epi32(_mm256_madd_epi16(p04, pairs(256, 256)), k8192);
    const __m256i e1 = _mm256_add_epi32(_mm256_madd_epi16(p04, pairs(256, -256)), k8192);
    const __m256i x3 = descale3(_mm256_madd_epi16(p26, pairs(2676, 1108)));
    const __m256i x2 = descale3(_mm256_madd_epi16(p26, pairs(1108, -2676)));
    const __m256i a0 = _mm256_add_epi32(e0, x3);
    const __m256i a3 = _mm256_sub_epi32(e0, x3);
    const __m256i a1 = _mm256_add_epi32(e1, x2);
    const __m256i a2 = _mm256_sub_epi32(e1, x2);

    const __m256i x4 = descale3(_mm256_madd_epi16(p17, pairs(2841, 565)));
    const __m256i x5 = descale3(_mm256_madd_epi16(p17, pairs(565, -2841)));
    const __m256i x6 = descale3(_mm256_madd_epi16(p35, pairs(2408, 1609)));
    const __m256i x7 = descale3(_mm256_madd_epi16(p35, pairs(-1609, 2408)));
    const __m256i b0 = _mm256_add_epi32(x4, x6);
    const __m256i b3 = _mm256_add_epi32(x5, x7);
    const __m256i u = _mm256_sub_epi32(x4, x6);
    const __m256i w = _mm256_sub_epi32(x5, x7);
    const __m256i b1 = scale181(_mm256_add_epi32(u, w));
    const __m256i b2 = scale181(_mm256_sub_epi32(u, w));

    __m256i o[8];
    o[0] = _mm256_srai_epi32(_mm256_add_epi32(a0, b0), 14);
    o[1] = _mm256_srai_epi32(_mm256_add_epi32(a1, b1), 14);
    o[2] = _mm256_srai_epi32(_mm256_add_epi32(a2, b2), 14);
    o[3] = _mm256_srai_epi32(_mm256_add_epi32(a3, b3), 14);
    o[4] = _mm256_srai_epi32(_mm256_sub_epi32(a3, b3), 14);
    o[5] = _mm256_srai_epi32(_mm256_sub_epi32(a2, b2), 14);
    o[6] = _mm256_srai_epi32(_mm256_sub_epi32(a1, b1), 14);
    o[7] = _mm256_srai_epi32(_mm256_sub_epi32(a0, b0), 14);
    for (int k = 0; k < 4; ++k) {
        out[k] = _mm256_permute4x64_epi64(_mm256_packs_epi32(o[2 * k], o[2 * k + 1]), 0xD8);
    }
}

// Column pass when rows 1..7 are zero: (r0 + 32) >> 6 in every row, formed
// without a 16-bit overflow as (r0 >> 6) + (((r0 & 63) + 32) >> 6).
inline __m128i columnDcOnly(__m128i r0)
{
    const __m128i low = _mm_and_si128(r0, _mm_set1_epi16(63));
    return _mm_add_epi16(_mm_srai_epi16(r0, 6), _mm_srli_epi16(_mm_add_epi16(low, _mm_set1_epi16(32)), 6));
}

inline __m256i clipResidual(__m256i v)
{
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_set1_epi16(-255)), _mm256_set1_epi16(255));
}

inline void store8(uint8_t* dst, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
}

inline void storePair(int16_t* block, int k, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 16 * k), v);
}

// Inter transform into out[0..3] (row pairs), clipped to -255..255.
inline void interTransform(const int16_t* block, __m256i* out)
{
    __m256i p[4];
    if (rowPasses(block, p)) {
        const __m128i v = columnDcOnly(_mm256_castsi256_si128(p[0]));
        const __m256i pair = clipResidual(_mm256_broadcastsi128_si256(v));
        for (int k = 0; k < 4; ++k) {
            out[k] = pair;
        }
        return;
    }
    columnPasses(p, out);
    for (int k = 0; k < 4; ++k) {
        out[k] = clipResidual(out[k]);
    }
}

}  // namespace

void idct_intra_avx2(int16_t* block, uint8_t* dst, int pitch)
{
    __m256i p[4];
    if (rowPasses(block, p)) {
        const __m128i r0 = _mm256_castsi256_si128(p[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block), r0);
        const __m128i v = columnDcOnly(r0);
        const __m128i bytes = _mm_packus_epi16(v, v);
        for (int y = 0; y < 8; ++y) {
            store8(dst + y * pitch, bytes);
        }
        return;
    }
    // The block keeps the row-pass result, as in the portable form.
    for (int k = 0; k < 4; ++k) {
        storePair(block, k, p[k]);
    }
    __m256i out[4];
    columnPasses(p, out);
    for (int k = 0; k < 4; ++k) {
        const __m256i bytes = _mm256_packus_epi16(out[k], out[k]);
        store8(dst + 2 * k * pitch, _mm256_castsi256_si128(bytes));
        store8(dst + (2 * k + 1) * pitch, _mm256_extracti128_si256(bytes, 1));
    }
}

void idct_inter_avx2(int16_t* block)
{
    __m256i out[4];
    interTransform(block, out);
    for (int k = 0; k < 4; ++k) {
        storePair(block, k, out[k]);
    }
}

void idct_inter_avx2_311(int16_t* block)
{
    __m256i out[4];
    interTransform(block, out);
    // Transposed: column y of the result becomes row y.
    __m128i m[8];
    for (int k = 0; k < 4; ++k) {
        m[2 * k] = _mm256_castsi256_si128(out[k]);
        m[2 * k + 1] = _mm256_extracti128_si256(out[k], 1);
    }
    const __m128i a0 = _mm_unpacklo_epi16(m[0], m[1]);
    const __m128i a1 = _mm_unpackhi_epi16(m[0], m[1]);
    const __m128i a2 = _mm_unpacklo_epi16(m[2], m[3]);
    const __m128i a3 = _mm_unpackhi_epi16(m[2], m[3]);
    const __m128i a4 = _mm_unpacklo_epi16(m[4], m[5]);
    const __m128i a5 = _mm_unpackhi_epi16(m[4], m[5]);
    const __m128i a6 = _mm_unpacklo_epi16(m[6], m[7]);
    const __m128i a7 = _mm_unpackhi_epi16(m[6], m[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    const __m128i rows[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4), _mm_unpacklo_epi64(b1, b5),
                             _mm_unpackhi_epi64(b1, b5), _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                             _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
    for (int y = 0; y < 8; ++y) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * y), rows[y]);
    }
}

#endif
