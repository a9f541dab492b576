// SSE2 forms of the bidirectional averages: the byte average instruction
// computes (a + b + 1) >> 1, the portable rule.
#include "codec/bidir_average.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>

void AverageBlockTo_sse2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch)
{
    // Two rows per pass, so row takes 0, 2, 4 and 6, and the second row of each pair is reached by
    // adding one pitch to the offsets.
    for (int row = 0; row < 8; row += 2) {
        const ptrdiff_t s0 = static_cast<ptrdiff_t>(row) * src_pitch;
        const ptrdiff_t d0 = static_cast<ptrdiff_t>(row) * dst_pitch;
        // Only the low 8 bytes are loaded and later stored; a full 16-byte store would overwrite
        // the samples to the right of the block.
        const __m128i a0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + s0));
        const __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + s0));
        const __m128i a1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + s0 + src_pitch));
        const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + s0 + src_pitch));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + d0), _mm_avg_epu8(a0, b0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + d0 + dst_pitch), _mm_avg_epu8(a1, b1));
    }
}

void AverageMBlockTo_sse2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch)
{
    for (int row = 0; row < 16; ++row) {
        // Unaligned loads and store, because nothing here requires addresses that are multiples of
        // 16, and the aligned forms would fault on others.
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_avg_epu8(va, vb));
        a += src_pitch;
        b += src_pitch;
        dst += dst_pitch;
    }
}

#endif
