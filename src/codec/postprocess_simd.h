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
// side by side (they share nothing), and the two 8-column halves of a
// horizontal luma edge in one pass (their columns are apart). The order of
// everything that touches the same pixels is the portable one.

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

// ---------------------------------------------------------------- filters

template <typename V>
inline void flat_filter(V* out, const V* s, int qp)
{
    const V q = set_words<V>(qp);
    const V left = select_v(lt16(absdiff16(s[0], s[1]), q), s[0], s[1]);
    const V right = select_v(lt16(absdiff16(s[8], s[9]), q), s[9], s[8]);
    V t[16];  // t[m + 3] for m = -3 .. 12
    for (int m = -3; m <= 12; ++m) {
        t[m + 3] = m < 1 ? left : (m > 8 ? right : s[m]);
    }
    for (int n = 1; n <= 8; ++n) {
        const V* c = t + n + 3;
        V sum = add16(add16(c[-4], c[4]), add16(c[-3], c[3]));
        const V twice = add16(add16(c[-2], c[-1]), add16(c[1], c[2]));
        sum = add16(sum, shl16<1>(twice));
        sum = add16(sum, shl16<2>(c[0]));
        out[n] = shr16<4>(add16(sum, set_words<V>(8)));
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

// Per lane: whether its group of four lanes (0..3, 4..7) counts at least 9.
inline __m128i flat_quads(const __m128i* s)
{
    __m128i sums = _mm_madd_epi16(flat_pairs(s), _mm_set1_epi16(1));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cmpgt_epi32(sums, _mm_set1_epi32(8));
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
    const int bits = _mm256_movemask_epi8(far);
    return _mm256_set_epi64x((bits >> 16) ? 0 : -1, (bits >> 16) ? 0 : -1, (bits & 0xFFFF) ? 0 : -1,
                             (bits & 0xFFFF) ? 0 : -1);
}

#endif

// The range test of a vertical edge looks at the first row of each group
// (lanes 0 and 4) and holds for the whole group.
inline __m128i first_row_in_range(const __m128i* s, int qp)
{
    const __m128i ok = _mm_cmplt_epi16(absdiff16(s[1], s[8]), _mm_set1_epi16(static_cast<int16_t>(2 * qp)));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(ok, 0), 0);
}

// ---------------------------------------------------- vertical edges (rows)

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

// Four rows of ten bytes as three groups of 4-byte columns (0..3, 4..7, 8..9).
inline void ten_byte_rows(const uint8_t* s0, int stride, __m128i* g)
{
    const __m128i lo01 = _mm_unpacklo_epi8(load8(s0), load8(s0 + stride));
    const __m128i lo23 = _mm_unpacklo_epi8(load8(s0 + 2 * stride), load8(s0 + 3 * stride));
    g[0] = _mm_unpacklo_epi16(lo01, lo23);
    g[1] = _mm_unpackhi_epi16(lo01, lo23);
    g[2] = _mm_unpacklo_epi16(_mm_unpacklo_epi8(load2(s0 + 8), load2(s0 + stride + 8)),
                              _mm_unpacklo_epi8(load2(s0 + 2 * stride + 8), load2(s0 + 3 * stride + 8)));
}

// Four 4-byte columns (one vector) as four 4-byte rows.
inline __m128i transpose4x4(__m128i c)
{
#if defined(__SSSE3__)
    return _mm_shuffle_epi8(c, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
#else
    const __m128i a = _mm_unpacklo_epi8(c, _mm_srli_si128(c, 8));
    return _mm_unpacklo_epi8(a, _mm_srli_si128(a, 8));
#endif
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

// Writes s1..s8 of four rows from two 4-row groups of 4-byte rows.
inline void store_eight(uint8_t* s0, int stride, __m128i first, __m128i second)
{
    const __m128i rows01 = _mm_unpacklo_epi32(first, second);
    const __m128i rows23 = _mm_unpackhi_epi32(first, second);
    store8(s0 + 1, rows01);
    store8(s0 + stride + 1, _mm_srli_si128(rows01, 8));
    store8(s0 + 2 * stride + 1, rows23);
    store8(s0 + 3 * stride + 1, _mm_srli_si128(rows23, 8));
}

// One vertical edge: four rows of ten bytes at s0 (lanes 4..7 repeat them).
void horiz_edge(uint8_t* s0, int stride, int qp)
{
    __m128i g[3];
    ten_byte_rows(s0, stride, g);
    __m128i s[10];
    columns_as_words(g, g, s);
    const __m128i flat = flat_quads(s);
    const __m128i in_range = first_row_in_range(s, qp);
    if (any_v(flat) && !any_v(in_range)) {
        return;  // flat but out of range: nothing changes
    }
    filter_lanes(s, qp, flat, in_range);
    __m128i q[4];
    words_to_rows(s, q);
    store_eight(s0, stride, q[0], q[1]);
}

// The vertical edges of the U and the V plane at the same place, side by side.
void horiz_edge_uv(uint8_t* u0, uint8_t* v0, int stride, int qp)
{
    __m128i gu[3];
    __m128i gv[3];
    ten_byte_rows(u0, stride, gu);
    ten_byte_rows(v0, stride, gv);
    __m128i s[10];
    columns_as_words(gu, gv, s);
    filter_lanes(s, qp, flat_quads(s), first_row_in_range(s, qp));
    __m128i q[4];
    words_to_rows(s, q);
    store_eight(u0, stride, q[0], q[1]);
    store_eight(v0, stride, q[2], q[3]);
}

// The two vertical edges of a luma row group, at s0 + 5 and s0 + 13: four
// rows of 18 bytes, s0..s9 of the first edge at 0..9 (lanes 0..3), of the
// second at 8..17 (lanes 4..7).
void horiz_edge_pair(uint8_t* s0, int stride, int qp)
{
    __m128i r[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = load16(s0 + j * stride);
    }
    const __m128i lo01 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i lo23 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i hi01 = _mm_unpackhi_epi8(r[0], r[1]);
    const __m128i hi23 = _mm_unpackhi_epi8(r[2], r[3]);
    const __m128i g2 = _mm_unpacklo_epi16(hi01, hi23);
    const __m128i ga[3] = {_mm_unpacklo_epi16(lo01, lo23), _mm_unpackhi_epi16(lo01, lo23), g2};
    const __m128i gb[3] = {
        g2, _mm_unpackhi_epi16(hi01, hi23),
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(load2(s0 + 16), load2(s0 + stride + 16)),
                           _mm_unpacklo_epi8(load2(s0 + 2 * stride + 16), load2(s0 + 3 * stride + 16)))};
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
            s[k] = select_v(second, smooth[k], s[k]);
        }
    }
    __m128i q[4];
    words_to_rows(s, q);
    const __m128i a01 = _mm_unpacklo_epi32(q[0], q[1]);  // rows 0, 1: s1..s8 of the first edge
    const __m128i a23 = _mm_unpackhi_epi32(q[0], q[1]);
    const __m128i b01 = _mm_unpacklo_epi32(q[2], q[3]);  // rows 0, 1: s1..s8 of the second edge
    const __m128i b23 = _mm_unpackhi_epi32(q[2], q[3]);
    store16(s0 + 1, _mm_unpacklo_epi64(a01, b01));
    store16(s0 + stride + 1, _mm_unpackhi_epi64(a01, b01));
    store16(s0 + 2 * stride + 1, _mm_unpacklo_epi64(a23, b23));
    store16(s0 + 3 * stride + 1, _mm_unpackhi_epi64(a23, b23));
}

