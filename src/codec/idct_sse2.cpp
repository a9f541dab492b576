// SSE2 inverse DCT and block transfer. Same arithmetic as the portable forms
// in idct.cpp, rearranged for SIMD:
//
// - Row pass, one row per register: the butterflies of a row pass have no
//   rounding before the 1/sqrt(2) step, so the even part a0..a3 and the odd
//   part b0, b3 (and the two sums the 1/sqrt(2) step scales) are plain linear
//   combinations of the coefficients, which pmaddwd forms exactly in 32 bits.
//   The two scaled terms take their product mod 2^32 with pmuludq, as the
//   32-bit portable code does.
// - Column pass, eight columns at once in two halves of four 32-bit lanes;
//   every product pair carries the same +4 >> 3 rounding as the portable code.
// - Row outputs are stored in 16 bits by truncation, final outputs saturate
//   to 16 bits before the clip, which is the same as clipping the 32-bit value.
// - All-zero rows, rows with only a DC value and blocks whose rows 1..7 are
//   zero take shortcuts whose results are exactly those of the full passes.

#include "codec/idct.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

inline __m128i pairs(int16_t a, int16_t b)
{
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

inline __m128i lanes(
    int16_t a0, int16_t b0, int16_t a1, int16_t b1, int16_t a2, int16_t b2, int16_t a3, int16_t b3)
{
    return _mm_set_epi16(b3, a3, b2, a2, b1, a1, b0, a0);
}

// Row pass on one row of eight coefficients; result in natural order.
inline __m128i rowIdct(__m128i x)
{
    // The odd vector's lanes are s1, b0, s2, b3, so that the two sums to be
    // scaled sit in the lanes pmuludq multiplies; after scaling, the odd part
    // is gathered as b1, b2, b0, b3 and the even part is built in that order.
    const __m128i even02 = lanes(2048, 1108, 2048, -1108, 2048, 2676, 2048, -2676);    // (c0, c2): a1 a2 a0 a3
    const __m128i even46 = lanes(-2048, -2676, -2048, 2676, 2048, 1108, 2048, -1108);  // (c4, c6)
    const __m128i odd13 = lanes(3406, -799, 2841, 2408, 2276, -4017, 565, -1609);      // (c1, c3): s1 b0 s2 b3
    const __m128i odd57 = lanes(-4017, -2276, 1609, 565, 799, 3406, 2408, -2841);      // (c5, c7)
    const __m128i k128 = _mm_set1_epi32(128);
    const __m128i k181 = _mm_set1_epi32(181);

    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));  // c0 c2 c1 c3
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));  // c4 c6 c5 c7
    const __m128i c02 = _mm_shuffle_epi32(x, 0x00);
    const __m128i c13 = _mm_shuffle_epi32(x, 0x55);
    const __m128i c46 = _mm_shuffle_epi32(x, 0xAA);
    const __m128i c57 = _mm_shuffle_epi32(x, 0xFF);

    const __m128i a = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(c02, even02), _mm_madd_epi16(c46, even46)), k128);
    const __m128i odd = _mm_add_epi32(_mm_madd_epi16(c13, odd13), _mm_madd_epi16(c57, odd57));
    const __m128i scaled = _mm_srai_epi32(_mm_add_epi32(_mm_mul_epu32(odd, k181), k128), 8);
    const __m128i b = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(scaled), _mm_castsi128_ps(odd), _MM_SHUFFLE(3, 1, 2, 0)));  // b1 b2 b0 b3

    // (v >> 8) kept to its low 16 bits: bits 8..23 of v, sign-extended.
    const __m128i sum = _mm_srai_epi32(_mm_slli_epi32(_mm_add_epi32(a, b), 8), 16);   // y1 y2 y0 y3
    const __m128i diff = _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(a, b), 8), 16);  // y6 y5 y7 y4
    __m128i y = _mm_packs_epi32(sum, diff);
    y = _mm_shufflelo_epi16(y, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_shufflehi_epi16(y, _MM_SHUFFLE(2, 0, 1, 3));
}

