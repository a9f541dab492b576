// AVX2 form of the quarter-sample block prediction: the steps of
// qpel_predict_block (the mirrored reference area, horizontal, vertical and
// centre half-samples, the averages) on whole block rows, one row of 16 (or
// 8) samples per vector of 16-bit lanes, without the working planes of the
// portable form. The half-sample values are those of the SSE2 filters
// (qpel_sse2.cpp): (20 (s3 + s4) - 6 (s2 + s5) + 3 (s1 + s6) - (s0 + s7) +
// 16 - rc) >> 5, limited to 0..255. Only the quarter-sample vector's own
// half-sample rows and columns are formed.
#include "codec/qpel.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include <cstddef>

namespace {

constexpr int F_PITCH = 32;
constexpr int AREA_ROWS = 16 + 7;

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Words of a row of N samples (N = 16: __m256i, N = 8: __m128i).
template <int N>
struct lanes;

template <>
struct lanes<16> {
    using V = __m256i;
    static V load(const uint8_t* p) { return _mm256_cvtepu8_epi16(load16(p)); }
    static V set(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V clip(V a) { return _mm256_min_epi16(_mm256_max_epi16(a, _mm256_setzero_si256()), set(255)); }
    template <int S> static V sar(V a) { return _mm256_srai_epi16(a, S); }
    static void store(uint8_t* p, V v)
    {
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
};

template <>
struct lanes<8> {
    using V = __m128i;
    static V load(const uint8_t* p) { return _mm_cvtepu8_epi16(load8(p)); }
    static V set(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V mul(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V clip(V a) { return _mm_min_epi16(_mm_max_epi16(a, _mm_setzero_si128()), set(255)); }
    template <int S> static V sar(V a) { return _mm_srai_epi16(a, S); }
    static void store(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v)); }
};

// The 8-tap half-sample value of taps s[0..7], limited to 0..255.
template <int N>
inline typename lanes<N>::V tap8(const typename lanes<N>::V* s, typename lanes<N>::V round)
{
    using L = lanes<N>;
    const auto centre = L::mul(L::add(s[3], s[4]), L::set(20));
    const auto inner = L::mul(L::add(s[2], s[5]), L::set(6));
    const auto mid = L::mul(L::add(s[1], s[6]), L::set(3));
    const auto outer = L::add(s[0], s[7]);
    const auto sum = L::add(L::sub(centre, inner), L::sub(mid, outer));
    return L::clip(L::template sar<5>(L::add(sum, round)));
}

// Byte pairs (s[i + k], s[i + k + 1]) of a row for k = 0, 2, 4, 6, output i
// in word i, and their tap weights: maddubs of a pair gives one pair's part
// of the 8-tap sum exactly (each part lies within -1530..5100).
inline __m128i pair_order(int k)
{
    return _mm_setr_epi8(static_cast<char>(k), static_cast<char>(k + 1), static_cast<char>(k + 1),
                         static_cast<char>(k + 2), static_cast<char>(k + 2), static_cast<char>(k + 3),
                         static_cast<char>(k + 3), static_cast<char>(k + 4), static_cast<char>(k + 4),
                         static_cast<char>(k + 5), static_cast<char>(k + 5), static_cast<char>(k + 6),
                         static_cast<char>(k + 6), static_cast<char>(k + 7), static_cast<char>(k + 7),
                         static_cast<char>(k + 8));
}

inline __m128i pair_weights(int a, int b)
{
    const uint32_t low = static_cast<uint32_t>(a) & 0xFF;
    const uint32_t high = static_cast<uint32_t>(b) & 0xFF;
    return _mm_set1_epi16(static_cast<int16_t>((high << 8) | low));
}

// The horizontal half-samples of one row of the area: the sum of tap8 in
// four multiply-adds of byte pairs (N = 16: outputs 0..7 from bytes 0..15
// in the low lane, 8..15 from bytes 8..23 in the high lane).
template <int N>
inline typename lanes<N>::V hor_row(const uint8_t* row, typename lanes<N>::V round);

template <>
inline __m256i hor_row<16>(const uint8_t* row, __m256i round)
{
    const __m256i src = _mm256_inserti128_si256(_mm256_castsi128_si256(load16(row)), load16(row + 8), 1);
    const __m256i p01 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(src, _mm256_broadcastsi128_si256(pair_order(0))),
                                             _mm256_broadcastsi128_si256(pair_weights(-1, 3)));
    const __m256i p23 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(src, _mm256_broadcastsi128_si256(pair_order(2))),
                                             _mm256_broadcastsi128_si256(pair_weights(-6, 20)));
    const __m256i p45 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(src, _mm256_broadcastsi128_si256(pair_order(4))),
                                             _mm256_broadcastsi128_si256(pair_weights(20, -6)));
    const __m256i p67 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(src, _mm256_broadcastsi128_si256(pair_order(6))),
                                             _mm256_broadcastsi128_si256(pair_weights(3, -1)));
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(p01, p23), _mm256_add_epi16(p45, p67));
    return lanes<16>::clip(lanes<16>::sar<5>(_mm256_add_epi16(sum, round)));
}

