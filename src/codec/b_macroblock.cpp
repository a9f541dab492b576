#include "codec/b_macroblock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "codec/bit_reader.h"
#include "codec/block_layer.h"
#include "codec/decoder_state.h"
#include "codec/macroblock_layer.h"
#include "codec/motion_comp.h"
#include "codec/qpel.h"

namespace {

// The work buffers of the B predictions have a pitch of 16 samples.
constexpr int BUFFER_PITCH = 16;

// mb_type: 1 direct, 01 interpolated, 001 backward, 0001 forward, 0000
// invalid (-1, nothing consumed).
int32_t read_b_mb_type(bit_reader* br)
{
    const uint32_t v = br_show(br, 4);
    if (v == 0) {
        return -1;
    }
    const int length = __builtin_clz(v) - 27;  // leading zeros among the 4 bits, plus one
    br_flush(br, length);
    return length - 1;
}

// dbquant: 0 keeps the quantiser, 10 lowers it by 2, 11 raises it by 2.
int32_t read_dbquant(bit_reader* br)
{
    if (!br_get1(br)) {
        return 0;
    }
    return br_get1(br) ? 2 : -2;
}

inline int64_t clamp_vector(int64_t v)
{
    return std::min<int64_t>(std::max<int64_t>(v, -MAX_B_VECTOR), MAX_B_VECTOR);
}

// A macroblock's chroma vector component from its luma vector component.
inline int chroma_of_one(const mp4_state* st, int v)
{
    return chroma_vector_of_one(v, st->chroma_rule);
}

// Where one direction of a B macroblock predicts from and into.
struct b_direction {
    const frame_planes* ref;
    uint8_t* y;     // 16x16 luma buffer
    uint8_t* u;     // 8x8 chroma buffers
    uint8_t* v;
};

// The luma prediction of the n x n block at (x, y) moved by (vx, vy) into a
// work buffer with pitch 16.
void luma_into_buffer(decoder_instance* inst, const uint8_t* ref, uint8_t* dst, int x, int y, int vx, int vy, int n)
{
    const mp4_state* st = inst->state;
    if (st->quarter_sample) {
        recon_comp_qpel(inst, ref, dst, st->luma_stride, BUFFER_PITCH, x, y, vx, vy, n, QPEL_INTO_BUFFER);
    } else {
        predict_block_halfpel(ref, dst, st->luma_stride, BUFFER_PITCH, n, x, y, vx, vy, 0, st->ref_width,
                              st->ref_height, 0);
    }
}

void chroma_into_buffers(const mp4_state* st, const b_direction& d, int mb_x, int mb_y, int cx, int cy)
{
    const int w = st->ref_width / 2;
    const int h = st->ref_height / 2;
    predict_chroma_halfpel(*d.ref, d.u, d.v, st->chroma_stride, BUFFER_PITCH, 8 * mb_x, 8 * mb_y, cx, cy, 0, w, h);
}

// Where both directions' predictions of a block are plain copies of their
// references, the average reads the references in place instead of two
// copies in the work buffers (the same bytes, one pass fewer).
struct in_place {
    const uint8_t* fwd;
    const uint8_t* bwd;
    bool both() const { return fwd && bwd; }
};

// The 16x16 luma blocks of both directions.
in_place luma_in_place(const mp4_state* st, const b_direction* dirs, int mb_x, int mb_y, const int32_t* vx,
                       const int32_t* vy)
{
    const uint8_t* s[2];
    for (int d = 0; d < 2; ++d) {
        s[d] = st->quarter_sample
                   ? qpel_copy_source(dirs[d].ref->y, st->luma_stride, 16 * mb_x, 16 * mb_y, vx[d], vy[d],
                                      st->ref_width, st->ref_height)
                   : halfpel_copy_source(dirs[d].ref->y, st->luma_stride, 16, 16 * mb_x, 16 * mb_y, vx[d], vy[d],
                                         st->ref_width, st->ref_height, 0);
    }
    return {s[0], s[1]};
}

// The same for the four 8x8 quarter-sample predictions of a direct
// macroblock whose blocks share one vector: they are copies of one 16x16
// block when each block's own clamped position is a full-sample one that
// continues block 0's. Block 3 takes the other column and row of clamped
// positions than block 0, and a pointer fixes both coordinates (the clamped
// range of a row is narrower than the pitch), so blocks 0 and 3 decide for
// blocks 1 and 2 as well.
in_place qpel_quarters_in_place(const mp4_state* st, const b_direction* dirs, int mb_x, int mb_y,
                                const int32_t* vx, const int32_t* vy)
{
    const uint8_t* s[2];
    const ptrdiff_t pitch = st->luma_stride;
    for (int d = 0; d < 2; ++d) {
        s[d] = qpel_copy_source(dirs[d].ref->y, st->luma_stride, 16 * mb_x, 16 * mb_y, vx[d], vy[d], st->ref_width,
                                st->ref_height);
        if (s[d] && qpel_copy_source(dirs[d].ref->y, st->luma_stride, 16 * mb_x + 8, 16 * mb_y + 8, vx[d], vy[d],
                                     st->ref_width, st->ref_height) != s[d] + 8 + 8 * pitch) {
            s[d] = nullptr;
        }
    }
    return {s[0], s[1]};
}

// The U blocks of both directions; the V blocks lie at the same offsets.
in_place chroma_in_place(const mp4_state* st, const b_direction* dirs, int mb_x, int mb_y, const int32_t* cx,
                         const int32_t* cy)
{
    const uint8_t* s[2];
    for (int d = 0; d < 2; ++d) {
        s[d] = halfpel_copy_source(dirs[d].ref->u, st->chroma_stride, 8, 8 * mb_x, 8 * mb_y, cx[d], cy[d],
                                   st->ref_width / 2, st->ref_height / 2, 1);
    }
    return {s[0], s[1]};
}

// Frame 0 receives the rounded-up average of the forward and backward
// predictions: from the work buffers, or from the references in place.
void average_into_picture(decoder_instance* inst, const b_direction* dirs, int mb_x, int mb_y, const in_place& luma,
                          const in_place& chroma)
{
    mp4_state* st = inst->state;
    const frame_planes& out = inst->interior[0];
    const int pitch = st->luma_stride;
    const int cpitch = st->chroma_stride;
    uint8_t* y = plane_at(out.y, 16 * mb_x, 16 * mb_y, pitch);
    if (luma.both()) {
        funcs.AverageMBlockTo(luma.fwd, luma.bwd, y, pitch, pitch);
    } else {
        funcs.AverageMBlockTo(st->pred_fwd_y, st->pred_bwd_y, y, BUFFER_PITCH, pitch);
    }
    uint8_t* u = plane_at(out.u, 8 * mb_x, 8 * mb_y, cpitch);
    uint8_t* v = plane_at(out.v, 8 * mb_x, 8 * mb_y, cpitch);
    if (chroma.both()) {
        const ptrdiff_t fwd_v = chroma.fwd - dirs[0].ref->u;
        const ptrdiff_t bwd_v = chroma.bwd - dirs[1].ref->u;
        funcs.AverageBlockTo(chroma.fwd, chroma.bwd, u, cpitch, cpitch);
        funcs.AverageBlockTo(dirs[0].ref->v + fwd_v, dirs[1].ref->v + bwd_v, v, cpitch, cpitch);
    } else {
        funcs.AverageBlockTo(st->pred_fwd_u, st->pred_bwd_u, u, BUFFER_PITCH, cpitch);
        funcs.AverageBlockTo(st->pred_fwd_v, st->pred_bwd_v, v, BUFFER_PITCH, cpitch);
    }
}

// Forward-only or backward-only prediction straight into frame 0.
void predict_one_direction(decoder_instance* inst, const frame_planes& ref, int mb_x, int mb_y, int vx, int vy)
{
    const mp4_state* st = inst->state;
    const frame_planes& out = inst->interior[0];
    const int pitch = st->luma_stride;
    const int x = 16 * mb_x;
    const int y = 16 * mb_y;
    if (st->quarter_sample) {
        recon_comp_qpel(inst, ref.y, out.y, pitch, pitch, x, y, vx, vy, 16, QPEL_INTO_PICTURE);
    } else {
        recon_mblock_halfpel(st, ref.y, out.y, pitch, x, y, vx, vy);
    }
    const int cx = chroma_of_one(st, vx);
    const int cy = chroma_of_one(st, vy);
    recon_chroma_halfpel(st, ref, out, st->chroma_stride, 8 * mb_x, 8 * mb_y, cx, cy);
}

void predict_interpolated(decoder_instance* inst, int mb_x, int mb_y)
{
    mp4_state* st = inst->state;
    const int mi = mode_index(st, mb_x, mb_y);
    const b_direction dirs[2] = {
        {&inst->interior[2], st->pred_fwd_y, st->pred_fwd_u, st->pred_fwd_v},
        {&inst->interior[1], st->pred_bwd_y, st->pred_bwd_u, st->pred_bwd_v},
    };
    const int32_t vx[2] = {st->fwd_x[mi], st->bwd_x[mi]};
    const int32_t vy[2] = {st->fwd_y[mi], st->bwd_y[mi]};
    const int32_t cx[2] = {chroma_of_one(st, vx[0]), chroma_of_one(st, vx[1])};
    const int32_t cy[2] = {chroma_of_one(st, vy[0]), chroma_of_one(st, vy[1])};
    const in_place luma = luma_in_place(st, dirs, mb_x, mb_y, vx, vy);
    const in_place chroma = chroma_in_place(st, dirs, mb_x, mb_y, cx, cy);
    for (int d = 0; d < 2; ++d) {
        if (!luma.both()) {
            luma_into_buffer(inst, dirs[d].ref->y, dirs[d].y, 16 * mb_x, 16 * mb_y, vx[d], vy[d], 16);
        }
        if (!chroma.both()) {
            chroma_into_buffers(st, dirs[d], mb_x, mb_y, cx[d], cy[d]);
        }
    }
    average_into_picture(inst, dirs, mb_x, mb_y, luma, chroma);
}

// Whether the luma half-sample prediction of a 16x16 block at (x, y) moved by
// (vx, vy) needs no clamp for any of its four 8x8 blocks: then one 16x16
// prediction gives their samples.
bool unclamped_16(const mp4_state* st, int x, int y, int vx, int vy)
{
    const int64_t px = 2 * int64_t{x} + vx;
    const int64_t py = 2 * int64_t{y} + vy;
    constexpr int64_t lo = -30;
    return px >= lo && py >= lo && px + 16 <= 2 * int64_t{st->ref_width} - 2 &&
           py + 16 <= 2 * int64_t{st->ref_height} - 2;
}

void predict_direct(decoder_instance* inst, int mb_x, int mb_y)
{
    mp4_state* st = inst->state;
    const int mi = mode_index(st, mb_x, mb_y);
    const int32_t dx = st->fwd_x[mi];
    const int32_t dy = st->fwd_y[mi];
    const b_direction dirs[2] = {
        {&inst->interior[2], st->pred_fwd_y, st->pred_fwd_u, st->pred_fwd_v},
        {&inst->interior[1], st->pred_bwd_y, st->pred_bwd_u, st->pred_bwd_v},
    };
    // Vectors by block and direction; blocks with the co-located vector of
    // block 0 share its vectors (one-vector references: all four).
    // The vectors of block 0 are kept in registers for the blocks that
    // share them: copying them back out of the arrays just written would
    // read two 32-bit stores with one 64-bit load, which waits for both
    // stores to retire instead of forwarding them.
    int32_t vx[4][2];
    int32_t vy[4][2];
    bool same = true;
    int32_t first[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const int32_t cx = st->mv_x[k][mi];
        const int32_t cy = st->mv_y[k][mi];
        int32_t fx, bx, fy, by;
        if (k > 0 && cx == st->mv_x[0][mi] && cy == st->mv_y[0][mi]) {
            fx = first[0];
            bx = first[1];
            fy = first[2];
            by = first[3];
        } else {
            same = k == 0;
            direct_vector(cx, dx, st->trb, st->trd, &fx, &bx);
            direct_vector(cy, dy, st->trb, st->trd, &fy, &by);
            if (k == 0) {
                first[0] = fx;
                first[1] = bx;
                first[2] = fy;
                first[3] = by;
            }
        }
        vx[k][0] = fx;
        vx[k][1] = bx;
        vy[k][0] = fy;
        vy[k][1] = by;
    }
    const int x = 16 * mb_x;
    const int y = 16 * mb_y;
    bool whole[2];
    int32_t cx[2];
    int32_t cy[2];
    for (int d = 0; d < 2; ++d) {
        int64_t sum_x = 0;
        int64_t sum_y = 0;
        for (int k = 0; k < 4; ++k) {
            sum_x += chroma_luma_term(vx[k][d], st->chroma_rule);
            sum_y += chroma_luma_term(vy[k][d], st->chroma_rule);
        }
        whole[d] = same && !st->quarter_sample && unclamped_16(st, x, y, vx[0][d], vy[0][d]);
        cx[d] = chroma_vector_of_sum(sum_x, inst->tables->roundtab, st->chroma_rule);
        cy[d] = chroma_vector_of_sum(sum_y, inst->tables->roundtab, st->chroma_rule);
    }
    const int32_t vx0[2] = {vx[0][0], vx[0][1]};
    const int32_t vy0[2] = {vy[0][0], vy[0][1]};
    in_place luma{nullptr, nullptr};
    if (whole[0] && whole[1]) {
        luma = luma_in_place(st, dirs, mb_x, mb_y, vx0, vy0);
    } else if (same && st->quarter_sample) {
        luma = qpel_quarters_in_place(st, dirs, mb_x, mb_y, vx0, vy0);
    }
    const in_place chroma = chroma_in_place(st, dirs, mb_x, mb_y, cx, cy);
    for (int d = 0; d < 2; ++d) {
        if (luma.both()) {
            // Both read in place.
        } else if (whole[d]) {
            luma_into_buffer(inst, dirs[d].ref->y, dirs[d].y, x, y, vx[0][d], vy[0][d], 16);
        } else {
            for (int k = 0; k < 4; ++k) {
                const int offset = 8 * (k & 1) + 8 * (k >> 1) * BUFFER_PITCH;
                luma_into_buffer(inst, dirs[d].ref->y, dirs[d].y + offset, x + 8 * (k & 1), y + 8 * (k >> 1),
                                 vx[k][d], vy[k][d], 8);
            }
        }
        if (!chroma.both()) {
            chroma_into_buffers(st, dirs[d], mb_x, mb_y, cx[d], cy[d]);
        }
    }
    average_into_picture(inst, dirs, mb_x, mb_y, luma, chroma);
}

void predict_grey(decoder_instance* inst, int mb_x, int mb_y)
{
    const mp4_state* st = inst->state;
    const frame_planes& out = inst->interior[0];
    fill_mblock_grey(out.y, st->luma_stride, 16 * mb_x, 16 * mb_y);
    fill_block_grey(out.u, st->chroma_stride, 8 * mb_x, 8 * mb_y);
    fill_block_grey(out.v, st->chroma_stride, 8 * mb_x, 8 * mb_y);
}

void predict_b_macroblock(decoder_instance* inst, int mb_x, int mb_y, int32_t type)
{
    const mp4_state* st = inst->state;
    if (!st->bpicture_prediction_on) {
        predict_grey(inst, mb_x, mb_y);
        return;
    }
    const int mi = mode_index(st, mb_x, mb_y);
    switch (type) {
    case B_DIRECT:
        predict_direct(inst, mb_x, mb_y);
        break;
    case B_INTERPOLATED:
        predict_interpolated(inst, mb_x, mb_y);
        break;
    case B_BACKWARD:
        predict_one_direction(inst, inst->interior[1], mb_x, mb_y, st->bwd_x[mi], st->bwd_y[mi]);
        break;
    default:
        predict_one_direction(inst, inst->interior[2], mb_x, mb_y, st->fwd_x[mi], st->fwd_y[mi]);
        break;
    }
}

// The display step and the next position; B macroblocks leave the quantiser
// store to the references.
void finish_b_macroblock(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    st->mb_display(inst, st->mb_x, st->mb_y);
    if (++st->mb_x >= st->mb_width) {
        st->mb_x = 0;
        ++st->mb_y;
    }
}

inline bool block_coded(int32_t cbp, int b)
{
    return (cbp >> (5 - b)) & 1;
}

}  // namespace

