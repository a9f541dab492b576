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

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void store8(uint8_t* p, __m128i bytes)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
}

inline __m128i load2(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return _mm_cvtsi32_si128(v);
}

// Per lane: whether the group of four lanes it belongs to (lanes 0..3 and
// 4..7, one edge each) has at least 9 neighbour pairs within 2.
inline __m128i flat_quads(const __m128i* s)
{
    __m128i count = _mm_setzero_si128();
    for (int k = 1; k < 8; ++k) {
        count = _mm_sub_epi16(count, _mm_cmplt_epi16(absdiff(s[k], s[k + 1]), words(3)));
    }
    __m128i sums = _mm_madd_epi16(count, words(1));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cmpgt_epi32(sums, _mm_set1_epi32(8));
}

// Neighbour pairs within 2 over all eight lanes (the columns of a horizontal edge).
inline bool is_flat8(const __m128i* s)
{
    __m128i count = _mm_setzero_si128();
    for (int k = 1; k < 8; ++k) {
        count = _mm_sub_epi16(count, _mm_cmplt_epi16(absdiff(s[k], s[k + 1]), words(3)));
    }
    return lane_sum(count) >= 9;
}

inline void flat_filter(__m128i* out, const __m128i* s, int qp)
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
        out[n] = _mm_srli_epi16(_mm_add_epi16(sum, words(8)), 4);
    }
}

// 2 (a - b) - 5 (c - d)
inline __m128i annex_term(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i two = _mm_slli_epi16(_mm_sub_epi16(a, b), 1);
    const __m128i cd = _mm_sub_epi16(c, d);
    return _mm_sub_epi16(two, _mm_add_epi16(_mm_slli_epi16(cd, 2), cd));
}

// The move of s4 and s5 by the default filter (0 where it changes nothing).
inline __m128i default_delta(const __m128i* s, int qp)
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
    return _mm_and_si128(delta, apply);
}

inline void default_filter(__m128i* s, int qp)
{
    const __m128i delta = default_delta(s, qp);
    s[4] = _mm_sub_epi16(s[4], delta);
    s[5] = _mm_add_epi16(s[5], delta);
}

// Filters the lines of s[0..9] in place, each lane by its own decision:
// `flat` lanes get the flat filter where `in_range` is set too and stay as
// they are where it is not; the other lanes get the default filter.
inline void filter_lanes(__m128i* s, int qp, __m128i flat, __m128i in_range)
{
    const __m128i take = _mm_and_si128(flat, in_range);
    if (_mm_movemask_epi8(flat) != 0xFFFF) {
        const __m128i delta = _mm_andnot_si128(flat, default_delta(s, qp));
        s[4] = _mm_sub_epi16(s[4], delta);
        s[5] = _mm_add_epi16(s[5], delta);
    }
    if (_mm_movemask_epi8(take)) {
        // The default filter changed no lane the flat filter takes.
        __m128i smooth[9];
        flat_filter(smooth, s, qp);
        for (int k = 1; k <= 8; ++k) {
            s[k] = select(take, smooth[k], s[k]);
        }
    }
}

// Columns k = 0..9 of two groups of four 4-byte columns each (a: lanes 0..3,
// b: lanes 4..7) as words: ga[i] holds columns 4i..4i+3 of group a.
inline void columns_as_words(const __m128i* ga, const __m128i* gb, __m128i* s)
{
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 3; ++i) {
        const __m128i lo = _mm_unpacklo_epi32(ga[i], gb[i]);  // k = 4i, 4i + 1
        s[4 * i] = _mm_unpacklo_epi8(lo, zero);
        s[4 * i + 1] = _mm_unpackhi_epi8(lo, zero);
        if (i < 2) {
            const __m128i hi = _mm_unpackhi_epi32(ga[i], gb[i]);  // k = 4i + 2, 4i + 3
            s[4 * i + 2] = _mm_unpacklo_epi8(hi, zero);
            s[4 * i + 3] = _mm_unpackhi_epi8(hi, zero);
        }
    }
}