template <>
inline __m128i hor_row<8>(const uint8_t* row, __m128i round)
{
    const __m128i src = load16(row);
    const __m128i p01 = _mm_maddubs_epi16(_mm_shuffle_epi8(src, pair_order(0)), pair_weights(-1, 3));
    const __m128i p23 = _mm_maddubs_epi16(_mm_shuffle_epi8(src, pair_order(2)), pair_weights(-6, 20));
    const __m128i p45 = _mm_maddubs_epi16(_mm_shuffle_epi8(src, pair_order(4)), pair_weights(20, -6));
    const __m128i p67 = _mm_maddubs_epi16(_mm_shuffle_epi8(src, pair_order(6)), pair_weights(3, -1));
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(p01, p23), _mm_add_epi16(p45, p67));
    return lanes<8>::clip(lanes<8>::sar<5>(_mm_add_epi16(sum, round)));
}

// The reference area of (N + 1) x (N + 1) samples from src into f (pitch
// F_PITCH), mirrored three samples outward on every side: f row r + 3 and
// column c + 3 hold area sample (c, r). Reads exactly the area.
template <int N>
void fill_area(uint8_t* f, const uint8_t* src, int pitch)
{
    if (N == 16) {
        // Columns -3..12 from samples 0..15; columns 13..19 from samples 1..16.
        const __m128i low = _mm_setr_epi8(2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
        const __m128i high = _mm_setr_epi8(12, 13, 14, 15, 15, 14, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (int r = 0; r <= N; ++r) {
            const uint8_t* s = src + static_cast<ptrdiff_t>(r) * pitch;
            uint8_t* d = f + (r + 3) * F_PITCH;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(load16(s), low));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm_shuffle_epi8(load16(s + 1), high));
        }
    } else {
        // Samples 0..7 and 1..8 side by side; columns -3..11 from them.
        const __m128i order = _mm_setr_epi8(2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 15, 15, 7, 6, 0);
        for (int r = 0; r <= N; ++r) {
            const uint8_t* s = src + static_cast<ptrdiff_t>(r) * pitch;
            const __m128i both = _mm_unpacklo_epi64(load8(s), load8(s + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(f + (r + 3) * F_PITCH), _mm_shuffle_epi8(both, order));
        }
    }
    // The rows as written above: 24 bytes (N = 16) or 16 bytes wide.
    for (int k = 1; k <= 3; ++k) {
        const uint8_t* rows[2][2] = {{f + (3 + k - 1) * F_PITCH, f + (3 - k) * F_PITCH},
                                     {f + (N + 1 - k + 3) * F_PITCH, f + (N + k + 3) * F_PITCH}};
        for (const auto& r : rows) {
            uint8_t* to = const_cast<uint8_t*>(r[1]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), load16(r[0]));
            if (N == 16) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), load8(r[0] + 16));
            }
        }
    }
}

