// Global motion compensation: the macroblock warp with its three cases, the
// stored global vector, the translations and the portable kernels.
#include "codec/gmc.h"

#include <algorithm>
#include <cstddef>

#include "codec/decoder_state.h"
#include "codec/headers.h"
#include "codec/motion_comp.h"

namespace {

// Translations beyond this many 1/16 samples are clamped alike.
constexpr int64_t TRANSLATION_LIMIT = int64_t{1} << 24;

int accuracy(const mp4_state* st)
{
    return st->sprite_warping_accuracy & 3;
}

int declared_points(const mp4_state* st)
{
    return std::min(3, std::max(0, st->no_of_sprite_warping_points));
}

// 1/rho samples to 1/16 samples.
int64_t to_sixteenths(const mp4_state* st, int64_t units)
{
    return std::min(TRANSLATION_LIMIT, std::max(-TRANSLATION_LIMIT, units * (8 >> accuracy(st))));
}

// The warps clamp their positions in 64 bits.
inline const uint8_t* reference_at(const uint8_t* plane, int64_t x, int64_t y, int pitch)
{
    return plane + static_cast<ptrdiff_t>(x) + static_cast<ptrdiff_t>(y) * pitch;
}

// clamp(v, lo, hi); a bound below lo (a degenerate area) keeps lo.
int64_t clamp_position(int64_t v, int64_t lo, int64_t hi)
{
    return std::min(std::max(v, lo), std::max(lo, hi));
}

// The bilinear value of the pair of pairs at (ix, iy) with the fractions fx,
// fy in 1/rho, after the position has been clamped to the bounds.
inline uint8_t warped_sample(const uint8_t* ref, int pitch, int32_t X, int32_t Y, int s, int rho, int32_t round,
                             const gmc_bounds& b)
{
    const int32_t fx = X & (rho - 1);
    const int32_t fy = Y & (rho - 1);
    const int32_t ix = std::min(std::max(X >> (s + 1), b.min_x), b.max_x);
    const int32_t iy = std::min(std::max(Y >> (s + 1), b.min_y), b.max_y);
    const uint8_t* p = ref + ix + static_cast<ptrdiff_t>(iy) * pitch;
    const int32_t top = (rho - fx) * p[0] + fx * p[1];
    const int32_t bottom = (rho - fx) * p[pitch] + fx * p[pitch + 1];
    return static_cast<uint8_t>((round + top * (rho - fy) + bottom * fy) >> (2 * s + 2));
}

// The affine warp of an n x n block whose sample (i, j) sits at record
// coordinates (scale * (x + i) + bias, scale * (y + j) + bias):
// X = ((a * u + b * v + inner_x) >> shift) + outer_x, and Y likewise.
void affine_block_generic(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y, int n,
                          int scale, int bias, const GmcWarpParams* p, bool chroma)
{
    const int s = accuracy(st);
    const int rho = 2 << s;
    const int32_t round = rho * rho / 2 - (st->vop_rounding_type & 1);
    const int32_t shift = gmc_shift(p->shift);
    const int32_t inner_x = chroma ? p->offset_x : p->rounding_x;
    const int32_t inner_y = chroma ? p->offset_y : p->rounding_y;
    const int32_t outer_x = chroma ? 0 : p->offset_x;
    const int32_t outer_y = chroma ? 0 : p->offset_y;
    const gmc_bounds bounds = gmc_sample_bounds(st, chroma ? 1 : 0);
    uint8_t* d = plane_at(dst, x, y, pitch);
    for (int j = 0; j < n; ++j, d += pitch) {
        const int32_t v = scale * (y + j) + bias;
        for (int i = 0; i < n; ++i) {
            const int32_t u = scale * (x + i) + bias;
            const int32_t X = gmc_warp_position(p->a, p->b, u, v, inner_x, shift, outer_x);
            const int32_t Y = gmc_warp_position(p->c, p->d, u, v, inner_y, shift, outer_y);
            d[i] = warped_sample(ref, pitch, X, Y, s, rho, round, bounds);
        }
    }
}

// The sum of one record's warped positions over the 16x16 luma block at
// (x, y). Each row's sum wraps in 32 bits: exact while the positions stay
// within 2^27 units of the origin, far beyond any picture and its vector
// range; records that reach farther only need a defined result, since the
// vector made of the sum is clamped to the fcode range.
int64_t warp_sum(int32_t coef_x, int32_t coef_y, int32_t x, int32_t y, int32_t rounding, int32_t shift,
                 int32_t offset)
{
    const uint32_t step = static_cast<uint32_t>(coef_x);
    int64_t sum = 0;
    for (int32_t j = y; j < y + 16; ++j) {
        const uint32_t start = step * static_cast<uint32_t>(x) +
                               static_cast<uint32_t>(coef_y) * static_cast<uint32_t>(j) + static_cast<uint32_t>(rounding);
        uint32_t row = 0;
        uint32_t position = start;
        for (int i = 0; i < 16; ++i, position += step) {
            row += static_cast<uint32_t>(static_cast<int32_t>(position) >> shift);
        }
        sum += static_cast<int32_t>(row);
    }
    return sum + 256 * int64_t{offset};
}

}  // namespace

