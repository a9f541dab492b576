// The SIMD deblocking forms, one body for every instruction set: each form's
// file (postprocess_sse2.cpp, _ssse3, _avx2) defines PP_FORM(name), the name
// with its suffix, and includes this file once.
//
// The ten samples s0..s9 of every line of an edge group are ten vectors of
// 16-bit lanes, one lane per line: the columns of horizontal edges, or the
// rows of vertical edges after a transpose. All sums fit 16 bits: the
// filters reach 16 * 255 + 8, the default filter's terms 7 * 255.
//
// The macroblock walk of these forms gives the bytes of the portable walk
// (postprocess_macroblock) in fewer passes: the U and V planes are filtered
// side by side (they share nothing), the two 8-column halves of a
// horizontal luma edge in one pass (their columns are apart), and the
// vertical edges of two row groups in one pass (walk_macroblock says why
// that is allowed). Every step reads the pixels the portable order gives it.

#include <cstdlib>
#include <cstring>

#include "codec/postprocess.h"
#include "codec/simd_words.h"

namespace {

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void store8(uint8_t* p, __m128i bytes)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
}

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store16(uint8_t* p, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
}

inline __m128i load2(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return _mm_cvtsi32_si128(v);
}

// Byte moves within each 128-bit lane.
template <int N>
inline __m128i bytes_up(__m128i a)
{
    return _mm_slli_si128(a, N);
}

// Bytes N.. of lo followed by bytes 0..N-1 of hi.
template <int N>
inline __m128i bytes_across(__m128i hi, __m128i lo)
{
#if defined(__SSSE3__)
    return _mm_alignr_epi8(hi, lo, N);
#else
    return _mm_or_si128(_mm_srli_si128(lo, N), _mm_slli_si128(hi, 16 - N));
#endif
}

template <typename V>
V dword_mask(int a, int b, int c, int d);

template <>
inline __m128i dword_mask<__m128i>(int a, int b, int c, int d)
{
    return _mm_setr_epi32(a, b, c, d);
}

#if defined(__AVX2__)
template <int N>
inline __m256i bytes_up(__m256i a)
{
    return _mm256_slli_si256(a, N);
}

template <int N>
inline __m256i bytes_across(__m256i hi, __m256i lo)
{
    return _mm256_alignr_epi8(hi, lo, N);
}

template <>
inline __m256i dword_mask<__m256i>(int a, int b, int c, int d)
{
    return _mm256_setr_epi32(a, b, c, d, a, b, c, d);
}
#endif

// ---------------------------------------------------------------- filters

// The flat filter in two parts: sums[n] (n = 1..8) holds every term of the
// new s_n but those of the left end value L, plus the rounding 8, and *left
// is L; then s_n = (sums[n] + w_n L) >> 4, w_n = 6, 4, 2, 1, 0, 0, 0, 0.
template <typename V>
inline void flat_sums(V* sums, V* left, const V* s, int qp)
{
    const V q = set_words<V>(qp);
    const V zero = zero_like(s[0]);
    *left = select_v(lt16(absdiff16(s[0], s[1]), q), s[0], s[1]);
    const V right = select_v(lt16(absdiff16(s[8], s[9]), q), s[9], s[8]);
    // The taps t_m, m = -3 .. 12 (the places of L left empty), weigh in as
    // 1 1 2 2 4 2 2 1 1 around t_n; from one n to the next the sum gains
    // t_(n+5) - t_(n-4) + t_(n+3) - t_(n-2) + 2 (t_(n+1) - t_n).
    auto t = [&](int m) { return m < 1 ? zero : (m > 8 ? right : s[m]); };
    V sum = add16(shl16<1>(add16(add16(s[2], s[3]), shl16<1>(s[1]))), add16(add16(s[4], s[5]), set_words<V>(8)));
    sums[1] = sum;
    for (int n = 1; n < 8; ++n) {
        const V far = n > 4 ? sub16(t(n + 5), t(n - 4)) : t(n + 5);
        const V near = n > 2 ? sub16(t(n + 3), t(n - 2)) : t(n + 3);
        sum = add16(add16(sum, shl16<1>(sub16(t(n + 1), t(n)))), add16(far, near));
        sums[n + 1] = sum;
    }
}

template <typename V>
inline V flat_value(V sum, V left, int n)
{
    switch (n) {
    case 1:
        return shr16<4>(add16(sum, add16(shl16<2>(left), shl16<1>(left))));
    case 2:
        return shr16<4>(add16(sum, shl16<2>(left)));
    case 3:
        return shr16<4>(add16(sum, shl16<1>(left)));
    case 4:
        return shr16<4>(add16(sum, left));
    default:
        return shr16<4>(sum);
    }
}