// Row pass of a whole block into r[0..7]. Returns true when rows 1..7 are
// zero, so that only r[0] carries anything. Zero rows stay zero and rows
// with only a DC value give c0 * 8 throughout, which is what the full pass
// gives them.
inline bool rowPasses(const int16_t* block, __m128i* r)
{
    const __m128i zero = _mm_setzero_si128();
    // One bit per coefficient, set where it is not zero: bit 8 * i + k is
    // coefficient k of row i.
    uint64_t nonzero = 0;
    for (int i = 0; i < 8; i += 2) {
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
        r[i + 1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i + 8));
        const __m128i flags = _mm_packs_epi16(_mm_cmpeq_epi16(r[i], zero), _mm_cmpeq_epi16(r[i + 1], zero));
        nonzero |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm_movemask_epi8(flags))) << (8 * i);
    }
    for (int i = 0; i < 8; ++i) {
        const unsigned row = static_cast<unsigned>(nonzero >> (8 * i)) & 0xFF;
        if (row > 1) {
            r[i] = rowIdct(r[i]);
        } else if (row == 1) {
            const __m128i dc = _mm_shuffle_epi32(_mm_shufflelo_epi16(r[i], 0), 0);
            r[i] = _mm_slli_epi16(dc, 3);
        }
    }
    return nonzero <= 0xFF;
}

inline __m128i descale3(__m128i v)
{
    return _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(4)), 3);
}

// (181 * v + 128) >> 8 with the product taken mod 2^32.
inline __m128i scale181(__m128i v)
{
    const __m128i five = _mm_add_epi32(v, _mm_slli_epi32(v, 2));
    const __m128i p = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(five, 5), _mm_slli_epi32(five, 2)), v);
    return _mm_srai_epi32(_mm_add_epi32(p, _mm_set1_epi32(128)), 8);
}

// Column pass of four columns (the low or high half of each row register);
// o[y] receives the 32-bit outputs of row y before clipping.
template <bool High> inline void columnHalf(const __m128i* r, __m128i* o)
{
    auto interleave = [](__m128i a, __m128i b) {
        return High ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
    };
    const __m128i k8192 = _mm_set1_epi32(8192);

    const __m128i p04 = interleave(r[0], r[4]);
    const __m128i e0 = _mm_add_epi32(_mm_madd_epi16(p04, pairs(256, 256)), k8192);
    const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(p04, pairs(256, -256)), k8192);
    const __m128i p26 = interleave(r[2], r[6]);
    const __m128i x3 = descale3(_mm_madd_epi16(p26, pairs(2676, 1108)));
    const __m128i x2 = descale3(_mm_madd_epi16(p26, pairs(1108, -2676)));
    const __m128i a0 = _mm_add_epi32(e0, x3);
    const __m128i a3 = _mm_sub_epi32(e0, x3);
    const __m128i a1 = _mm_add_epi32(e1, x2);
    const __m128i a2 = _mm_sub_epi32(e1, x2);

    const __m128i p17 = interleave(r[1], r[7]);
    const __m128i x4 = descale3(_mm_madd_epi16(p17, pairs(2841, 565)));
    const __m128i x5 = descale3(_mm_madd_epi16(p17, pairs(565, -2841)));
    const __m128i p35 = interleave(r[3], r[5]);
    const __m128i x6 = descale3(_mm_madd_epi16(p35, pairs(2408, 1609)));
    const __m128i x7 = descale3(_mm_madd_epi16(p35, pairs(-1609, 2408)));
    const __m128i b0 = _mm_add_epi32(x4, x6);
    const __m128i b3 = _mm_add_epi32(x5, x7);
    const __m128i u = _mm_sub_epi32(x4, x6);
    const __m128i w = _mm_sub_epi32(x5, x7);
    const __m128i b1 = scale181(_mm_add_epi32(u, w));
    const __m128i b2 = scale181(_mm_sub_epi32(u, w));

    o[0] = _mm_srai_epi32(_mm_add_epi32(a0, b0), 14);
    o[1] = _mm_srai_epi32(_mm_add_epi32(a1, b1), 14);
    o[2] = _mm_srai_epi32(_mm_add_epi32(a2, b2), 14);
    o[3] = _mm_srai_epi32(_mm_add_epi32(a3, b3), 14);
    o[4] = _mm_srai_epi32(_mm_sub_epi32(a3, b3), 14);
    o[5] = _mm_srai_epi32(_mm_sub_epi32(a2, b2), 14);
    o[6] = _mm_srai_epi32(_mm_sub_epi32(a1, b1), 14);
    o[7] = _mm_srai_epi32(_mm_sub_epi32(a0, b0), 14);
}

// Full column pass: out[y] is row y saturated to 16 bits.
inline void columnPasses(const __m128i* r, __m128i* out)
{
    __m128i lo[8], hi[8];
    columnHalf<false>(r, lo);
    columnHalf<true>(r, hi);
    for (int y = 0; y < 8; ++y)
        out[y] = _mm_packs_epi32(lo[y], hi[y]);
}

