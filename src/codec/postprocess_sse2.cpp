// SSE2 deblocking: the ten samples s0..s9 of every line of an edge group as
// ten vectors of 16-bit lanes, one lane per line (the 8 columns of a
// horizontal edge, or the 4 rows of a vertical edge after a transpose, the
// upper four lanes then unused). All sums fit 16 bits: the filters reach
// 16 * 255 + 8, the default filter's terms 7 * 255.
#include "codec/postprocess.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

namespace {

inline __m128i words(int v)
{
    return _mm_set1_epi16(static_cast<int16_t>(v));
}

inline __m128i absdiff(__m128i a, __m128i b)
{
    const __m128i d = _mm_sub_epi16(a, b);
    return _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
}

inline __m128i abs16(__m128i a)
{
    return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Sum of the eight 16-bit lanes.
inline int lane_sum(__m128i v)
{
    __m128i s = _mm_madd_epi16(v, words(1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

// Neighbour pairs within 2 over the used lanes.
inline bool is_flat(const __m128i* s, __m128i used)
{
    __m128i count = _mm_setzero_si128();
    for (int k = 1; k < 8; ++k) {
        count = _mm_sub_epi16(count, _mm_cmplt_epi16(absdiff(s[k], s[k + 1]), words(3)));
    }
    return lane_sum(_mm_and_si128(count, used)) >= 9;
}

inline void flat_filter(__m128i* s, int qp)
{
    const __m128i q = words(qp);
    const __m128i left = select(_mm_cmplt_epi16(absdiff(s[0], s[1]), q), s[0], s[1]);
    const __m128i right = select(_mm_cmplt_epi16(absdiff(s[8], s[9]), q), s[9], s[8]);
    __m128i t[16];  // t[m + 3] for m = -3 .. 12
    for (int m = -3; m <= 12; ++m) {
        t[m + 3] = m < 1 ? left : (m > 8 ? right : s[m]);
    }
    for (int n = 1; n <= 8; ++n) {
        const __m128i* c = t + n + 3;
        __m128i sum = _mm_add_epi16(_mm_add_epi16(c[-4], c[4]), _mm_add_epi16(c[-3], c[3]));
        const __m128i twice = _mm_add_epi16(_mm_add_epi16(c[-2], c[-1]), _mm_add_epi16(c[1], c[2]));
        sum = _mm_add_epi16(sum, _mm_slli_epi16(twice, 1));
        sum = _mm_add_epi16(sum, _mm_slli_epi16(c[0], 2));
        s[n] = _mm_srli_epi16(_mm_add_epi16(sum, words(8)), 4);
    }
}

// 2 (a - b) - 5 (c - d)
inline __m128i annex_term(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i two = _mm_slli_epi16(_mm_sub_epi16(a, b), 1);
    const __m128i cd = _mm_sub_epi16(c, d);
    return _mm_sub_epi16(two, _mm_add_epi16(_mm_slli_epi16(cd, 2), cd));
}

inline void default_filter(__m128i* s, int qp)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i diff = _mm_sub_epi16(s[4], s[5]);
    // (s4 - s5) / 2 toward zero.
    const __m128i q = _mm_srai_epi16(_mm_add_epi16(diff, _mm_srli_epi16(diff, 15)), 1);
    const __m128i a0 = annex_term(s[3], s[6], s[4], s[5]);
    const __m128i a1 = annex_term(s[1], s[4], s[2], s[3]);
    const __m128i a2 = annex_term(s[5], s[8], s[6], s[7]);
    const __m128i abs_a0 = abs16(a0);
    const __m128i d = _mm_sub_epi16(abs_a0, _mm_min_epi16(abs16(a1), abs16(a2)));
    const __m128i e = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(d, 2), d), words(32)), 6);
    __m128i delta = select(_mm_cmplt_epi16(a0, zero), e, _mm_sub_epi16(zero, e));
    delta = _mm_min_epi16(_mm_max_epi16(delta, _mm_min_epi16(q, zero)), _mm_max_epi16(q, zero));
    const __m128i apply = _mm_andnot_si128(_mm_cmpeq_epi16(q, zero),
                                           _mm_and_si128(_mm_cmplt_epi16(abs_a0, words(8 * qp)),
                                                         _mm_cmpgt_epi16(d, zero)));
    delta = _mm_and_si128(delta, apply);
    s[4] = _mm_sub_epi16(s[4], delta);
    s[5] = _mm_add_epi16(s[5], delta);
}

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void store8(uint8_t* p, __m128i bytes)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
}

