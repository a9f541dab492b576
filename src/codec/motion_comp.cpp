// Motion-compensated reconstruction of P and S picture macroblocks and the
// half-sample predictions the B macroblocks share.
#include "codec/motion_comp.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "codec/decoder_state.h"
#include "codec/qpel.h"

namespace {

constexpr int LUMA_BORDER = 16;
constexpr int CHROMA_BORDER = 8;

// clamp(2 * position + v, lo, hi) without overflow for any vector; a bound
// below lo (a degenerate size) keeps lo.
inline int half_sample_position(int position, int v, int lo, int hi)
{
    const int64_t p = 2 * int64_t{position} + v;
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(p, lo), std::max(hi, lo)));
}

// Where an n x n block at (x, y) moved by (vx, vy) reads from (an offset
// from the plane origin) and the one-pitch kernel of its fractional
// position: the copy, or the picture's horizontal, vertical or centre kernel.
struct picture_prediction {
    ptrdiff_t source;
    copy_fn kernel;
};

picture_prediction prediction_of(const mp4_state* st, int pitch, int x, int y, int vx, int vy, int n, bool chroma)
{
    int px;
    int py;
    if (chroma) {
        px = half_sample_position(x, vx, -2 * (CHROMA_BORDER - 1), st->ref_width - 2);
        py = half_sample_position(y, vy, -2 * (CHROMA_BORDER - 1), st->ref_height - 2);
    } else {
        px = half_sample_position(x, vx, -2 * (LUMA_BORDER - 1), 2 * st->ref_width - 2);
        py = half_sample_position(y, vy, -2 * (LUMA_BORDER - 1), 2 * st->ref_height - 2);
    }
    copy_fn kernel;
    switch ((py & 1) * 2 + (px & 1)) {
    case 0:
        kernel = n == 16 ? funcs.CopyMBlock : funcs.CopyBlock;
        break;
    case 1:
        kernel = n == 16 ? st->copy_mblock_hor : st->copy_block_hor;
        break;
    case 2:
        kernel = n == 16 ? st->copy_mblock_ver : st->copy_block_ver;
        break;
    default:
        kernel = n == 16 ? st->copy_mblock_horver : st->copy_block_horver;
        break;
    }
    return {(px >> 1) + static_cast<ptrdiff_t>(py >> 1) * pitch, kernel};
}

// The half-sample prediction of an n x n block into the picture.
void predict_into_picture(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y, int vx,
                          int vy, int n, bool chroma)
{
    if (!block_inside(st, x, y, n, chroma)) {
        return;
    }
    const picture_prediction p = prediction_of(st, pitch, x, y, vx, vy, n, chroma);
    p.kernel(ref + p.source, plane_at(dst, x, y, pitch), pitch);
}

// Which vector OBMC weighs in for a neighbour of a luma block: block `block`
// of this macroblock, of the one above or of the one to the left, or the
// block's own vector where the neighbour lies in a later macroblock.
enum obmc_source { HERE, ABOVE, LEFT, OWN };
struct obmc_neighbour {
    obmc_source source;
    int block;
};

// Per luma block: above, below, left, right.
const obmc_neighbour obmc_neighbours[4][4] = {
    {{ABOVE, 2}, {HERE, 2}, {LEFT, 1}, {HERE, 1}},
    {{ABOVE, 3}, {HERE, 3}, {HERE, 0}, {OWN, 1}},
    {{HERE, 0}, {OWN, 2}, {LEFT, 3}, {HERE, 3}},
    {{HERE, 1}, {OWN, 3}, {HERE, 2}, {OWN, 3}},
};

}  // namespace

void fill_block_grey(uint8_t* plane, int pitch, int x, int y)
{
    uint8_t* d = plane_at(plane, x, y, pitch);
    for (int row = 0; row < 8; ++row, d += pitch) {
        std::memset(d, 128, 8);
    }
}

void fill_mblock_grey(uint8_t* plane, int pitch, int x, int y)
{
    uint8_t* d = plane_at(plane, x, y, pitch);
    for (int row = 0; row < 16; ++row, d += pitch) {
        std::memset(d, 128, 16);
    }
}

void recon_block_halfpel(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y, int vx,
                         int vy, int chroma)
{
    predict_into_picture(st, ref, dst, pitch, x, y, vx, vy, 8, chroma != 0);
}

void recon_chroma_halfpel(const mp4_state* st, const frame_planes& ref, const frame_planes& dst, int pitch, int x,
                          int y, int vx, int vy)
{
    if (!block_inside(st, x, y, 8, true)) {
        return;
    }
    const picture_prediction p = prediction_of(st, pitch, x, y, vx, vy, 8, true);
    const ptrdiff_t target = x + static_cast<ptrdiff_t>(y) * pitch;
    p.kernel(ref.u + p.source, dst.u + target, pitch);
    p.kernel(ref.v + p.source, dst.v + target, pitch);
}

