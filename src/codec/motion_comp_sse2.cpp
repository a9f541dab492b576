// SSE2 form of the overlapped motion compensation blend. Weighted sums stay
// below 8 * 255 + 4, so two rows at a time fit 16-bit lanes and the result
// is the portable one byte for byte.
#include "codec/motion_comp.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

struct blend_weights {
    alignas(16) int16_t w[5][64];
};

// H_matrix is constant-initialised, so it is complete before this runs.
const blend_weights weights16 = [] {
    blend_weights b{};
    for (int m = 0; m < 5; ++m) {
        for (int i = 0; i < 64; ++i) {
            b.w[m][i] = static_cast<int16_t>(H_matrix[m][i]);
        }
    }
    return b;
}();

inline __m128i weighted(__m128i samples, const int16_t* w)
{
    return _mm_mullo_epi16(samples, _mm_load_si128(reinterpret_cast<const __m128i*>(w)));
}

}  // namespace

void obmc_blend_block_sse2(const uint8_t* predictions, uint8_t* dst, int pitch)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i four = _mm_set1_epi16(4);
    // Two rows (16 samples) of each prediction per step.
    for (int i = 0; i < 64; i += 16) {
        __m128i lo = four;
        __m128i hi = four;
        for (int m = 0; m < 5; ++m) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(predictions + 64 * m + i));
            lo = _mm_add_epi16(lo, weighted(_mm_unpacklo_epi8(p, zero), &weights16.w[m][i]));
            hi = _mm_add_epi16(hi, weighted(_mm_unpackhi_epi8(p, zero), &weights16.w[m][i + 8]));
        }
        const __m128i out = _mm_packus_epi16(_mm_srli_epi16(lo, 3), _mm_srli_epi16(hi, 3));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + pitch), _mm_srli_si128(out, 8));
        dst += 2 * pitch;
    }
}

#endif