// Four rows of ten bytes as s[0..9], one row per lane (lanes 0..3).
inline void load_rows(const uint8_t* s0, int stride, __m128i* s)
{
    __m128i r[4];
    for (int j = 0; j < 4; ++j) {
        const uint8_t* p = s0 + j * stride;
        uint16_t tail;
        std::memcpy(&tail, p + 8, 2);
        r[j] = _mm_insert_epi16(load8(p), tail, 4);
    }
    const __m128i r01 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i r23 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i k0_3 = _mm_unpacklo_epi16(r01, r23);  // 4 bytes per k: rows 0..3
    const __m128i k4_7 = _mm_unpackhi_epi16(r01, r23);
    const __m128i k8_9 = _mm_unpacklo_epi16(_mm_unpackhi_epi8(r[0], r[1]), _mm_unpackhi_epi8(r[2], r[3]));
    const __m128i zero = _mm_setzero_si128();
    const __m128i groups[3] = {k0_3, k4_7, k8_9};
    for (int k = 0; k < 10; ++k) {
        const __m128i g = groups[k / 4];
        __m128i shifted;
        switch (k % 4) {
        case 0:
            shifted = g;
            break;
        case 1:
            shifted = _mm_srli_si128(g, 4);
            break;
        case 2:
            shifted = _mm_srli_si128(g, 8);
            break;
        default:
            shifted = _mm_srli_si128(g, 12);
            break;
        }
        s[k] = _mm_unpacklo_epi8(shifted, zero);
    }
}

// s[1..8] (lanes 0..3) back to the four rows.
inline void store_rows(uint8_t* s0, int stride, const __m128i* s)
{
    __m128i b[8];
    for (int k = 0; k < 8; ++k) {
        b[k] = _mm_packus_epi16(s[k + 1], s[k + 1]);
    }
    const __m128i k12 = _mm_unpacklo_epi8(b[0], b[1]);
    const __m128i k34 = _mm_unpacklo_epi8(b[2], b[3]);
    const __m128i k56 = _mm_unpacklo_epi8(b[4], b[5]);
    const __m128i k78 = _mm_unpacklo_epi8(b[6], b[7]);
    const __m128i first = _mm_unpacklo_epi16(k12, k34);   // rows 0..3, s1..s4
    const __m128i second = _mm_unpacklo_epi16(k56, k78);  // rows 0..3, s5..s8
    const __m128i rows01 = _mm_unpacklo_epi32(first, second);
    const __m128i rows23 = _mm_unpackhi_epi32(first, second);
    store8(s0 + 1, rows01);
    store8(s0 + stride + 1, _mm_srli_si128(rows01, 8));
    store8(s0 + 2 * stride + 1, rows23);
    store8(s0 + 3 * stride + 1, _mm_srli_si128(rows23, 8));
}

inline __m128i four_lanes()
{
    return _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1);
}

// A vertical edge group in s[0..9], rows in lanes 0..3. False when nothing
// changes.
inline bool filter_vertical_edge(__m128i* s, int qp)
{
    if (!is_flat(s, four_lanes())) {
        default_filter(s, qp);
        return true;
    }
    // The range test looks at the first row only.
    const int first_row = static_cast<int16_t>(_mm_cvtsi128_si32(_mm_sub_epi16(s[1], s[8])));
    if (std::abs(first_row) < 2 * qp) {
        flat_filter(s, qp);
        return true;
    }
    return false;
}

// The four lanes k of the three groups of four 4-byte columns, as words.
inline __m128i column(const __m128i* groups, int k)
{
    const __m128i g = groups[k / 4];
    __m128i shifted;
    switch (k % 4) {
    case 0:
        shifted = g;
        break;
    case 1:
        shifted = _mm_srli_si128(g, 4);
        break;
    case 2:
        shifted = _mm_srli_si128(g, 8);
        break;
    default:
        shifted = _mm_srli_si128(g, 12);
        break;
    }
    return _mm_unpacklo_epi8(shifted, _mm_setzero_si128());
}

}  // namespace

void deblock_horiz_edge_sse2(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    __m128i s[10];
    load_rows(s0, stride, s);
    if (filter_vertical_edge(s, qp)) {
        store_rows(s0, stride, s);
    }
}