// Four rows of 16 bytes (r[0..3]) as four groups of four 4-byte columns.
inline void rows_to_columns(const __m128i* r, __m128i* g)
{
    const __m128i lo01 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i lo23 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i hi01 = _mm_unpackhi_epi8(r[0], r[1]);
    const __m128i hi23 = _mm_unpackhi_epi8(r[2], r[3]);
    g[0] = _mm_unpacklo_epi16(lo01, lo23);
    g[1] = _mm_unpackhi_epi16(lo01, lo23);
    g[2] = _mm_unpacklo_epi16(hi01, hi23);
    g[3] = _mm_unpackhi_epi16(hi01, hi23);
}

// Four 4-byte columns (one vector) as four 4-byte rows.
inline __m128i transpose4x4(__m128i c)
{
    const __m128i a = _mm_unpacklo_epi8(c, _mm_srli_si128(c, 8));
    return _mm_unpacklo_epi8(a, _mm_srli_si128(a, 8));
}

// s[1..8] of both lane groups as bytes: q[0] columns 1..4 and q[1] columns
// 5..8 of lanes 0..3, q[2] and q[3] the same of lanes 4..7, each as four
// 4-byte rows.
inline void words_to_rows(const __m128i* s, __m128i* q)
{
    for (int i = 0; i < 2; ++i) {
        // Bytes: columns 4i+1 and 4i+2 of a, then of b.
        const __m128i p0 = _mm_shuffle_epi32(_mm_packus_epi16(s[4 * i + 1], s[4 * i + 2]), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i p1 = _mm_shuffle_epi32(_mm_packus_epi16(s[4 * i + 3], s[4 * i + 4]), _MM_SHUFFLE(3, 1, 2, 0));
        q[i] = transpose4x4(_mm_unpacklo_epi64(p0, p1));
        q[2 + i] = transpose4x4(_mm_unpackhi_epi64(p0, p1));
    }
}

// The range test of a vertical edge looks at the first row of each group
// (lanes 0 and 4) and holds for the whole group.
inline __m128i first_row_in_range(const __m128i* s, int qp)
{
    const __m128i ok = _mm_cmplt_epi16(absdiff(s[1], s[8]), words(2 * qp));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(ok, 0), 0);
}

}  // namespace

void deblock_horiz_edge_sse2(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    // Four rows of ten bytes; the lanes 4..7 repeat them.
    __m128i r[4];
    __m128i tails[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = load8(s0 + j * stride);
        tails[j] = load2(s0 + j * stride + 8);
    }
    const __m128i lo01 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i lo23 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i g[3] = {_mm_unpacklo_epi16(lo01, lo23), _mm_unpackhi_epi16(lo01, lo23),
                          _mm_unpacklo_epi16(_mm_unpacklo_epi8(tails[0], tails[1]),
                                             _mm_unpacklo_epi8(tails[2], tails[3]))};
    __m128i s[10];
    columns_as_words(g, g, s);
    const __m128i flat = flat_quads(s);
    if (_mm_movemask_epi8(flat) && !_mm_movemask_epi8(first_row_in_range(s, qp))) {
        return;  // flat but out of range: nothing changes
    }
    filter_lanes(s, qp, flat, first_row_in_range(s, qp));
    __m128i q[4];
    words_to_rows(s, q);
    const __m128i rows01 = _mm_unpacklo_epi32(q[0], q[1]);
    const __m128i rows23 = _mm_unpackhi_epi32(q[0], q[1]);
    store8(s0 + 1, rows01);
    store8(s0 + stride + 1, _mm_srli_si128(rows01, 8));
    store8(s0 + 2 * stride + 1, rows23);
    store8(s0 + 3 * stride + 1, _mm_srli_si128(rows23, 8));
}