// Column pass when rows 1..7 are zero: (r0 + 32) >> 6 in every row, formed
// without a 16-bit overflow as (r0 >> 6) + (((r0 & 63) + 32) >> 6).
inline __m128i columnDcOnly(__m128i r0)
{
    const __m128i low = _mm_and_si128(r0, _mm_set1_epi16(63));
    return _mm_add_epi16(_mm_srai_epi16(r0, 6), _mm_srli_epi16(_mm_add_epi16(low, _mm_set1_epi16(32)), 6));
}

inline __m128i clipResidual(__m128i v)
{
    return _mm_min_epi16(_mm_max_epi16(v, _mm_set1_epi16(-255)), _mm_set1_epi16(255));
}

inline void store8(uint8_t* dst, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
}

inline void storeRow(int16_t* block, int row, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * row), v);
}

// Inter transform into out[0..7], clipped to -255..255.
inline void interTransform(const int16_t* block, __m128i* out)
{
    __m128i r[8];
    if (rowPasses(block, r)) {
        const __m128i v = clipResidual(columnDcOnly(r[0]));
        for (int y = 0; y < 8; ++y)
            out[y] = v;
        return;
    }
    columnPasses(r, out);
    for (int y = 0; y < 8; ++y)
        out[y] = clipResidual(out[y]);
}

inline void transpose8x8(__m128i* m)
{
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
    m[0] = _mm_unpacklo_epi64(b0, b4);
    m[1] = _mm_unpackhi_epi64(b0, b4);
    m[2] = _mm_unpacklo_epi64(b1, b5);
    m[3] = _mm_unpackhi_epi64(b1, b5);
    m[4] = _mm_unpacklo_epi64(b2, b6);
    m[5] = _mm_unpackhi_epi64(b2, b6);
    m[6] = _mm_unpacklo_epi64(b3, b7);
    m[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

void idct_intra_sse2(int16_t* block, uint8_t* dst, int pitch)
{
    __m128i r[8];
    if (rowPasses(block, r)) {
        storeRow(block, 0, r[0]);
        const __m128i v = columnDcOnly(r[0]);
        const __m128i bytes = _mm_packus_epi16(v, v);
        for (int y = 0; y < 8; ++y)
            store8(dst + y * pitch, bytes);
        return;
    }
    // The block keeps the row-pass result, as in the portable form.
    for (int y = 0; y < 8; ++y)
        storeRow(block, y, r[y]);
    __m128i out[8];
    columnPasses(r, out);
    for (int y = 0; y < 8; y += 2) {
        const __m128i bytes = _mm_packus_epi16(out[y], out[y + 1]);
        store8(dst + y * pitch, bytes);
        store8(dst + (y + 1) * pitch, _mm_unpackhi_epi64(bytes, bytes));
    }
}

void idct_inter_sse2(int16_t* block)
{
    __m128i out[8];
    interTransform(block, out);
    for (int y = 0; y < 8; ++y)
        storeRow(block, y, out[y]);
}

void idct_inter_sse2_311(int16_t* block)
{
    __m128i out[8];
    interTransform(block, out);
    transpose8x8(out);
    for (int y = 0; y < 8; ++y)
        storeRow(block, y, out[y]);
}

void transferIDCT_add_sse2(const int16_t* block, uint8_t* dst, int pitch)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; y += 2) {
        uint8_t* d0 = dst + y * pitch;
        uint8_t* d1 = d0 + pitch;
        const __m128i p0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d0)), zero);
        const __m128i p1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d1)), zero);
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y + 8));
        // A saturated 16-bit sum clips to the same byte as the exact sum.
        const __m128i bytes = _mm_packus_epi16(_mm_adds_epi16(p0, r0), _mm_adds_epi16(p1, r1));
        store8(d0, bytes);
        store8(d1, _mm_unpackhi_epi64(bytes, bytes));
    }
}

void transferIDCT_copy_sse2(const int16_t* block, uint8_t* dst, int pitch)
{
    for (int y = 0; y < 8; y += 2) {
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y + 8));
        const __m128i bytes = _mm_packus_epi16(r0, r1);
        store8(dst + y * pitch, bytes);
        store8(dst + (y + 1) * pitch, _mm_unpackhi_epi64(bytes, bytes));
    }
}

// Eight plain stores: the compiler would turn a loop of them into a string
// store, whose start-up costs more than the whole block.
void clearblock_sse2(int16_t* block)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i* p = reinterpret_cast<__m128i*>(block);
    _mm_storeu_si128(p + 0, zero);
    _mm_storeu_si128(p + 1, zero);
    _mm_storeu_si128(p + 2, zero);
    _mm_storeu_si128(p + 3, zero);
    _mm_storeu_si128(p + 4, zero);
    _mm_storeu_si128(p + 5, zero);
    _mm_storeu_si128(p + 6, zero);
    _mm_storeu_si128(p + 7, zero);
}

#endif
