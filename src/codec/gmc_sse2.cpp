// SSE2 forms of the global motion compensation kernels.
//
// The bilinear 8x8 kernel works on 16-bit lanes: a weighted row stays below
// 16 * 255 and the weighted sum of two rows below 65536, so unsigned 16-bit
// arithmetic is exact. The affine kernels compute four warped positions at a
// time with 16 x 16 -> 32-bit multiply-adds (the coordinates of a picture fit
// 16 bits, and the products cannot overflow), wrap around in 32 bits as the
// portable form does, clamp the positions, gather the sample pairs and
// interpolate with two more multiply-adds. Every form writes the portable
// bytes.
#include "codec/gmc.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "codec/decoder_state.h"

namespace {

inline __m128i horizontal(const uint8_t* src, __m128i wa, __m128i wb)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 1)), zero);
    return _mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb));
}

// max(v, lo) and min(v, hi) of signed 32-bit lanes.
inline __m128i clamp32(__m128i v, __m128i lo, __m128i hi)
{
    const __m128i below = _mm_cmplt_epi32(v, lo);
    v = _mm_or_si128(_mm_and_si128(below, lo), _mm_andnot_si128(below, v));
    const __m128i above = _mm_cmpgt_epi32(v, hi);
    return _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, v));
}

// Two 16-bit values per 32-bit lane: lo in the low half, hi in the high half.
inline __m128i pairs(__m128i lo, __m128i hi)
{
    return _mm_or_si128(_mm_and_si128(lo, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(hi, 16));
}

inline uint16_t load_pair(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The constants of one affine block.
struct affine_setup {
    __m128i coef_x;      // (a, b) pairs
    __m128i coef_y;      // (c, d) pairs
    __m128i inner_x, inner_y, outer_x, outer_y;
    __m128i shift;       // the record's shift
    __m128i int_shift;   // s + 1: 1/rho to whole samples
    __m128i fraction;    // rho - 1
    __m128i rho;
    __m128i min_x, max_x, min_y, max_y;
    __m128i pitch_pairs; // (1, pitch) pairs
    __m128i round;       // rho^2 / 2 - rc
    __m128i out_shift;   // 2s + 2
    int pitch;
};

affine_setup setup_affine(const mp4_state* st, int pitch, const GmcWarpParams* p, bool chroma)
{
    const int s = st->sprite_warping_accuracy & 3;
    const int rho = 2 << s;
    const gmc_bounds b = gmc_sample_bounds(st, chroma ? 1 : 0);
    affine_setup a;
    a.coef_x = pairs(_mm_set1_epi32(p->a), _mm_set1_epi32(p->b));
    a.coef_y = pairs(_mm_set1_epi32(p->c), _mm_set1_epi32(p->d));
    a.inner_x = _mm_set1_epi32(chroma ? p->offset_x : p->rounding_x);
    a.inner_y = _mm_set1_epi32(chroma ? p->offset_y : p->rounding_y);
    a.outer_x = _mm_set1_epi32(chroma ? 0 : p->offset_x);
    a.outer_y = _mm_set1_epi32(chroma ? 0 : p->offset_y);
    a.shift = _mm_cvtsi32_si128(gmc_shift(p->shift));
    a.int_shift = _mm_cvtsi32_si128(s + 1);
    a.fraction = _mm_set1_epi32(rho - 1);
    a.rho = _mm_set1_epi32(rho);
    a.min_x = _mm_set1_epi32(b.min_x);
    a.max_x = _mm_set1_epi32(b.max_x);
    a.min_y = _mm_set1_epi32(b.min_y);
    a.max_y = _mm_set1_epi32(b.max_y);
    a.pitch_pairs = pairs(_mm_set1_epi32(1), _mm_set1_epi32(pitch));
    a.round = _mm_set1_epi32(rho * rho / 2 - (st->vop_rounding_type & 1));
    a.out_shift = _mm_cvtsi32_si128(2 * s + 2);
    a.pitch = pitch;
    return a;
}

// Four warped samples at the record coordinates (u, v) pairs.
inline __m128i four_samples(const affine_setup& a, const uint8_t* ref, __m128i uv)
{
    __m128i X = _mm_add_epi32(_mm_madd_epi16(uv, a.coef_x), a.inner_x);
    __m128i Y = _mm_add_epi32(_mm_madd_epi16(uv, a.coef_y), a.inner_y);
    X = _mm_add_epi32(_mm_sra_epi32(X, a.shift), a.outer_x);
    Y = _mm_add_epi32(_mm_sra_epi32(Y, a.shift), a.outer_y);
    const __m128i fx = _mm_and_si128(X, a.fraction);
    const __m128i fy = _mm_and_si128(Y, a.fraction);
    const __m128i ix = clamp32(_mm_sra_epi32(X, a.int_shift), a.min_x, a.max_x);
    const __m128i iy = clamp32(_mm_sra_epi32(Y, a.int_shift), a.min_y, a.max_y);
    alignas(16) int32_t offset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), _mm_madd_epi16(pairs(ix, iy), a.pitch_pairs));

    const ptrdiff_t pitch = a.pitch;
    const uint8_t* p0 = ref + offset[0];
    const uint8_t* p1 = ref + offset[1];
    const uint8_t* p2 = ref + offset[2];
    const uint8_t* p3 = ref + offset[3];
    const __m128i gathered = _mm_setr_epi16(
        static_cast<int16_t>(load_pair(p0)), static_cast<int16_t>(load_pair(p1)), static_cast<int16_t>(load_pair(p2)),
        static_cast<int16_t>(load_pair(p3)), static_cast<int16_t>(load_pair(p0 + pitch)),
        static_cast<int16_t>(load_pair(p1 + pitch)), static_cast<int16_t>(load_pair(p2 + pitch)),
        static_cast<int16_t>(load_pair(p3 + pitch)));
    const __m128i zero = _mm_setzero_si128();
    const __m128i wx = pairs(_mm_sub_epi32(a.rho, fx), fx);
    const __m128i top = _mm_madd_epi16(_mm_unpacklo_epi8(gathered, zero), wx);
    const __m128i bottom = _mm_madd_epi16(_mm_unpackhi_epi8(gathered, zero), wx);
    const __m128i wy = pairs(_mm_sub_epi32(a.rho, fy), fy);
    const __m128i value = _mm_add_epi32(_mm_madd_epi16(pairs(top, bottom), wy), a.round);
    return _mm_sra_epi32(value, a.out_shift);
}