void deblock_horiz_edge_pair_sse2(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    // Four rows of 18 bytes: s0..s9 of the first edge at 0..9 (lanes 0..3),
    // of the second at 8..17 (lanes 4..7).
    __m128i r[4];
    __m128i tails[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + j * stride));
        tails[j] = load2(s0 + j * stride + 16);
    }
    __m128i g[5];
    rows_to_columns(r, g);
    g[4] = _mm_unpacklo_epi16(_mm_unpacklo_epi8(tails[0], tails[1]), _mm_unpacklo_epi8(tails[2], tails[3]));
    const __m128i ga[3] = {g[0], g[1], g[2]};
    const __m128i gb[3] = {g[2], g[3], g[4]};
    __m128i s[10];
    columns_as_words(ga, gb, s);
    const __m128i flat = flat_quads(s);
    const __m128i in_range = first_row_in_range(s, qp);
    const int smoothed = _mm_movemask_epi8(_mm_and_si128(flat, in_range));
    __m128i before[10];
    for (int k = 0; k < 10; ++k) {
        before[k] = s[k];
    }
    filter_lanes(s, qp, flat, in_range);
    if ((smoothed & 0x00FF) && (smoothed & 0xFF00)) {
        // The second edge's s0 is the first edge's s8, which the first
        // edge's flat filter has just changed: the second edge is smoothed
        // again from the new value.
        before[0] = _mm_unpacklo_epi64(before[0], s[8]);
        __m128i smooth[9];
        flat_filter(smooth, before, qp);
        const __m128i second = _mm_set_epi32(-1, -1, 0, 0);
        for (int k = 1; k <= 8; ++k) {
            s[k] = select(second, smooth[k], s[k]);
        }
    }
    __m128i q[4];
    words_to_rows(s, q);
    const __m128i a01 = _mm_unpacklo_epi32(q[0], q[1]);  // rows 0, 1: s1..s8 of the first edge
    const __m128i a23 = _mm_unpackhi_epi32(q[0], q[1]);
    const __m128i b01 = _mm_unpacklo_epi32(q[2], q[3]);  // rows 0, 1: s1..s8 of the second edge
    const __m128i b23 = _mm_unpackhi_epi32(q[2], q[3]);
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
    if (!is_flat8(s)) {
        default_filter(s, qp);
    } else if (_mm_movemask_epi8(_mm_cmpgt_epi16(absdiff(s[1], s[8]), words(2 * qp))) == 0) {
        __m128i smooth[9];
        flat_filter(smooth, s, qp);
        for (int k = 1; k <= 8; ++k) {
            s[k] = smooth[k];
        }
    } else {
        return;
    }
    for (int k = 1; k <= 8; ++k) {
        store8(s0 + k * stride, _mm_packus_epi16(s[k], s[k]));
    }
}

void deblock_horiz_default_filter_sse2(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    __m128i r[4];
    __m128i tails[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = load8(s0 + j * stride);
        tails[j] = load2(s0 + j * stride + 8);
    }
    const __m128i lo01 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i lo23 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i g[3] = {_mm_unpacklo_epi16(lo01, lo23), _mm_unpackhi_epi16(lo01, lo23),
                          _mm_unpacklo_epi16(_mm_unpacklo_epi8(tails[0], tails[1]),
                                             _mm_unpacklo_epi8(tails[2], tails[3]))};
    __m128i s[10];
    columns_as_words(g, g, s);
    default_filter(s, qp);
    __m128i q[4];
    words_to_rows(s, q);
    const __m128i rows01 = _mm_unpacklo_epi32(q[0], q[1]);
    const __m128i rows23 = _mm_unpackhi_epi32(q[0], q[1]);
    store8(s0 + 1, rows01);
    store8(s0 + stride + 1, _mm_srli_si128(rows01, 8));
    store8(s0 + 2 * stride + 1, rows23);
    store8(s0 + 3 * stride + 1, _mm_srli_si128(rows23, 8));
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