void direct_vector(int32_t co, int32_t delta, int32_t trb, int32_t trd, int32_t* forward, int32_t* backward)
{
    if (co == 0) {
        // Nothing to scale: both directions move by the delta.
        *forward = *backward = static_cast<int32_t>(clamp_vector(delta));
        return;
    }
    int64_t scaled = 0;
    int64_t back_scaled = 0;
    if (trd != 0) {
        constexpr int32_t SMALL = 1 << 14;
        if (co > -SMALL && co < SMALL && trb > -SMALL && trb < SMALL && trd > -SMALL && trd < SMALL) {
            // The usual case in 32 bits, whose division is the cheaper one.
            scaled = co * trb / trd;
            back_scaled = (trb - trd) * co / trd;
        } else {
            // Times and vectors come from the stream: 64-bit products.
            scaled = int64_t{co} * trb / trd;
            back_scaled = (int64_t{trb} - trd) * co / trd;
        }
    }
    const int64_t f = clamp_vector(scaled + delta);
    *forward = static_cast<int32_t>(f);
    *backward = static_cast<int32_t>(clamp_vector(delta != 0 ? f - co : back_scaled));
}

bool b_macroblock_skipped(const mp4_state* st)
{
    return st->not_coded_map[mb_index(st, st->mb_x, st->mb_y)] != 0 && st->newest_reference_type != S_VOP;
}