int gmc_rho(const mp4_state* st)
{
    return 2 << accuracy(st);
}

int gmc_effective_points(const mp4_state* st)
{
    int e = declared_points(st);
    while (e > 0 && st->sprite_du[e - 1] == 0 && st->sprite_dv[e - 1] == 0) {
        --e;
    }
    return e;
}

int32_t gmc_translation_units(const mp4_state* st, int component)
{
    const int64_t d = component == 0 ? st->sprite_du[0] : st->sprite_dv[0];
    const int64_t t = early_sprite_build(st) ? d : d * (gmc_rho(st) / 2);
    // A trajectory component has at most 14 bits, so t always fits.
    return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, t)));
}

gmc_translation gmc_translation_of(const mp4_state* st, int mb_x, int mb_y)
{
    const int64_t tx = gmc_translation_units(st, 0);
    const int64_t ty = gmc_translation_units(st, 1);
    gmc_translation t{};
    t.luma_x = static_cast<int32_t>(to_sixteenths(st, tx));
    t.luma_y = static_cast<int32_t>(to_sixteenths(st, ty));
    if (declared_points(st) >= 2) {
        // The chroma record at the macroblock's first chroma sample, less
        // that sample's own position.
        const GmcWarpParams& c = st->gmc_chroma;
        const int32_t shift = gmc_shift(c.shift);
        const int32_t X = gmc_warp_position(c.a, c.b, 32 * mb_x + 1, 32 * mb_y + 1, c.offset_x, shift, 0);
        const int32_t Y = gmc_warp_position(c.c, c.d, 32 * mb_x + 1, 32 * mb_y + 1, c.offset_y, shift, 0);
        const int64_t rho = gmc_rho(st);
        t.chroma_x = static_cast<int32_t>(to_sixteenths(st, X - rho * 8 * mb_x));
        t.chroma_y = static_cast<int32_t>(to_sixteenths(st, Y - rho * 8 * mb_y));
    } else {
        // Half the luma translation, rounded as chroma vectors are: toward
        // the odd neighbour.
        t.chroma_x = static_cast<int32_t>(to_sixteenths(st, (tx >> 1) | (tx & 1)));
        t.chroma_y = static_cast<int32_t>(to_sixteenths(st, (ty >> 1) | (ty & 1)));
    }
    return t;
}