template <typename V>
inline void flat_filter(V* out, const V* s, int qp)
{
    V sums[9];
    V left;
    flat_sums(sums, &left, s, qp);
    for (int n = 1; n <= 8; ++n) {
        out[n] = flat_value(sums[n], left, n);
    }
}

// 2 (a - b) - 5 (c - d)
template <typename V>
inline V annex_term(V a, V b, V c, V d)
{
    const V two = shl16<1>(sub16(a, b));
    const V cd = sub16(c, d);
    return sub16(two, add16(shl16<2>(cd), cd));
}

// The move of s4 and s5 by the default filter (0 where it changes nothing).
template <typename V>
inline V default_delta(const V* s, int qp)
{
    const V zero = zero_like(s[0]);
    const V diff = sub16(s[4], s[5]);
    // (s4 - s5) / 2 toward zero.
    const V q = sar16<1>(add16(diff, shr16<15>(diff)));
    const V a0 = annex_term(s[3], s[6], s[4], s[5]);
    const V a1 = annex_term(s[1], s[4], s[2], s[3]);
    const V a2 = annex_term(s[5], s[8], s[6], s[7]);
    const V abs_a0 = abs16(a0);
    const V d = sub16(abs_a0, min16(abs16(a1), abs16(a2)));
    const V e = sar16<6>(add16(add16(shl16<2>(d), d), set_words<V>(32)));
    V delta = select_v(lt16(a0, zero), e, sub16(zero, e));
    delta = min16(max16(delta, min16(q, zero)), max16(q, zero));
    const V apply = andnot_v(eq16(q, zero), and_v(lt16(abs_a0, set_words<V>(8 * qp)), gt16(d, zero)));
    return and_v(delta, apply);
}

// Filters the lines of s[0..9] in place, each lane by its group's decision:
// lanes of flat groups get the flat filter where in_range is set too and
// stay as they are where it is not; the other lanes get the default filter.
template <typename V>
inline void filter_lanes(V* s, int qp, V flat, V in_range)
{
    const V take = and_v(flat, in_range);
    if (!all_v(flat)) {
        const V delta = andnot_v(flat, default_delta(s, qp));
        s[4] = sub16(s[4], delta);
        s[5] = add16(s[5], delta);
    }
    if (any_v(take)) {
        // The default filter moved no lane the flat filter takes.
        V smooth[9];
        flat_filter(smooth, s, qp);
        for (int k = 1; k <= 8; ++k) {
            s[k] = select_v(take, smooth[k], s[k]);
        }
    }
}

// Neighbour pairs (s1, s2) .. (s7, s8) within 2, counted per lane.
template <typename V>
inline V flat_pairs(const V* s)
{
    V count = zero_like(s[0]);
    for (int k = 1; k < 8; ++k) {
        count = sub16(count, lt16(absdiff16(s[k], s[k + 1]), set_words<V>(3)));
    }
    return count;
}

// Per lane: whether its group of four lanes (0..3, 4..7 of each 128-bit
// lane) counts at least 9.
template <typename V>
inline V flat_quads(const V* s)
{
    V sums = madd16(flat_pairs(s), set_words<V>(1));
    sums = add32(sums, shuffle32<_MM_SHUFFLE(2, 3, 0, 1)>(sums));
    return gt32(sums, set_dwords<V>(8));
}

// Per lane: whether its group of eight lanes counts at least 9.
inline __m128i flat_octets(const __m128i* s)
{
    __m128i sums = _mm_madd_epi16(flat_pairs(s), _mm_set1_epi16(1));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cmpgt_epi32(sums, _mm_set1_epi32(8));
}

// The range test of a horizontal edge: |s1 - s8| <= 2 QP in every column of
// the group of eight lanes.
inline __m128i in_range_octets(const __m128i* s, int qp)
{
    const __m128i far = _mm_cmpgt_epi16(absdiff16(s[1], s[8]), _mm_set1_epi16(static_cast<int16_t>(2 * qp)));
    return _mm_movemask_epi8(far) ? _mm_setzero_si128() : _mm_set1_epi32(-1);
}

#if defined(__AVX2__)

