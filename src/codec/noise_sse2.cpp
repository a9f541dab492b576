// SSE2 noise adder: the sixteen generators step together, one byte lane
// each, so a row of a 16-wide area takes one step and a few byte operations.
#include "codec/noise.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// All sixteen generators one step on; lane k holds generator k's new byte.
inline __m128i step_all(noise_adder_state* noise, int& position)
{
    uint8_t(*b)[16] = noise->generator_bytes;
    const int i = position;
    const __m128i n = _mm_xor_si128(_mm_xor_si128(load16(b[(i + 22) & 31]), load16(b[(i + 2) & 31])),
                                    _mm_xor_si128(load16(b[(i + 1) & 31]), load16(b[i])));
    store16(b[i], n);
    position = (i + 1) & 31;
    return n;
}

bool positions_agree(const noise_adder_state* noise)
{
    for (int k = 1; k < 16; ++k) {
        if (noise->positions[k] != noise->positions[0]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void noise_adder_sse2_go(noise_adder_state* noise, uint8_t* pixels, int x, int y)
{
    if (noise->area_width != 16 || x % 16 != 0 || x < 0 || x + 16 > NOISE_COLUMNS || !positions_agree(noise)) {
        noise_adder_generic_go(noise, pixels, x, y);
        return;
    }
    const int rows = noise->area_height < 0 ? 0 : (noise->area_height > 16 ? 16 : noise->area_height);
    int position = noise->positions[0] & 31;
    if (noise->prime) {
        for (int r = 0; r < rows; ++r) {
            noise->row_memory[r] = static_cast<uint8_t>(_mm_extract_epi16(step_all(noise, position), 7) >> 8);
        }
        noise->prime = 0;
    }
    const __m128i low7 = _mm_set1_epi8(0x7F);
    __m128i above = load16(noise->column_memory + x);
    for (int r = 0; r < rows; ++r) {
        const __m128i g = step_all(noise, position);
        // Each pixel's row memory is the value of the pixel to its left.
        const __m128i left = _mm_or_si128(_mm_slli_si128(g, 1), _mm_cvtsi32_si128(noise->row_memory[r]));
        // (left + above) / 2 without leaving bytes; every value is below 128.
        const __m128i n = _mm_add_epi8(_mm_and_si128(left, above),
                                       _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(left, above), 1), low7));
        uint8_t* p = pixels + r * noise->stride;
        store16(p, _mm_subs_epu8(_mm_adds_epu8(load16(p), n), g));
        noise->row_memory[r] = static_cast<uint8_t>(_mm_extract_epi16(g, 7) >> 8);
        above = g;
    }
    store16(noise->column_memory + x, above);
    for (int k = 0; k < 16; ++k) {
        noise->positions[k] = position;
    }
}

#endif