void gmc_macroblock_vector(const mp4_state* st, int mb_x, int mb_y, int32_t* vx, int32_t* vy)
{
    // The sums of the displacements of the macroblock's 256 luma samples,
    // in 1/rho sample. A translation (one effective point, for any number
    // of declared points) moves every sample alike.
    int64_t sum_x = 0;
    int64_t sum_y = 0;
    const int64_t rho = gmc_rho(st);
    const int effective = gmc_effective_points(st);
    if (effective == 1) {
        sum_x = 256 * int64_t{gmc_translation_units(st, 0)};
        sum_y = 256 * int64_t{gmc_translation_units(st, 1)};
    } else if (effective >= 2) {
        const GmcWarpParams& l = st->gmc_luma;
        const int32_t shift = gmc_shift(l.shift);
        const int32_t x = 16 * mb_x;
        const int32_t y = 16 * mb_y;
        // Every sample's displacement is its warped position less rho times
        // its own position; those 256 positions sum to 256 * rho times the
        // centre of the macroblock, (x + 7.5, y + 7.5).
        sum_x = warp_sum(l.a, l.b, x, y, l.rounding_x, shift, l.offset_x) - rho * (256 * int64_t{x} + 1920);
        sum_y = warp_sum(l.c, l.d, x, y, l.rounding_y, shift, l.offset_y) - rho * (256 * int64_t{y} + 1920);
    }
    // The mean in half or quarter samples, rounded half away from zero, and
    // kept within the range the picture's forward fcode can code, as the
    // encoder predicts from it.
    const int64_t divisor = 256 * rho / (st->quarter_sample ? 4 : 2);
    const int64_t range = int64_t{16} << std::min(7, std::max(1, st->vop_fcode_forward));
    auto mean = [&](int64_t sum) {
        const int64_t half = divisor / 2;
        const int64_t v = sum >= 0 ? (sum + half) / divisor : -((half - sum) / divisor);
        return static_cast<int32_t>(std::min(range - 1, std::max(-range, v)));
    };
    *vx = mean(sum_x);
    *vy = mean(sum_y);
}

void gmc_store_mb_vector(decoder_instance* inst, int mb_x, int mb_y)
{
    mp4_state* st = inst->state;
    if (!macroblock_inside(st, mb_x, mb_y)) {
        return;
    }
    int32_t vx;
    int32_t vy;
    gmc_macroblock_vector(st, mb_x, mb_y, &vx, &vy);
    const int i = mode_index(st, mb_x, mb_y);
    for (int k = 0; k < 4; ++k) {
        st->mv_x[k][i] = vx;
        st->mv_y[k][i] = vy;
    }
}

gmc_bounds gmc_sample_bounds(const mp4_state* st, int chroma)
{
    // The left sample of a pair may start anywhere in the border; its right
    // (lower) neighbour must stay inside it.
    const int border = chroma ? 8 : 16;
    const int width = chroma ? 8 * st->mb_width : 16 * st->mb_width;
    const int height = chroma ? 8 * st->mb_height : 16 * st->mb_height;
    return gmc_bounds{-border, width + border - 2, -border, height + border - 2};
}

uint8_t gmc_brightness(int32_t v, int32_t factor)
{
    const int64_t scaled = (int64_t{v} * (100 + int64_t{factor}) + 50) / 100;
    return static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, scaled)));
}

void gmc_brightness_block(const mp4_state* st, uint8_t* dst, int pitch)
{
    if (!st->sprite_brightness_change) {
        return;
    }
    const int32_t factor = st->brightness_change_factor;
    for (int j = 0; j < 16; ++j, dst += pitch) {
        for (int i = 0; i < 16; ++i) {
            dst[i] = gmc_brightness(dst[i], factor);
        }
    }
}

void recon_comp_accurate_internal_generic(const uint8_t* src, uint8_t* dst, int pitch, int fx, int fy, int rc)
{
    fx &= 15;
    fy &= 15;
    const int round = 128 - (rc & 1);
    for (int j = 0; j < 8; ++j, src += pitch, dst += pitch) {
        for (int i = 0; i < 8; ++i) {
            const int top = (16 - fx) * src[i] + fx * src[i + 1];
            const int bottom = (16 - fx) * src[i + pitch] + fx * src[i + pitch + 1];
            dst[i] = static_cast<uint8_t>((top * (16 - fy) + bottom * fy + round) >> 8);
        }
    }
}

void recon_comp_mblock_affine_generic(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                      const GmcWarpParams* params)
{
    affine_block_generic(st, ref, dst, pitch, x, y, 16, 1, 0, params, false);
}

void recon_comp_block_affine_generic(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                     const GmcWarpParams* params)
{
    affine_block_generic(st, ref, dst, pitch, x, y, 8, 4, 1, params, true);
}