inline __m256i flat_octets(const __m256i* s)
{
    __m256i sums = _mm256_madd_epi16(flat_pairs(s), _mm256_set1_epi16(1));
    sums = _mm256_add_epi32(sums, _mm256_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    sums = _mm256_add_epi32(sums, _mm256_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm256_cmpgt_epi32(sums, _mm256_set1_epi32(8));
}

inline __m256i in_range_octets(const __m256i* s, int qp)
{
    const __m256i far = _mm256_cmpgt_epi16(absdiff16(s[1], s[8]), _mm256_set1_epi16(static_cast<int16_t>(2 * qp)));
    // Per 128-bit lane: no column out of range, its byte sum zero.
    const __m256i sums = _mm256_sad_epu8(far, _mm256_setzero_si256());
    const __m256i lane = _mm256_add_epi64(sums, _mm256_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm256_cmpeq_epi64(lane, _mm256_setzero_si256());
}

#endif

// The range test of a vertical edge looks at the first row of each group
// (lanes 0 and 4 of each 128-bit lane) and holds for the whole group.
template <typename V>
inline V first_row_in_range(const V* s, int qp)
{
    const V ok = lt16(absdiff16(s[1], s[8]), set_words<V>(2 * qp));
    return shufflehi16<0>(shufflelo16<0>(ok));
}

// ---------------------------------------------------- vertical edges (rows)
//
// A group is four rows. A 128-bit vector holds one group, a 256-bit vector
// two groups (the first in its low lane), each lane worked on alone.

// Loads of one group (V = __m128i) or two groups four rows apart.
inline __m128i rows16(const uint8_t* p, int, __m128i) { return load16(p); }
inline __m128i rows8(const uint8_t* p, int, __m128i) { return load8(p); }
inline __m128i rows2(const uint8_t* p, int, __m128i) { return load2(p); }
inline void store_rows16(uint8_t* p, int, __m128i v) { store16(p, v); }
inline void store_rows8(uint8_t* p, int, __m128i v) { store8(p, v); }

#if defined(__AVX2__)
inline __m256i rows16(const uint8_t* p, int stride, __m256i) { return join(load16(p), load16(p + 4 * stride)); }
inline __m256i rows8(const uint8_t* p, int stride, __m256i) { return join(load8(p), load8(p + 4 * stride)); }
inline __m256i rows2(const uint8_t* p, int stride, __m256i) { return join(load2(p), load2(p + 4 * stride)); }
inline void store_rows16(uint8_t* p, int stride, __m256i v)
{
    store16(p, _mm256_castsi256_si128(v));
    store16(p + 4 * stride, _mm256_extracti128_si256(v, 1));
}
inline void store_rows8(uint8_t* p, int stride, __m256i v)
{
    store8(p, _mm256_castsi256_si128(v));
    store8(p + 4 * stride, _mm256_extracti128_si256(v, 1));
}
#endif

// Eight bytes at a followed by eight bytes at b, per row of V's groups.
template <typename V>
V rows8_after8(const uint8_t* a, int a_stride, const uint8_t* b, int b_stride);

inline __m128i load8_after8(const uint8_t* a, const uint8_t* b)
{
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(load8(a)), reinterpret_cast<const double*>(b)));
}

template <>
inline __m128i rows8_after8<__m128i>(const uint8_t* a, int, const uint8_t* b, int)
{
    return load8_after8(a, b);
}

#if defined(__AVX2__)
template <>
inline __m256i rows8_after8<__m256i>(const uint8_t* a, int a_stride, const uint8_t* b, int b_stride)
{
    return join(load8_after8(a, b), load8_after8(a + 4 * a_stride, b + 4 * b_stride));
}
#endif

// Columns k = 0..9 of two groups of four 4-byte columns each (a: lanes 0..3,
// b: lanes 4..7) as words: ga[i] holds columns 4i..4i+3 of group a.
template <typename V>
inline void columns_as_words(const V* ga, const V* gb, V* s)
{
    const V zero = zero_like(ga[0]);
    for (int i = 0; i < 3; ++i) {
        const V lo = unpacklo32(ga[i], gb[i]);  // k = 4i, 4i + 1
        s[4 * i] = unpacklo8(lo, zero);
        s[4 * i + 1] = unpackhi8(lo, zero);
        if (i < 2) {
            const V hi = unpackhi32(ga[i], gb[i]);  // k = 4i + 2, 4i + 3
            s[4 * i + 2] = unpacklo8(hi, zero);
            s[4 * i + 3] = unpackhi8(hi, zero);
        }
    }
}

// Four rows of ten bytes as three groups of 4-byte columns (0..3, 4..7, 8..9).
template <typename V>
inline void ten_byte_rows(const uint8_t* s0, int stride, V* g)
{
    const V tag{};
    const V lo01 = unpacklo8(rows8(s0, stride, tag), rows8(s0 + stride, stride, tag));
    const V lo23 = unpacklo8(rows8(s0 + 2 * stride, stride, tag), rows8(s0 + 3 * stride, stride, tag));
    g[0] = unpacklo16(lo01, lo23);
    g[1] = unpackhi16(lo01, lo23);
    g[2] = unpacklo16(unpacklo8(rows2(s0 + 8, stride, tag), rows2(s0 + stride + 8, stride, tag)),
                      unpacklo8(rows2(s0 + 2 * stride + 8, stride, tag), rows2(s0 + 3 * stride + 8, stride, tag)));
}

// Four 4-byte columns as four 4-byte rows.
inline __m128i transpose4x4(__m128i c)
{
#if defined(__SSSE3__)
    return _mm_shuffle_epi8(c, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
#else
    const __m128i a = _mm_unpacklo_epi8(c, _mm_srli_si128(c, 8));
    return _mm_unpacklo_epi8(a, _mm_srli_si128(a, 8));
#endif
}

#if defined(__AVX2__)
inline __m256i transpose4x4(__m256i c)
{
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(c, _mm256_broadcastsi128_si256(order));
}
#endif

// s[1..8] of both lane groups as bytes: q[0] columns 1..4 and q[1] columns
// 5..8 of lanes 0..3, q[2] and q[3] the same of lanes 4..7, each as four
// 4-byte rows.
template <typename V>
inline void words_to_rows(const V* s, V* q)
{
    for (int i = 0; i < 2; ++i) {
        // Bytes: columns 4i+1 and 4i+2 of a, then of b.
        const V p0 = shuffle32<_MM_SHUFFLE(3, 1, 2, 0)>(packus16(s[4 * i + 1], s[4 * i + 2]));
        const V p1 = shuffle32<_MM_SHUFFLE(3, 1, 2, 0)>(packus16(s[4 * i + 3], s[4 * i + 4]));
        q[i] = transpose4x4(unpacklo64(p0, p1));
        q[2 + i] = transpose4x4(unpackhi64(p0, p1));
    }
}

// Writes s1..s8 of the rows of a group from its two 4-byte row halves.
template <typename V>
inline void store_eight(uint8_t* s0, int stride, V first, V second)
{
    const V rows01 = unpacklo32(first, second);
    const V rows23 = unpackhi32(first, second);
    store_rows8(s0 + 1, stride, rows01);
    store_rows8(s0 + stride + 1, stride, bytes_right<8>(rows01));
    store_rows8(s0 + 2 * stride + 1, stride, rows23);
    store_rows8(s0 + 3 * stride + 1, stride, bytes_right<8>(rows23));
}

// One vertical edge over the rows of V's groups, ten bytes per row at s0
// (lanes 4..7 repeat lanes 0..3).
template <typename V>
void horiz_edge_rows(uint8_t* s0, int stride, int qp)
{
    V g[3];
    ten_byte_rows(s0, stride, g);
    V s[10];
    columns_as_words(g, g, s);
    const V flat = flat_quads(s);
    const V in_range = first_row_in_range(s, qp);
    if (all_v(flat) && !any_v(in_range)) {
        return;  // flat but out of range: nothing changes
    }
    filter_lanes(s, qp, flat, in_range);
    V q[4];
    words_to_rows(s, q);
    store_eight(s0, stride, q[0], q[1]);
}

// Four rows of ten bytes, each in bytes 0..9 of w[j], as three groups of
// 4-byte columns (0..3, 4..7, 8..11).
template <typename V>
inline void ten_byte_windows(const V* w, V* g)
{
    const V lo01 = unpacklo8(w[0], w[1]);
    const V lo23 = unpacklo8(w[2], w[3]);
    g[0] = unpacklo16(lo01, lo23);
    g[1] = unpackhi16(lo01, lo23);
    g[2] = unpacklo16(unpackhi8(w[0], w[1]), unpackhi8(w[2], w[3]));
}

// Rows j (bytes 0..7) and j + 1 (bytes 8..15) of s1..s8, put into bytes 4..11
// of the 16-byte rows a and b.
template <typename V>
inline void merge_eight(V rows, V* a, V* b)
{
    const V keep = dword_mask<V>(-1, 0, 0, -1);
    *a = or_v(and_v(keep, *a), andnot_v(keep, bytes_up<4>(rows)));
    *b = or_v(and_v(keep, *b), andnot_v(keep, bytes_right<4>(rows)));
}

// The two vertical edges of a luma row group: w[j] holds the bytes s0..s15 of
// row j (s0..s9 of the first edge at 0..9, lanes 0..3 of the words), t[j]
// bytes 16 and 17 of it in its bytes 0 and 1 (s8 and s9 of the second edge,
// whose s0 is byte 8: lanes 4..7). out[j] gets bytes 1..16 of row j.
template <typename V>
inline void pair_filter(const V* w, const V* t, V* out, int qp)
{
    const V lo01 = unpacklo8(w[0], w[1]);
    const V lo23 = unpacklo8(w[2], w[3]);
    const V hi01 = unpackhi8(w[0], w[1]);
    const V hi23 = unpackhi8(w[2], w[3]);
    const V g2 = unpacklo16(hi01, hi23);
    const V ga[3] = {unpacklo16(lo01, lo23), unpackhi16(lo01, lo23), g2};
    const V gb[3] = {g2, unpackhi16(hi01, hi23), unpacklo16(unpacklo8(t[0], t[1]), unpacklo8(t[2], t[3]))};
    V s[10];
    columns_as_words(ga, gb, s);
    const V flat = flat_quads(s);
    const V in_range = first_row_in_range(s, qp);
    const V take = and_v(flat, in_range);
    // Lanes of a second edge whose first edge is smoothed too.
    const V both = and_v(and_v(take, shuffle32<_MM_SHUFFLE(1, 0, 3, 2)>(take)),
                         unpackhi64(zero_like(flat), set_words<V>(-1)));
    if (!all_v(flat)) {
        const V delta = andnot_v(flat, default_delta(s, qp));
        s[4] = sub16(s[4], delta);
        s[5] = add16(s[5], delta);
    }
    if (any_v(take)) {
        V sums[9];
        V left;
        flat_sums(sums, &left, s, qp);
        const V s8 = select_v(take, flat_value(sums[8], left, 8), s[8]);
        if (any_v(both)) {
            // The second edge's s0 is the first edge's s8, which the first
            // edge's flat filter changes: the second edge's left end value
            // follows the new value.
            const V moved = unpacklo64(s[0], s8);
            left = select_v(both, select_v(lt16(absdiff16(moved, s[1]), set_words<V>(qp)), moved, s[1]), left);
        }
        for (int n = 1; n < 8; ++n) {
            s[n] = select_v(take, flat_value(sums[n], left, n), s[n]);
        }
        s[8] = s8;
    }
    V q[4];
    words_to_rows(s, q);
    const V a01 = unpacklo32(q[0], q[1]);  // rows 0, 1: s1..s8 of the first edge
    const V a23 = unpackhi32(q[0], q[1]);
    const V b01 = unpacklo32(q[2], q[3]);  // rows 0, 1: s1..s8 of the second edge
    const V b23 = unpackhi32(q[2], q[3]);
    out[0] = unpacklo64(a01, b01);
    out[1] = unpackhi64(a01, b01);
    out[2] = unpacklo64(a23, b23);
    out[3] = unpackhi64(a23, b23);
}

// The two vertical edges of a luma row group, at s0 + 5 and s0 + 13: rows of
// 18 bytes, s0..s9 of the first edge at 0..9 (lanes 0..3), of the second at
// 8..17 (lanes 4..7).
template <typename V>
void horiz_edge_pair_rows(uint8_t* s0, int stride, int qp)
{
    const V tag{};
    V w[4];
    V t[4];
    for (int j = 0; j < 4; ++j) {
        w[j] = rows16(s0 + j * stride, stride, tag);
        t[j] = rows2(s0 + j * stride + 16, stride, tag);
    }
    V out[4];
    pair_filter(w, t, out, qp);
    for (int j = 0; j < 4; ++j) {
        store_rows16(s0 + j * stride + 1, stride, out[j]);
    }
}

// The macroblock walk's horizontal filtering of the rows of V's groups,
// which it fuses with their copy: the filters' rows are put together in
// registers from the display source (the macroblock's columns x..x+15 at
// src) and the display buffer left of it (x-16..x-1, which the macroblock to
// the left has finished), and each row leaves in two aligned 16-byte stores
// that the later loads of the walk and of the output lie inside. Loads that
// straddle fresh stores of different extent wait for them to reach the
// cache; none of these do.
template <typename V>
void copy_filter_pair_rows(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride, int qp)
{
    const V tag{};
    V left[4];
    V right[4];
    V w[4];
    V t[4];
    for (int j = 0; j < 4; ++j) {
        left[j] = rows16(dst + j * dst_stride - 16, dst_stride, tag);
        right[j] = rows16(src + j * src_stride, src_stride, tag);
        w[j] = bytes_across<11>(right[j], left[j]);  // x-5 .. x+10
        t[j] = bytes_right<11>(right[j]);           // x+11, x+12
    }
    V out[4];  // x-4 .. x+11
    pair_filter(w, t, out, qp);
    for (int j = 0; j < 4; ++j) {
        store_rows16(dst + j * dst_stride - 16, dst_stride, bytes_across<4>(out[j], bytes_up<4>(left[j])));
        store_rows16(dst + j * dst_stride, dst_stride, bytes_across<4>(bytes_right<12>(right[j]), out[j]));
    }
}

// The same at the picture's left border: the edge inside the macroblock only.
template <typename V>
void copy_filter_rows(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride, int qp)
{
    const V tag{};
    V right[4];
    V w[4];
    for (int j = 0; j < 4; ++j) {
        right[j] = rows16(src + j * src_stride, src_stride, tag);
        w[j] = bytes_right<3>(right[j]);  // x+3 .. x+12
    }
    V g[3];
    ten_byte_windows(w, g);
    V s[10];
    columns_as_words(g, g, s);
    const V flat = flat_quads(s);
    const V in_range = first_row_in_range(s, qp);
    if (!all_v(flat) || any_v(in_range)) {
        filter_lanes(s, qp, flat, in_range);
        V q[4];
        words_to_rows(s, q);
        merge_eight(unpacklo32(q[0], q[1]), &right[0], &right[1]);
        merge_eight(unpackhi32(q[0], q[1]), &right[2], &right[3]);
    }
    for (int j = 0; j < 4; ++j) {
        store_rows16(dst + j * dst_stride, dst_stride, right[j]);
    }
}

// The chroma rows of V's groups of the U and the V plane, copied and
// filtered across the macroblock's left edge the same way: each row is the
// 16 bytes x-8..x+7.
template <typename V>
void copy_filter_uv_rows(const uint8_t* su, const uint8_t* sv, int src_stride, uint8_t* du, uint8_t* dv, int stride,
                         int qp)
{
    V ru[4];
    V rv[4];
    V wu[4];
    V wv[4];
    for (int j = 0; j < 4; ++j) {
        ru[j] = rows8_after8<V>(du + j * stride - 8, stride, su + j * src_stride, src_stride);
        rv[j] = rows8_after8<V>(dv + j * stride - 8, stride, sv + j * src_stride, src_stride);
        wu[j] = bytes_right<3>(ru[j]);  // x-5 .. x+4
        wv[j] = bytes_right<3>(rv[j]);
    }
    V gu[3];
    V gv[3];
    ten_byte_windows(wu, gu);
    ten_byte_windows(wv, gv);
    V s[10];
    columns_as_words(gu, gv, s);
    filter_lanes(s, qp, flat_quads(s), first_row_in_range(s, qp));
    V q[4];
    words_to_rows(s, q);
    merge_eight(unpacklo32(q[0], q[1]), &ru[0], &ru[1]);
    merge_eight(unpackhi32(q[0], q[1]), &ru[2], &ru[3]);
    merge_eight(unpacklo32(q[2], q[3]), &rv[0], &rv[1]);
    merge_eight(unpackhi32(q[2], q[3]), &rv[2], &rv[3]);
    for (int j = 0; j < 4; ++j) {
        store_rows16(du + j * stride - 8, stride, ru[j]);
        store_rows16(dv + j * stride - 8, stride, rv[j]);
    }
}

// The kernels on one group, and on two consecutive groups (one 256-bit pass
// with AVX2).
void horiz_edge(uint8_t* s0, int stride, int qp)
{
    horiz_edge_rows<__m128i>(s0, stride, qp);
}

void horiz_edge_pair(uint8_t* s0, int stride, int qp)
{
    horiz_edge_pair_rows<__m128i>(s0, stride, qp);
}

// ------------------------------------------------ horizontal edges (columns)

// Filters one or two independent groups of eight columns in s[0..9].
template <typename V>
inline void filter_columns(V* s, int qp)
{
    filter_lanes(s, qp, flat_octets(s), in_range_octets(s, qp));
}

// One horizontal edge over eight columns, s0 five rows above the edge; s9
// is read from its own address (the row below the edge's ten rows, or a
// copy of it taken before that row was filtered).
void vert_edge(uint8_t* s0, const uint8_t* s9, int stride, int qp)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i s[10];
    for (int k = 0; k < 9; ++k) {
        s[k] = _mm_unpacklo_epi8(load8(s0 + k * stride), zero);
    }
    s[9] = _mm_unpacklo_epi8(load8(s9), zero);
    filter_columns(s, qp);
    for (int k = 1; k <= 8; ++k) {
        store8(s0 + k * stride, _mm_packus_epi16(s[k], s[k]));
    }
}

#if defined(__AVX2__)

// Two groups of eight columns: a at pa, b at pb (16 lanes).
void vert_edges(uint8_t* pa, uint8_t* pb, const uint8_t* s9a, const uint8_t* s9b, int stride, int qp)
{
    __m256i s[10];
    for (int k = 0; k < 9; ++k) {
        const __m128i bytes = _mm_unpacklo_epi64(load8(pa + k * stride), load8(pb + k * stride));
        s[k] = _mm256_cvtepu8_epi16(bytes);
    }
    s[9] = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(load8(s9a), load8(s9b)));
    filter_columns(s, qp);
    for (int k = 1; k <= 8; ++k) {
        const __m128i lo = _mm256_castsi256_si128(s[k]);
        const __m128i hi = _mm256_extracti128_si256(s[k], 1);
        const __m128i bytes = _mm_packus_epi16(lo, hi);
        store8(pa + k * stride, bytes);
        store8(pb + k * stride, _mm_srli_si128(bytes, 8));
    }
}