void recon_mblock_halfpel(const mp4_state* st, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y, int vx,
                          int vy)
{
    predict_into_picture(st, ref, dst, pitch, x, y, vx, vy, 16, false);
}

namespace {

struct halfpel_position {
    int px;
    int py;
};

// The clamped half-sample position of predict_block_halfpel.
inline halfpel_position block_position(int n, int x, int y, int vx, int vy, int width, int height, int chroma)
{
    const int border = chroma ? CHROMA_BORDER : LUMA_BORDER;
    // A block wider than the border (16x16 chroma) must start further in to
    // stay inside it; the blocks the decoder predicts never are.
    const int excess = 2 * std::max(0, n - border);
    const int lo = -2 * (border - 1);
    return {half_sample_position(x, vx, lo, 2 * width - 2 - excess),
            half_sample_position(y, vy, lo, 2 * height - 2 - excess)};
}

}  // namespace

const uint8_t* halfpel_copy_source(const uint8_t* src, int src_pitch, int n, int x, int y, int vx, int vy, int width,
                                   int height, int chroma)
{
    const halfpel_position p = block_position(n == 16 ? 16 : 8, x, y, vx, vy, width, height, chroma);
    if ((p.px | p.py) & 1) {
        return nullptr;
    }
    return plane_at(src, p.px >> 1, p.py >> 1, src_pitch);
}

void predict_block_halfpel(const uint8_t* src, uint8_t* dst, int src_pitch, int dst_pitch, int n, int x, int y,
                           int vx, int vy, int rc, int width, int height, int chroma)
{
    n = n == 16 ? 16 : 8;
    const halfpel_position pos = block_position(n, x, y, vx, vy, width, height, chroma);
    const int px = pos.px;
    const int py = pos.py;
    const int entry = (n == 16 ? 8 : 0) + (rc ? 4 : 0) + (py & 1) * 2 + (px & 1);
    funcs.interpolate_to[entry](plane_at(src, px >> 1, py >> 1, src_pitch), dst, src_pitch, dst_pitch);
}

void predict_chroma_halfpel(const frame_planes& src, uint8_t* dst_u, uint8_t* dst_v, int src_pitch, int dst_pitch,
                            int x, int y, int vx, int vy, int rc, int width, int height)
{
    const int lo = -2 * (CHROMA_BORDER - 1);
    const int px = half_sample_position(x, vx, lo, 2 * width - 2);
    const int py = half_sample_position(y, vy, lo, 2 * height - 2);
    const copy_to_fn kernel = funcs.interpolate_to[(rc ? 4 : 0) + (py & 1) * 2 + (px & 1)];
    const ptrdiff_t at = (px >> 1) + static_cast<ptrdiff_t>(py >> 1) * src_pitch;
    kernel(src.u + at, dst_u, src_pitch, dst_pitch);
    kernel(src.v + at, dst_v, src_pitch, dst_pitch);
}

void recon_mblock_obmc(decoder_instance* inst, const uint8_t* ref_y, uint8_t* dst_y, int pitch, int x, int y,
                       int mb_x, int mb_y)
{
    const mp4_state* st = inst->state;
    if (!macroblock_inside(st, mb_x, mb_y) || !block_inside(st, x, y, 16, false)) {
        return;
    }
    const int here = mode_index(st, mb_x, mb_y);
    // The border row above and the border column to the left hold zero vectors.
    const int index_of[3] = {here, here - st->mode_stride, here - 1};
    const int rc = st->vop_rounding_type;
    alignas(16) uint8_t predictions[5 * 64];
    for (int k = 0; k < 4; ++k) {
        const int bx = x + 8 * (k & 1);
        const int by = y + 8 * (k >> 1);
        int vx[5];
        int vy[5];
        vx[0] = st->mv_x[k][here];
        vy[0] = st->mv_y[k][here];
        bool all_own = true;
        for (int j = 0; j < 4; ++j) {
            const obmc_neighbour& nb = obmc_neighbours[k][j];
            const int i = nb.source == OWN ? here : index_of[nb.source];
            vx[j + 1] = st->mv_x[nb.block][i];
            vy[j + 1] = st->mv_y[nb.block][i];
            all_own = all_own && vx[j + 1] == vx[0] && vy[j + 1] == vy[0];
        }
        uint8_t* target = plane_at(dst_y, bx, by, pitch);
        if (all_own) {
            // The weights add up to 8, so five equal predictions blend to themselves.
            predict_block_halfpel(ref_y, target, pitch, pitch, 8, bx, by, vx[0], vy[0], rc, st->width, st->height, 0);
            continue;
        }
        for (int j = 0; j < 5; ++j) {
            // Neighbours often share a vector: predict each vector once.
            int same = 0;
            while (same < j && (vx[same] != vx[j] || vy[same] != vy[j])) {
                ++same;
            }
            if (same < j) {
                std::memcpy(predictions + 64 * j, predictions + 64 * same, 64);
            } else {
                predict_block_halfpel(ref_y, predictions + 64 * j, pitch, 8, 8, bx, by, vx[j], vy[j], rc, st->width,
                                      st->height, 0);
            }
        }
        funcs.obmc_blend_block(predictions, target, pitch);
    }
}