void recon_comp_gmc_luma_translate(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                   int64_t tx, int64_t ty)
{
    if (!block_inside(st, x, y, 16, false)) {
        return;
    }
    // At most 15 samples into the border on the near side; on the far side
    // the 17 x 17 samples read start on the last column or row at most.
    const int64_t p = clamp_position(16 * int64_t{x} + tx, -240, 16 * int64_t{st->ref_width} - 16);
    const int64_t q = clamp_position(16 * int64_t{y} + ty, -240, 16 * int64_t{st->ref_height} - 16);
    const uint8_t* src = reference_at(ref, p >> 4, q >> 4, pitch);
    uint8_t* target = plane_at(dst, x, y, pitch);
    const int fx = static_cast<int>(p & 15);
    const int fy = static_cast<int>(q & 15);
    const int rc = st->vop_rounding_type & 1;
    const ptrdiff_t down = static_cast<ptrdiff_t>(8) * pitch;
    funcs.recon_comp_accurate_internal(src, target, pitch, fx, fy, rc);
    funcs.recon_comp_accurate_internal(src + 8, target + 8, pitch, fx, fy, rc);
    funcs.recon_comp_accurate_internal(src + down, target + down, pitch, fx, fy, rc);
    funcs.recon_comp_accurate_internal(src + down + 8, target + down + 8, pitch, fx, fy, rc);
}

void recon_comp_gmc_chroma_translate(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                                     int64_t tx, int64_t ty)
{
    if (!block_inside(st, x, y, 8, true)) {
        return;
    }
    const int64_t p = clamp_position(16 * int64_t{x} + tx, -120, 16 * int64_t{st->ref_width / 2} - 16);
    const int64_t q = clamp_position(16 * int64_t{y} + ty, -120, 16 * int64_t{st->ref_height / 2} - 16);
    funcs.recon_comp_accurate_internal(reference_at(ref, p >> 4, q >> 4, pitch), plane_at(dst, x, y, pitch), pitch,
                                       static_cast<int>(p & 15), static_cast<int>(q & 15), st->vop_rounding_type & 1);
}

void recon_comp_gmc_mblock(decoder_instance* inst, int mb_x, int mb_y)
{
    const mp4_state* st = inst->state;
    if (!macroblock_inside(st, mb_x, mb_y)) {
        return;
    }
    gmc_store_mb_vector(inst, mb_x, mb_y);
    const frame_planes& ref = inst->interior[1];
    const frame_planes& cur = inst->interior[2];
    const int pitch = st->luma_stride;
    const int cpitch = st->chroma_stride;
    const int x = 16 * mb_x;
    const int y = 16 * mb_y;
    switch (gmc_effective_points(st)) {
    case 0:
        recon_mblock_not_coded(inst, mb_x, mb_y);
        if (!st->mc_on) {
            return;  // grey, not a warp
        }
        break;
    case 1: {
        const gmc_translation t = gmc_translation_of(st, mb_x, mb_y);
        recon_comp_gmc_luma_translate(st, ref.y, cur.y, pitch, x, y, t.luma_x, t.luma_y);
        recon_comp_gmc_chroma_translate(st, ref.u, cur.u, cpitch, 8 * mb_x, 8 * mb_y, t.chroma_x, t.chroma_y);
        recon_comp_gmc_chroma_translate(st, ref.v, cur.v, cpitch, 8 * mb_x, 8 * mb_y, t.chroma_x, t.chroma_y);
        break;
    }
    default:
        funcs.recon_comp_mblock_affine(st, ref.y, cur.y, pitch, x, y, &st->gmc_luma);
        funcs.recon_comp_block_affine(st, ref.u, cur.u, cpitch, 8 * mb_x, 8 * mb_y, &st->gmc_chroma);
        funcs.recon_comp_block_affine(st, ref.v, cur.v, cpitch, 8 * mb_x, 8 * mb_y, &st->gmc_chroma);
        break;
    }
    // The brightness change belongs to the warp, whichever case computed it.
    gmc_brightness_block(st, plane_at(cur.y, x, y, pitch), pitch);
}