#else

void vert_edges(uint8_t* pa, uint8_t* pb, const uint8_t* s9a, const uint8_t* s9b, int stride, int qp)
{
    vert_edge(pa, s9a, stride, qp);
    vert_edge(pb, s9b, stride, qp);
}

#endif

// The two horizontal edges of a luma macroblock's sixteen columns in rows
// loaded and stored whole, so that the walk's own 16-byte stores before and
// the output's 16-byte loads after meet stores of the same extent.
void vert_edges16(uint8_t* s0, const uint8_t* s9, int stride, int qp)
{
#if defined(__AVX2__)
    __m256i s[10];
    for (int k = 0; k < 9; ++k) {
        s[k] = _mm256_cvtepu8_epi16(load16(s0 + k * stride));
    }
    s[9] = _mm256_cvtepu8_epi16(load16(s9));
    filter_columns(s, qp);
    for (int k = 1; k <= 8; ++k) {
        store16(s0 + k * stride, _mm_packus_epi16(_mm256_castsi256_si128(s[k]), _mm256_extracti128_si256(s[k], 1)));
    }
#else
    const __m128i zero = _mm_setzero_si128();
    __m128i a[10];
    __m128i b[10];
    for (int k = 0; k < 10; ++k) {
        const __m128i row = load16(k < 9 ? s0 + k * stride : s9);
        a[k] = _mm_unpacklo_epi8(row, zero);
        b[k] = _mm_unpackhi_epi8(row, zero);
    }
    filter_columns(a, qp);
    filter_columns(b, qp);
    for (int k = 1; k <= 8; ++k) {
        store16(s0 + k * stride, _mm_packus_epi16(a[k], b[k]));
    }
#endif
}

