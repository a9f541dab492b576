// AVX2 forms of the affine GMC kernels: eight warped samples at a time.
//
// The positions are those of the SSE2 forms (16 x 16 -> 32-bit multiply-adds
// that wrap as the portable form does, clamped to the bordered reference).
// Each sample pair is gathered as one 32-bit word: the upper pair at its
// position (its two bytes beyond fall into the next row, which the clamp
// leaves below it), the lower pair two bytes before its position (the two
// bytes before fall into the row above). So every read stays inside the
// bordered plane, and one blend gives the four samples a, b, d, e of each
// position in one word, ready for two multiply-adds.
#include "codec/gmc.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include <cstddef>

#include "codec/decoder_state.h"

namespace {

struct affine_setup {
    __m256i coef_x;      // (a, b) word pairs
    __m256i coef_y;      // (c, d) word pairs
    __m256i inner_x, inner_y, outer_x, outer_y;
    __m128i shift;       // the record's shift
    __m128i int_shift;   // s + 1: 1/rho to whole samples
    __m128i out_shift;   // 2s + 2
    __m256i fraction;    // rho - 1
    __m256i rho;
    __m256i min_x, max_x, min_y, max_y;
    __m256i pitch;
    __m256i round;       // rho^2 / 2 - rc
    int32_t last_run;    // the largest first column whose 16 samples stay in the bordered row
};

inline __m256i word_pairs(int lo, int hi)
{
    return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | static_cast<uint16_t>(lo)));
}

affine_setup setup_affine(const mp4_state* st, int pitch, const GmcWarpParams* p, bool chroma)
{
    const int s = st->sprite_warping_accuracy & 3;
    const int rho = 2 << s;
    const gmc_bounds b = gmc_sample_bounds(st, chroma ? 1 : 0);
    const int32_t shift = p->shift < 0 ? 0 : (p->shift > 31 ? 31 : p->shift);
    affine_setup a;
    a.coef_x = word_pairs(p->a, p->b);
    a.coef_y = word_pairs(p->c, p->d);
    a.inner_x = _mm256_set1_epi32(chroma ? p->offset_x : p->rounding_x);
    a.inner_y = _mm256_set1_epi32(chroma ? p->offset_y : p->rounding_y);
    a.outer_x = _mm256_set1_epi32(chroma ? 0 : p->offset_x);
    a.outer_y = _mm256_set1_epi32(chroma ? 0 : p->offset_y);
    a.shift = _mm_cvtsi32_si128(shift);
    a.int_shift = _mm_cvtsi32_si128(s + 1);
    a.out_shift = _mm_cvtsi32_si128(2 * s + 2);
    a.fraction = _mm256_set1_epi32(rho - 1);
    a.rho = _mm256_set1_epi32(rho);
    a.min_x = _mm256_set1_epi32(b.min_x);
    a.max_x = _mm256_set1_epi32(b.max_x);
    a.min_y = _mm256_set1_epi32(b.min_y);
    a.max_y = _mm256_set1_epi32(b.max_y);
    a.pitch = _mm256_set1_epi32(pitch);
    a.round = _mm256_set1_epi32(rho * rho / 2 - (st->vop_rounding_type & 1));
    a.last_run = b.max_x - 14;
    return a;
}