// Record coordinates of four samples: (scale * (x + k) + bias, v) for k = 0..3.
inline __m128i coordinates(int u0, int scale, int v)
{
    return pairs(_mm_setr_epi32(u0, u0 + scale, u0 + 2 * scale, u0 + 3 * scale), _mm_set1_epi32(v));
}

}  // namespace

void recon_comp_accurate_internal_sse2(const uint8_t* src, uint8_t* dst, int pitch, int fx, int fy, int rc)
{
    fx &= 15;
    fy &= 15;
    const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(16 - fx));
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(fx));
    const __m128i wt = _mm_set1_epi16(static_cast<int16_t>(16 - fy));
    const __m128i wl = _mm_set1_epi16(static_cast<int16_t>(fy));
    const __m128i round = _mm_set1_epi16(static_cast<int16_t>(128 - (rc & 1)));
    __m128i above = horizontal(src, wa, wb);
    for (int j = 0; j < 8; ++j) {
        src += pitch;
        const __m128i below = horizontal(src, wa, wb);
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(above, wt), _mm_mullo_epi16(below, wl));
        v = _mm_srli_epi16(_mm_add_epi16(v, round), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
        dst += pitch;
        above = below;
    }
}

void recon_comp_mblock_affine_sse2(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                   const GmcWarpParams* params)
{
    const affine_setup a = setup_affine(st, pitch, params, false);
    uint8_t* d = dst + x + static_cast<ptrdiff_t>(y) * pitch;
    for (int j = 0; j < 16; ++j, d += pitch) {
        const int v = y + j;
        const __m128i s0 = four_samples(a, ref, coordinates(x, 1, v));
        const __m128i s1 = four_samples(a, ref, coordinates(x + 4, 1, v));
        const __m128i s2 = four_samples(a, ref, coordinates(x + 8, 1, v));
        const __m128i s3 = four_samples(a, ref, coordinates(x + 12, 1, v));
        const __m128i row = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), row);
    }
}

void recon_comp_block_affine_sse2(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                  const GmcWarpParams* params)
{
    const affine_setup a = setup_affine(st, pitch, params, true);
    uint8_t* d = dst + x + static_cast<ptrdiff_t>(y) * pitch;
    for (int j = 0; j < 8; ++j, d += pitch) {
        const int v = 4 * (y + j) + 1;
        const __m128i s0 = four_samples(a, ref, coordinates(4 * x + 1, 4, v));
        const __m128i s1 = four_samples(a, ref, coordinates(4 * x + 17, 4, v));
        const __m128i packed = _mm_packs_epi32(s0, s1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(packed, packed));
    }
}

#endif