template <int N>
void predict(const uint8_t* src, int pitch, uint8_t* dst, int dst_pitch, int fx, int fy, int rc)
{
    using L = lanes<N>;
    using V = typename L::V;
    alignas(32) uint8_t f[(AREA_ROWS + 1) * F_PITCH];
    fill_area<N>(f, src, pitch);
    const V round = L::set(16 - rc);
    const int dx = fx == 3 ? 1 : 0;
    const int dy = fy == 3 ? 1 : 0;
    const bool need_c = fx != 0 && fy != 0;
    const bool need_v = fy != 0 && fx != 2;

    // Full samples (also the vertical filter's taps) at column 3 + dx.
    V full[N + 7];
    for (int r = 0; r < N + 7; ++r) {
        full[r] = L::load(f + r * F_PITCH + 3 + dx);
    }
    // Horizontal half-samples of the rows needed.
    V hor[N + 7];
    if (fx != 0) {
        const int first = need_c ? 0 : 3;
        const int last = need_c ? N + 7 : N + 3;
        for (int r = first; r < last; ++r) {
            hor[r] = hor_row<N>(f + r * F_PITCH, round);
        }
    }
    const V one = L::set(1 - rc);
    const V two = L::set(2 - rc);
    for (int r = 0; r < N; ++r) {
        V ver{};
        V centre{};
        if (need_v) {
            ver = tap8<N>(full + r, round);
        }
        if (need_c) {
            centre = tap8<N>(hor + r, round);
        }
        const V here = full[r + 3 + dy];
        V out;
        if (fx == 0) {
            out = fy == 2 ? ver : L::template sar<1>(L::add(L::add(here, ver), one));
        } else if (fx == 2) {
            out = fy == 0 ? hor[r + 3]
                  : fy == 2 ? centre
                            : L::template sar<1>(L::add(L::add(centre, hor[r + 3 + dy]), one));
        } else if (fy == 0) {
            out = L::template sar<1>(L::add(L::add(here, hor[r + 3]), one));
        } else if (fy == 2) {
            out = L::template sar<1>(L::add(L::add(ver, centre), one));
        } else {
            out = L::template sar<2>(L::add(L::add(L::add(here, hor[r + 3 + dy]), L::add(ver, centre)), two));
        }
        L::store(dst + static_cast<ptrdiff_t>(r) * dst_pitch, out);
    }
}

template <int N>
void copy_block(const uint8_t* src, int pitch, uint8_t* dst, int dst_pitch)
{
    for (int r = 0; r < N; ++r) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(r) * pitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(r) * dst_pitch;
        if (N == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), load16(s));
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), load8(s));
        }
    }
}

inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void qpel_predict_avx2(const qpel_planes&, const uint8_t* ref, int refPitch, uint8_t* dst, int dstPitch, int x, int y,
                       int vx, int vy, int n, int rc, int refWidth, int refHeight)
{
    // The clamp keeps the (n + 1) x (n + 1) reference area inside the border.
    const int qx = static_cast<int>(clamp64(4 * int64_t{x} + vx, -60, 4 * int64_t{refWidth} - 4));
    const int qy = static_cast<int>(clamp64(4 * int64_t{y} + vy, -60, 4 * int64_t{refHeight} - 4));
    const uint8_t* src = ref + (qx >> 2) + static_cast<ptrdiff_t>(qy >> 2) * refPitch;
    const int fx = qx & 3;
    const int fy = qy & 3;
    if (n == 16) {
        if (fx == 0 && fy == 0) {
            copy_block<16>(src, refPitch, dst, dstPitch);
        } else {
            predict<16>(src, refPitch, dst, dstPitch, fx, fy, rc);
        }
    } else if (fx == 0 && fy == 0) {
        copy_block<8>(src, refPitch, dst, dstPitch);
    } else {
        predict<8>(src, refPitch, dst, dstPitch, fx, fy, rc);
    }
}

#endif