// ------------------------------------------------------------ the walk

// The horizontal filtering of the luma row groups 0 .. count - 1 of the
// macroblock with their copy (s and d the macroblock's first row at its
// first column).
void copy_filter_row_groups(const uint8_t* s, int src_stride, uint8_t* d, int dst_stride, int mb_x, int qp,
                            int count)
{
    for (int g = 0; g < count;) {
        const uint8_t* from = s + 4 * g * src_stride;
        uint8_t* to = d + 4 * g * dst_stride;
#if defined(__AVX2__)
        if (g + 1 < count) {
            if (mb_x > 0) {
                copy_filter_pair_rows<__m256i>(from, src_stride, to, dst_stride, qp);
            } else {
                copy_filter_rows<__m256i>(from, src_stride, to, dst_stride, qp);
            }
            g += 2;
            continue;
        }
#endif
        if (mb_x > 0) {
            copy_filter_pair_rows<__m128i>(from, src_stride, to, dst_stride, qp);
        } else {
            copy_filter_rows<__m128i>(from, src_stride, to, dst_stride, qp);
        }
        ++g;
    }
}

void copy_filter_uv_8rows(const uint8_t* su, const uint8_t* sv, int src_stride, uint8_t* du, uint8_t* dv, int stride,
                          int qp)
{
#if defined(__AVX2__)
    copy_filter_uv_rows<__m256i>(su, sv, src_stride, du, dv, stride, qp);
#else
    for (int g = 0; g < 2; ++g) {
        copy_filter_uv_rows<__m128i>(su + 4 * g * src_stride, sv + 4 * g * src_stride, src_stride,
                                     du + 4 * g * stride, dv + 4 * g * stride, stride, qp);
    }
#endif
}