// ------------------------------------------------ horizontal edges (columns)

// Filters one or two independent groups of eight columns in s[0..9].
template <typename V>
inline void filter_columns(V* s, int qp)
{
    filter_lanes(s, qp, flat_octets(s), in_range_octets(s, qp));
}

// One horizontal edge over eight columns, s0 five rows above the edge.
void vert_edge(uint8_t* s0, int stride, int qp)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i s[10];
    for (int k = 0; k < 10; ++k) {
        s[k] = _mm_unpacklo_epi8(load8(s0 + k * stride), zero);
    }
    filter_columns(s, qp);
    for (int k = 1; k <= 8; ++k) {
        store8(s0 + k * stride, _mm_packus_epi16(s[k], s[k]));
    }
}

#if defined(__AVX2__)

// Two groups of eight columns: a at pa, b at pb (16 lanes).
void vert_edges(uint8_t* pa, uint8_t* pb, int stride, int qp)
{
    __m256i s[10];
    for (int k = 0; k < 10; ++k) {
        const __m128i bytes = _mm_unpacklo_epi64(load8(pa + k * stride), load8(pb + k * stride));
        s[k] = _mm256_cvtepu8_epi16(bytes);
    }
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

void vert_edges(uint8_t* pa, uint8_t* pb, int stride, int qp)
{
    vert_edge(pa, stride, qp);
    vert_edge(pb, stride, qp);
}

#endif

// ------------------------------------------------------------ the walk

inline void copy_rows16(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride)
{
    for (int r = 0; r < 4; ++r) {
        store16(dst + r * dst_stride, load16(src + r * src_stride));
    }
}

inline void copy_rows8(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride)
{
    for (int r = 0; r < 4; ++r) {
        store8(dst + r * dst_stride, load8(src + r * src_stride));
    }
}

void walk_macroblock(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride, int height,
                     const int32_t* quant_store, int store_stride, int mask, int mb_x, int mb_y)
{
    const int qp = postprocess_qp(quant_store[mb_y * store_stride + mb_x]);
    const int x = 16 * mb_x;
    for (int y = 16 * mb_y; y < 16 * mb_y + 16 && y < height; y += 4) {
        uint8_t* d = dst->y + y * dst_stride;
        copy_rows16(src->y + y * src_stride + x, src_stride, d + x, dst_stride);
        if ((mask & 2) && y > 4 && y % 8 != 0) {
            // The horizontal edge four rows up, s0 five rows above it.
            uint8_t* s0 = dst->y + (y - 9) * dst_stride + x;
            vert_edges(s0, s0 + 8, dst_stride, qp);
        }
        if (mask & 1) {
            if (mb_x > 0) {
                horiz_edge_pair(d + x - 5, dst_stride, qp);
            } else {
                horiz_edge(d + x + 3, dst_stride, qp);
            }
        }
    }

    // Both chroma row groups of every macroblock, also below the picture's
    // last row (see postprocess_macroblock); U and V side by side.
    const int c_stride_src = src_stride / 2;
    const int c_stride = dst_stride / 2;
    const int cx = 8 * mb_x;
    for (int y = 8 * mb_y; y < 8 * mb_y + 8; y += 4) {
        uint8_t* du = dst->u + y * c_stride;
        uint8_t* dv = dst->v + y * c_stride;
        copy_rows8(src->u + y * c_stride_src + cx, c_stride_src, du + cx, c_stride);
        copy_rows8(src->v + y * c_stride_src + cx, c_stride_src, dv + cx, c_stride);
        if ((mask & 4) && mb_x > 0) {
            horiz_edge_uv(du + cx - 5, dv + cx - 5, c_stride, qp);
        }
        if ((mask & 8) && y > 4 && y % 8 != 0) {
            vert_edges(dst->u + (y - 9) * c_stride + cx, dst->v + (y - 9) * c_stride + cx, c_stride, qp);
        }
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
    vert_edge(s0, stride, postprocess_qp(qp));
}

void PP_FORM(deblock_horiz_default_filter)(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    __m128i g[3];
    ten_byte_rows(s0, stride, g);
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