// Eight warped samples (32-bit lanes) at the record coordinates (u, v) word pairs.
inline __m256i eight_samples(const affine_setup& a, const uint8_t* ref, const uint8_t* below, __m256i uv)
{
    __m256i X = _mm256_add_epi32(_mm256_madd_epi16(uv, a.coef_x), a.inner_x);
    __m256i Y = _mm256_add_epi32(_mm256_madd_epi16(uv, a.coef_y), a.inner_y);
    X = _mm256_add_epi32(_mm256_sra_epi32(X, a.shift), a.outer_x);
    Y = _mm256_add_epi32(_mm256_sra_epi32(Y, a.shift), a.outer_y);
    const __m256i fx = _mm256_and_si256(X, a.fraction);
    const __m256i fy = _mm256_and_si256(Y, a.fraction);
    const __m256i ix = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(X, a.int_shift), a.min_x), a.max_x);
    const __m256i iy = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(Y, a.int_shift), a.min_y), a.max_y);
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(iy, a.pitch), ix);
    // Small warps keep the eight positions on one row and within 16 columns
    // of the first: two row loads and byte shuffles then replace the gathers.
    const __m256i first_ix = _mm256_broadcastd_epi32(_mm256_castsi256_si128(ix));
    const __m256i first_iy = _mm256_broadcastd_epi32(_mm256_castsi256_si128(iy));
    const __m256i rel = _mm256_sub_epi32(ix, first_ix);
    const __m256i fits = _mm256_and_si256(_mm256_cmpeq_epi32(iy, first_iy),
                                          _mm256_cmpeq_epi32(_mm256_max_epu32(rel, _mm256_set1_epi32(14)),
                                                             _mm256_set1_epi32(14)));
    __m256i samples;
    if (_mm256_movemask_epi8(fits) == -1 && _mm256_cvtsi256_si32(ix) <= a.last_run) {
        const uint8_t* row = ref + _mm256_cvtsi256_si32(offset);
        const __m256i top = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
        const __m256i bottom =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + (below - ref) + 2)));
        // Byte indices (rel, rel + 1) of the pair in each word.
        const __m256i pair = _mm256_add_epi32(_mm256_or_si256(rel, _mm256_slli_epi32(rel, 8)), _mm256_set1_epi32(0x0100));
        const __m256i pick_top = _mm256_or_si256(pair, _mm256_set1_epi32(static_cast<int32_t>(0x80800000u)));
        const __m256i pick_bottom = _mm256_or_si256(_mm256_slli_epi32(pair, 16), _mm256_set1_epi32(0x00008080));
        samples = _mm256_or_si256(_mm256_shuffle_epi8(top, pick_top), _mm256_shuffle_epi8(bottom, pick_bottom));
    } else {
        const __m256i upper = _mm256_i32gather_epi32(reinterpret_cast<const int*>(ref), offset, 1);
        const __m256i lower = _mm256_i32gather_epi32(reinterpret_cast<const int*>(below), offset, 1);
        // Bytes a, b of the upper pair, then d, e of the lower one.
        samples = _mm256_blend_epi16(upper, lower, 0xAA);
    }
    // Weights (rho - fx, fx) for both pairs, as bytes, and (rho - fy, fy) as words.
    const __m256i wx16 = _mm256_or_si256(_mm256_sub_epi32(a.rho, fx), _mm256_slli_epi32(fx, 8));
    const __m256i wx = _mm256_or_si256(wx16, _mm256_slli_epi32(wx16, 16));
    const __m256i wy = _mm256_or_si256(_mm256_sub_epi32(a.rho, fy), _mm256_slli_epi32(fy, 16));
    const __m256i rows = _mm256_maddubs_epi16(samples, wx);  // words: top, bottom
    const __m256i value = _mm256_add_epi32(_mm256_madd_epi16(rows, wy), a.round);
    return _mm256_sra_epi32(value, a.out_shift);
}

// Record coordinates of eight samples: (scale * k + u0, v) for k = 0..7.
inline __m256i coordinates(int u0, int scale, int v)
{
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i u = _mm256_add_epi32(_mm256_mullo_epi32(k, _mm256_set1_epi32(scale)), _mm256_set1_epi32(u0));
    return _mm256_or_si256(_mm256_and_si256(u, _mm256_set1_epi32(0xFFFF)), _mm256_set1_epi32(v * 65536));
}

// Eight 32-bit values 0..255 as bytes in the low 8 bytes.
inline __m128i to_bytes(__m256i v)
{
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(words, words);
}

}  // namespace

void recon_comp_mblock_affine_avx2(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                   const GmcWarpParams* params)
{
    const affine_setup a = setup_affine(st, pitch, params, false);
    const uint8_t* below = ref + pitch - 2;
    uint8_t* d = dst + x + static_cast<ptrdiff_t>(y) * pitch;
    for (int j = 0; j < 16; ++j, d += pitch) {
        const int v = y + j;
        const __m128i left = to_bytes(eight_samples(a, ref, below, coordinates(x, 1, v)));
        const __m128i right = to_bytes(eight_samples(a, ref, below, coordinates(x + 8, 1, v)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi64(left, right));
    }
}

void recon_comp_block_affine_avx2(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                  const GmcWarpParams* params)
{
    const affine_setup a = setup_affine(st, pitch, params, true);
    const uint8_t* below = ref + pitch - 2;
    uint8_t* d = dst + x + static_cast<ptrdiff_t>(y) * pitch;
    for (int j = 0; j < 8; ++j, d += pitch) {
        const int v = 4 * (y + j) + 1;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), to_bytes(eight_samples(a, ref, below, coordinates(4 * x + 1, 4, v))));
    }
}

#endif
