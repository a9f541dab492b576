// SSE2 forms of the block copy and half-sample averaging kernels. They write
// exactly the bytes of the portable forms: the byte average instruction is
// (a + b + 1) >> 1, its Round twin subtracts the lowest bit of a XOR b, and
// the centre averages widen to 16 bits.
#include "codec/block_copy.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

enum Position { FULL, HOR, VER, HORVER };

template <int N>
inline __m128i load(const uint8_t* p)
{
    if (N == 8) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <int N>
inline void store(uint8_t* p, __m128i v)
{
    if (N == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
}

// (a + b + 1 - RC) >> 1 per byte.
template <int RC>
inline __m128i average2(__m128i a, __m128i b)
{
    __m128i avg = _mm_avg_epu8(a, b);
    if (RC) {
        avg = _mm_sub_epi8(avg, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    }
    return avg;
}

template <int N, Position P, int RC>
inline void copy_kernel(const uint8_t* s, uint8_t* d, int src_pitch, int dst_pitch)
{
    if (P == FULL) {
        for (int y = 0; y < N; ++y) {
            store<N>(d, load<N>(s));
            s += src_pitch;
            d += dst_pitch;
        }
    } else if (P == HOR) {
        for (int y = 0; y < N; ++y) {
            store<N>(d, average2<RC>(load<N>(s), load<N>(s + 1)));
            s += src_pitch;
            d += dst_pitch;
        }
    } else if (P == VER) {
        __m128i above = load<N>(s);
        for (int y = 0; y < N; ++y) {
            s += src_pitch;
            __m128i below = load<N>(s);
            store<N>(d, average2<RC>(above, below));
            above = below;
            d += dst_pitch;
        }
    } else {
        // Horizontal pair sums of each source row in 16 bits, then the sums of
        // two rows with the rounding term.
        const __m128i zero = _mm_setzero_si128();
        const __m128i round = _mm_set1_epi16(static_cast<short>(2 - RC));
        __m128i a = load<N>(s);
        __m128i b = load<N>(s + 1);
        __m128i top_lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        __m128i top_hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        for (int y = 0; y < N; ++y) {
            s += src_pitch;
            a = load<N>(s);
            b = load<N>(s + 1);
            __m128i bottom_lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top_lo, bottom_lo), round), 2);
            __m128i hi = zero;
            if (N == 16) {
                __m128i bottom_hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
                hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top_hi, bottom_hi), round), 2);
                top_hi = bottom_hi;
            }
            store<N>(d, _mm_packus_epi16(lo, hi));
            top_lo = bottom_lo;
            d += dst_pitch;
        }
    }
}

}  // namespace

#define DEFINE_SSE2(name, n, pos, rc) \
    void name##_sse2(const uint8_t* src, uint8_t* dst, int pitch) \
    { \
        copy_kernel<n, pos, rc>(src, dst, pitch, pitch); \
    } \
    void name##To_sse2(const uint8_t* src, uint8_t* dst, int src_pitch, int dst_pitch) \
    { \
        copy_kernel<n, pos, rc>(src, dst, src_pitch, dst_pitch); \
    }

DEFINE_SSE2(CopyBlock, 8, FULL, 0)
DEFINE_SSE2(CopyBlockHor, 8, HOR, 0)
DEFINE_SSE2(CopyBlockVer, 8, VER, 0)
DEFINE_SSE2(CopyBlockHorVer, 8, HORVER, 0)
DEFINE_SSE2(CopyBlockHorRound, 8, HOR, 1)
DEFINE_SSE2(CopyBlockVerRound, 8, VER, 1)
DEFINE_SSE2(CopyBlockHorVerRound, 8, HORVER, 1)
DEFINE_SSE2(CopyMBlock, 16, FULL, 0)
DEFINE_SSE2(CopyMBlockHor, 16, HOR, 0)
DEFINE_SSE2(CopyMBlockVer, 16, VER, 0)
DEFINE_SSE2(CopyMBlockHorVer, 16, HORVER, 0)
DEFINE_SSE2(CopyMBlockHorRound, 16, HOR, 1)
DEFINE_SSE2(CopyMBlockVerRound, 16, VER, 1)
DEFINE_SSE2(CopyMBlockHorVerRound, 16, HORVER, 1)

void CopyMBlock_nt_sse2(const uint8_t* src, uint8_t* dst, int pitch)
{
    // The source of a not-coded macroblock is read once: keep it out of the
    // caches the picture being decoded needs.
    for (int y = 0; y < 16; ++y) {
        _mm_prefetch(reinterpret_cast<const char*>(src + y * pitch), _MM_HINT_NTA);
    }
    copy_kernel<16, FULL, 0>(src, dst, pitch, pitch);
}

#endif