void choose_chroma_rule(mp4_state* st)
{
    if (!st->quarter_sample) {
        st->chroma_rule = CHROMA_OF_HALF_SAMPLES;
    } else {
        st->chroma_rule = st->own_marker ? CHROMA_HALVED_AFTER : CHROMA_OF_HALVED_QUARTERS;
    }
}

void recon_mblock_inter(decoder_instance* inst, int mb_x, int mb_y, int mb_type)
{
    mp4_state* st = inst->state;
    if (!macroblock_inside(st, mb_x, mb_y)) {
        return;
    }
    const frame_planes& ref = inst->interior[1];
    const frame_planes& cur = inst->interior[2];
    const int pitch = st->luma_stride;
    const int x = 16 * mb_x;
    const int y = 16 * mb_y;
    const int here = mode_index(st, mb_x, mb_y);
    const bool four = mb_type == MB_TYPE_INTER4V;

    if (!st->obmc_disable) {
        recon_mblock_obmc(inst, ref.y, cur.y, pitch, x, y, mb_x, mb_y);
    } else if (!st->mc_on) {
        fill_mblock_grey(cur.y, pitch, x, y);
    } else if (st->quarter_sample && four) {
        for (int k = 0; k < 4; ++k) {
            recon_comp_qpel(inst, ref.y, cur.y, pitch, pitch, x + 8 * (k & 1), y + 8 * (k >> 1), st->mv_x[k][here],
                            st->mv_y[k][here], 8, QPEL_INTO_PICTURE);
        }
    } else if (st->quarter_sample) {
        recon_comp_qpel(inst, ref.y, cur.y, pitch, pitch, x, y, st->mv_x[0][here], st->mv_y[0][here], 16,
                        QPEL_INTO_PICTURE);
    } else if (four) {
        for (int k = 0; k < 4; ++k) {
            recon_block_halfpel(st, ref.y, cur.y, pitch, x + 8 * (k & 1), y + 8 * (k >> 1), st->mv_x[k][here],
                                st->mv_y[k][here], 0);
        }
    } else {
        recon_mblock_halfpel(st, ref.y, cur.y, pitch, x, y, st->mv_x[0][here], st->mv_y[0][here]);
    }

    const int32_t rule = st->chroma_rule;
    int cx;
    int cy;
    if (four) {
        int64_t sx = 0;
        int64_t sy = 0;
        for (int k = 0; k < 4; ++k) {
            sx += chroma_luma_term(st->mv_x[k][here], rule);
            sy += chroma_luma_term(st->mv_y[k][here], rule);
        }
        cx = chroma_vector_of_sum(sx, inst->tables->roundtab, rule);
        cy = chroma_vector_of_sum(sy, inst->tables->roundtab, rule);
    } else {
        cx = chroma_vector_of_one(st->mv_x[0][here], rule);
        cy = chroma_vector_of_one(st->mv_y[0][here], rule);
    }
    const int cpitch = st->chroma_stride;
    if (st->mc_on) {
        recon_chroma_halfpel(st, ref, cur, cpitch, 8 * mb_x, 8 * mb_y, cx, cy);
    } else {
        fill_block_grey(cur.u, cpitch, 8 * mb_x, 8 * mb_y);
        fill_block_grey(cur.v, cpitch, 8 * mb_x, 8 * mb_y);
    }
}

void recon_mblock_not_coded(decoder_instance* inst, int mb_x, int mb_y)
{
    const mp4_state* st = inst->state;
    if (!macroblock_inside(st, mb_x, mb_y)) {
        return;
    }
    const frame_planes& ref = inst->interior[1];
    const frame_planes& cur = inst->interior[2];
    const int pitch = st->luma_stride;
    const int cpitch = st->chroma_stride;
    const int x = 16 * mb_x;
    const int y = 16 * mb_y;
    const int cx = 8 * mb_x;
    const int cy = 8 * mb_y;
    if (!st->mc_on) {
        fill_mblock_grey(cur.y, pitch, x, y);
        fill_block_grey(cur.u, cpitch, cx, cy);
        fill_block_grey(cur.v, cpitch, cx, cy);
        return;
    }
    funcs.CopyMBlock_nt(plane_at(ref.y, x, y, pitch), plane_at(cur.y, x, y, pitch), pitch);
    funcs.CopyBlock(plane_at(ref.u, cx, cy, cpitch), plane_at(cur.u, cx, cy, cpitch), cpitch);
    funcs.CopyBlock(plane_at(ref.v, cx, cy, cpitch), plane_at(cur.v, cx, cy, cpitch), cpitch);
}