int b_vector(bit_reader* br, mp4_state* st, const decoder_tables* t, int col, int row, int mode)
{
    int32_t fcode = 1;
    int32_t* px = nullptr;
    int32_t* py = nullptr;
    if (mode == B_FORWARD) {
        fcode = st->vop_fcode_forward;
        px = &st->b_pred_fwd_x;
        py = &st->b_pred_fwd_y;
    } else if (mode == B_BACKWARD) {
        fcode = st->vop_fcode_backward;
        px = &st->b_pred_bwd_x;
        py = &st->b_pred_bwd_y;
    }
    const int r = std::max(0, fcode - 1);
    int32_t x;
    int32_t y;
    if (!read_vector_component(br, t, r, px ? *px : 0, &x) || !read_vector_component(br, t, r, py ? *py : 0, &y)) {
        return 0;
    }
    const int mi = mode_index(st, col, row);
    if (mode == B_BACKWARD) {
        st->bwd_x[mi] = x;
        st->bwd_y[mi] = y;
    } else {
        st->fwd_x[mi] = x;
        st->fwd_y[mi] = y;
    }
    if (px) {
        *px = x;
        *py = y;
    }
    return 1;
}

int b_macroblock(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const decoder_tables* t = inst->tables;
    const int mx = st->mb_x;
    const int my = st->mb_y;
    if (!macroblock_inside(st, mx, my)) {
        return 0;
    }
    const int mi = mode_index(st, mx, my);
    if (mx == 0) {
        st->b_pred_fwd_x = st->b_pred_fwd_y = st->b_pred_bwd_x = st->b_pred_bwd_y = 0;
    }

    if (b_macroblock_skipped(st)) {
        st->modb = MODB_DIRECT;
        st->b_mb_type = B_FORWARD;
        st->cbpb = 0;
        st->fwd_x[mi] = st->fwd_y[mi] = 0;
        predict_b_macroblock(inst, mx, my, B_FORWARD);
        finish_b_macroblock(inst);
        return 1;
    }

    if (br_get1(br)) {
        st->modb = MODB_DIRECT;  // no delta, no residual
        st->b_mb_type = B_DIRECT;
        st->cbpb = 0;
        st->fwd_x[mi] = st->fwd_y[mi] = 0;
    } else {
        st->modb = br_get1(br) ? MODB_TYPE : MODB_TYPE_CBPB;
        const int32_t type = read_b_mb_type(br);
        if (type < 0) {
            return 0;
        }
        st->b_mb_type = type;
        st->cbpb = st->modb == MODB_TYPE_CBPB ? static_cast<int32_t>(br_get(br, 6)) : 0;
        st->dbquant = 0;
        if (type != B_DIRECT && st->cbpb != 0) {
            st->dbquant = read_dbquant(br);
            apply_dquant(st, st->dbquant);
        }
        if (type == B_INTERPOLATED || type == B_FORWARD) {
            if (!b_vector(br, st, t, mx, my, B_FORWARD)) {
                return 0;
            }
        }
        if (type == B_INTERPOLATED || type == B_BACKWARD) {
            if (!b_vector(br, st, t, mx, my, B_BACKWARD)) {
                return 0;
            }
        }
        if (type == B_DIRECT && !b_vector(br, st, t, mx, my, B_DIRECT)) {
            return 0;
        }
    }

    predict_b_macroblock(inst, mx, my, st->b_mb_type);
    for (int b = 0; b < 6; ++b) {
        // A damaged block leaves the rest of the macroblock to decode.
        if (block_coded(st->cbpb, b)) {
            inter_block_add(inst, b, true);
        }
    }
    finish_b_macroblock(inst);
    return 1;
}
