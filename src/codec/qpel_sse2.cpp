// SSE2 quarter-sample filters. The taps are divided by 8 so that the sums fit
// 16-bit lanes (the largest is 46 * 255):
//   (20 (s3 + s4) - 6 (s2 + s5) + 3 (s1 + s6) - (s0 + s7) + 16 - rc) >> 5
// equals the portable (160 (s3 + s4) - ... + 128 - rc) >> 8 for every input:
// with X the sum including its 16, (8X - rc) >> 8 and (X - rc) >> 5 differ
// only if a multiple of 256 lay in (8X - 8, 8X - 1], which cannot be.

#include "codec/qpel.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

inline __m128i widen(__m128i bytes)
{
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// s[k] holds the eight 16-bit samples k of the eight outputs.
inline __m128i filter(const __m128i* s, int rc)
{
    const __m128i centre = _mm_mullo_epi16(_mm_add_epi16(s[3], s[4]), _mm_set1_epi16(20));
    const __m128i inner = _mm_mullo_epi16(_mm_add_epi16(s[2], s[5]), _mm_set1_epi16(6));
    const __m128i midPair = _mm_add_epi16(s[1], s[6]);
    const __m128i mid = _mm_add_epi16(_mm_add_epi16(midPair, midPair), midPair);
    const __m128i outer = _mm_add_epi16(s[0], s[7]);
    __m128i sum = _mm_add_epi16(_mm_sub_epi16(centre, inner), _mm_sub_epi16(mid, outer));
    sum = _mm_add_epi16(sum, _mm_set1_epi16(static_cast<int16_t>(16 - rc)));
    const __m128i v = _mm_srai_epi16(sum, 5);
    return _mm_packus_epi16(v, v);
}

}  // namespace

void qpel_filtering_8tap_hor_sse2(const uint8_t* src, int rc, uint8_t* dst)
{
    // Samples 0..14 exactly, without reading past the last one.
    const __m128i head = load8(src);
    const __m128i tail = _mm_srli_epi64(load8(src + 7), 8);
    const __m128i row = _mm_unpacklo_epi64(head, tail);
    __m128i s[8];
    s[0] = widen(row);
    s[1] = widen(_mm_srli_si128(row, 1));
    s[2] = widen(_mm_srli_si128(row, 2));
    s[3] = widen(_mm_srli_si128(row, 3));
    s[4] = widen(_mm_srli_si128(row, 4));
    s[5] = widen(_mm_srli_si128(row, 5));
    s[6] = widen(_mm_srli_si128(row, 6));
    s[7] = widen(_mm_srli_si128(row, 7));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), filter(s, rc));
}

void qpel_filtering_8tap_ver_sse2(const uint8_t* src, int rc, int pitch, uint8_t* dst)
{
    __m128i s[8];
    for (int k = 0; k < 8; ++k)
        s[k] = widen(load8(src + k * pitch));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), filter(s, rc));
}

void qpel_predict_sse2(const qpel_planes& work, const uint8_t* ref, int refPitch, uint8_t* dst, int dstPitch,
    int x, int y, int vx, int vy, int n, int rc, int refWidth, int refHeight)
{
    qpel_predict_block(work, ref, refPitch, dst, dstPitch, x, y, vx, vy, n, rc, refWidth, refHeight,
        qpel_filtering_8tap_hor_sse2, qpel_filtering_8tap_ver_sse2);
}

#endif