// The portable walk does, per row group g (rows y = 16 mb_y + 4 g): copy,
// the horizontal edge four rows up (groups 1 and 3), the vertical edges of
// the group. The horizontal edge above group 1 (the macroblock's top edge)
// changes rows of groups 0 and 1 and reads the first row of group 1 before
// group 1 is filtered; the one above group 3 reads the filtered groups 1 and
// 2 and the first row of group 3 before group 3 is filtered. Nothing else
// ties them together, so the copies and the vertical edges of all four
// groups come first (two groups per pass), then the two horizontal edges,
// each with the first row of the group below as it was before its vertical
// edges: the display source's row.
void walk_macroblock(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride, int height,
                     const int32_t* quant_store, int store_stride, int mask, int mb_x, int mb_y)
{
    const int qp = postprocess_qp(quant_store[mb_y * store_stride + mb_x]);
    const int x = 16 * mb_x;
    const int y0 = 16 * mb_y;
    // Row groups that begin inside the picture.
    const int groups = height <= y0 ? 0 : (height - y0 >= 13 ? 4 : (height - y0 + 3) / 4);
    const uint8_t* s = src->y + y0 * src_stride + x;
    uint8_t* d = dst->y + y0 * dst_stride + x;
    if (mask & 1) {
        copy_filter_row_groups(s, src_stride, d, dst_stride, mb_x, qp, groups);
    } else {
        for (int r = 0; r < 4 * groups; ++r) {
            store16(d + r * dst_stride, load16(s + r * src_stride));
        }
    }
    if ((mask & 2) && groups > 1 && mb_y > 0) {
        vert_edges16(d - 5 * dst_stride, s + 4 * src_stride, dst_stride, qp);
    }
    if ((mask & 2) && groups > 3) {
        vert_edges16(d + 3 * dst_stride, s + 12 * src_stride, dst_stride, qp);
    }

    // Both chroma row groups of every macroblock, also below the picture's
    // last row (see postprocess_macroblock); U and V side by side, both
    // groups' vertical edges before the horizontal edge above the second.
    const int c_stride_src = src_stride / 2;
    const int c_stride = dst_stride / 2;
    const int cx = 8 * mb_x;
    const int cy = 8 * mb_y;
    uint8_t* du = dst->u + cy * c_stride + cx;
    uint8_t* dv = dst->v + cy * c_stride + cx;
    const uint8_t* su = src->u + cy * c_stride_src + cx;
    const uint8_t* sv = src->v + cy * c_stride_src + cx;
    if ((mask & 4) && mb_x > 0) {
        copy_filter_uv_8rows(su, sv, c_stride_src, du, dv, c_stride, qp);
    } else {
        for (int r = 0; r < 8; ++r) {
            store8(du + r * c_stride, load8(su + r * c_stride_src));
            store8(dv + r * c_stride, load8(sv + r * c_stride_src));
        }
    }
    if ((mask & 8) && mb_y > 0) {
        vert_edges(du - 5 * c_stride, dv - 5 * c_stride, du + 4 * c_stride, dv + 4 * c_stride, c_stride, qp);
    }
}

}  // namespace