void deblock_horiz_edge_pair_sse2(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    // Four rows of 18 bytes: s0..s9 of the first edge at 0..9, of the second at 8..17.
    __m128i r[4];
    uint16_t tails[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + j * stride));
        std::memcpy(&tails[j], s0 + j * stride + 16, 2);
    }
    const __m128i r01lo = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i r01hi = _mm_unpackhi_epi8(r[0], r[1]);
    const __m128i r23lo = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i r23hi = _mm_unpackhi_epi8(r[2], r[3]);
    const __m128i groups[5] = {
        _mm_unpacklo_epi16(r01lo, r23lo), _mm_unpackhi_epi16(r01lo, r23lo), _mm_unpacklo_epi16(r01hi, r23hi),
        _mm_unpackhi_epi16(r01hi, r23hi),
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(tails[0]), _mm_cvtsi32_si128(tails[1])),
                           _mm_unpacklo_epi8(_mm_cvtsi32_si128(tails[2]), _mm_cvtsi32_si128(tails[3])))};
    __m128i s[18];
    for (int k = 0; k < 18; ++k) {
        s[k] = column(groups, k);
    }
    bool changed = filter_vertical_edge(s, qp);
    changed = filter_vertical_edge(s + 8, qp) || changed;
    if (!changed) {
        return;
    }
    // s[1..16] back to 16 bytes per row at s0 + 1.
    __m128i quads[4];
    for (int q = 0; q < 4; ++q) {
        const __m128i* k = s + 1 + 4 * q;
        const __m128i b0 = _mm_packus_epi16(k[0], k[0]);
        const __m128i b1 = _mm_packus_epi16(k[1], k[1]);
        const __m128i b2 = _mm_packus_epi16(k[2], k[2]);
        const __m128i b3 = _mm_packus_epi16(k[3], k[3]);
        quads[q] = _mm_unpacklo_epi16(_mm_unpacklo_epi8(b0, b1), _mm_unpacklo_epi8(b2, b3));  // rows 0..3, 4 bytes
    }
    const __m128i a01 = _mm_unpacklo_epi32(quads[0], quads[1]);  // rows 0, 1: s1..s8
    const __m128i a23 = _mm_unpackhi_epi32(quads[0], quads[1]);
    const __m128i b01 = _mm_unpacklo_epi32(quads[2], quads[3]);  // rows 0, 1: s9..s16
    const __m128i b23 = _mm_unpackhi_epi32(quads[2], quads[3]);
    const __m128i rows[4] = {_mm_unpacklo_epi64(a01, b01), _mm_unpackhi_epi64(a01, b01),
                             _mm_unpacklo_epi64(a23, b23), _mm_unpackhi_epi64(a23, b23)};
    for (int j = 0; j < 4; ++j) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s0 + j * stride + 1), rows[j]);
    }
}

void deblock_vert_edge_sse2(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    const __m128i zero = _mm_setzero_si128();
    __m128i s[10];
    for (int k = 0; k < 10; ++k) {
        s[k] = _mm_unpacklo_epi8(load8(s0 + k * stride), zero);
    }
    if (!is_flat(s, words(-1))) {
        default_filter(s, qp);
    } else if (_mm_movemask_epi8(_mm_cmpgt_epi16(absdiff(s[1], s[8]), words(2 * qp))) == 0) {
        flat_filter(s, qp);
    } else {
        return;
    }
    for (int k = 1; k <= 8; ++k) {
        store8(s0 + k * stride, _mm_packus_epi16(s[k], s[k]));
    }
}

void deblock_horiz_default_filter_sse2(uint8_t* s0, int stride, int qp)
{
    __m128i s[10];
    load_rows(s0, stride, s);
    default_filter(s, postprocess_qp(qp));
    store_rows(s0, stride, s);
}

void postprocess_sse2(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride, int,
                      int height, const int32_t* quant_store, int store_stride, int mask, const mp4_state* state,
                      int mb_x, int mb_y)
{
    if (!state->render) {
        return;
    }
    postprocess_macroblock(src, src_stride, dst, dst_stride, height, quant_store, store_stride, mask, mb_x, mb_y,
                           {deblock_horiz_edge_sse2, deblock_horiz_edge_pair_sse2, deblock_vert_edge_sse2});
}

#endif