void PP_FORM(deblock_horiz_edge)(uint8_t* s0, int stride, int qp)
{
    horiz_edge(s0, stride, postprocess_qp(qp));
}

void PP_FORM(deblock_horiz_edge_pair)(uint8_t* s0, int stride, int qp)
{
    horiz_edge_pair(s0, stride, postprocess_qp(qp));
}

void PP_FORM(deblock_vert_edge)(uint8_t* s0, int stride, int qp)
{
    vert_edge(s0, s0 + 9 * stride, stride, postprocess_qp(qp));
}

void PP_FORM(deblock_horiz_default_filter)(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    __m128i g[3];
    ten_byte_rows<__m128i>(s0, stride, g);
    __m128i s[10];
    columns_as_words(g, g, s);
    const __m128i delta = default_delta(s, qp);
    s[4] = _mm_sub_epi16(s[4], delta);
    s[5] = _mm_add_epi16(s[5], delta);
    __m128i q[4];
    words_to_rows(s, q);
    store_eight(s0, stride, q[0], q[1]);
}

void PP_FORM(postprocess)(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride, int,
                          int height, const int32_t* quant_store, int store_stride, int mask, const mp4_state* state,
                          int mb_x, int mb_y)
{
    if (!state->render) {
        return;
    }
    walk_macroblock(src, src_stride, dst, dst_stride, height, quant_store, store_stride, mask, mb_x, mb_y);
}
