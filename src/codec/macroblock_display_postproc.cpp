// The display variants with post-processing: deblocking, and deblocking
// followed by deringing. Both filter each macroblock into the display buffer
// as it is decoded; a filter changes pixels on both sides of an edge, so a
// macroblock reaches the output only once its neighbours are filtered
// (deblocking), or in the finishing step after the whole picture is
// deringed. The reference pictures are never touched.
#include "codec/dering.h"
#include "codec/macroblock_display.h"

namespace {

const int32_t* store_origin(const mp4_state* st)
{
    return st->quant_store + mb_index(st, 0, 0);
}

// Copies macroblock (mx, my) from the display source into the display
// buffer and filters the edges the mask selects.
void deblock_macroblock(decoder_instance* inst, int mx, int my)
{
    mp4_state* st = inst->state;
    funcs.postprocess(display_source_planes(inst), st->luma_stride, &inst->display, st->luma_stride, st->width,
                      st->height, store_origin(st), st->mb_stride, st->postproc_mask, st, mx, my);
}

void write_from_display_buffer(decoder_instance* inst, uint8_t* output, int stride, int mx, int my)
{
    MacroblockOutput(inst, &inst->display, output, stride, mx, my);
}

// User planes hand over the whole display buffer once the picture is done.
void hand_over_display_buffer(decoder_instance* inst, uint8_t* output, int stride)
{
    mp4_state* st = inst->state;
    const output_selection& o = st->output_format;
    if (o.kind == -1 && o.whole_picture && output) {
        o.whole_picture(inst->display.y, st->luma_stride, inst->display.u, inst->display.v, st->luma_stride / 2,
                        output, st->width, st->height, stride, &st->adjust);
    }
}

void dering_luma(decoder_instance* inst, int mx, int my)
{
    mp4_state* st = inst->state;
    const int32_t qp = store_origin(st)[my * st->mb_stride + mx];
    const int32_t at = mode_index(st, mx, my);
    const int32_t mode = st->mode_map[at];
    const int intra = mode == 3 || mode == 4 ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
        funcs.dering(&st->dering, inst->display.y, st->width, st->height, st->luma_stride, qp, 2 * mx + (k & 1),
                     2 * my + (k >> 1), 0, intra, st->mv_x[k][at], st->mv_y[k][at], st->render);
    }
}

void dering_chroma(decoder_instance* inst, int mx, int my)
{
    mp4_state* st = inst->state;
    const int32_t qp = store_origin(st)[my * st->mb_stride + mx];
    uint8_t* planes[2] = {inst->display.u, inst->display.v};
    for (int p = 0; p < 2; ++p) {
        funcs.dering(&st->dering, planes[p], st->width / 2, st->height / 2, st->luma_stride / 2, qp, mx, my, p + 1,
                     0, 0, 0, 1);
    }
}

}  // namespace

void MacroblockDisplay_deblock(decoder_instance* inst, int mx, int my)
{
    mp4_state* st = inst->state;
    if (!st->render) {
        return;  // nothing is shown, and the display buffer keeps nothing for later pictures
    }
    deblock_macroblock(inst, mx, my);
    if (st->postproc_mask == 1) {
        // Horizontal filtering only: the macroblock to the left is final.
        if (mx > 0) {
            write_from_display_buffer(inst, st->output, st->output_stride, mx - 1, my);
        }
        if (mx == st->mb_width - 1) {
            write_from_display_buffer(inst, st->output, st->output_stride, mx, my);
        }
    } else if (my > 0) {
        write_from_display_buffer(inst, st->output, st->output_stride, mx, my - 1);
    }
}

void MacroblockDisplayFinish_deblock(decoder_instance* inst, uint8_t* output, int stride)
{
    mp4_state* st = inst->state;
    if (st->output_format.kind == -1) {
        hand_over_display_buffer(inst, output, stride);
        return;
    }
    if (st->postproc_mask == 1) {
        return;
    }
    for (int mx = 0; mx < st->mb_width; ++mx) {
        write_from_display_buffer(inst, output, stride, mx, st->mb_height - 1);
    }
}

void MacroblockDisplay_dering(decoder_instance* inst, int mx, int my)
{
    mp4_state* st = inst->state;
    if (!st->render) {
        return;  // the activities are read only by the finishing step of a rendered picture
    }
    deblock_macroblock(inst, mx, my);
    if (!(st->postproc_mask & 16)) {
        return;
    }
    funcs.dering_prepare_mb(&st->dering, &inst->display, st->luma_stride, st->width, st->height, mx, my);
}

void MacroblockDisplayFinish_dering(decoder_instance* inst, uint8_t* output, int stride)
{
    mp4_state* st = inst->state;
    const int32_t mask = st->postproc_mask;
    for (int my = 0; my < st->mb_height; ++my) {
        for (int mx = 0; mx < st->mb_width; ++mx) {
            // The outermost ring is never deringed, so the filter's two-pixel
            // reach stays inside the picture.
            const bool interior = mx > 0 && mx < st->mb_width - 1 && my > 0 && my < st->mb_height - 1;
            if (interior && (mask & 16)) {
                dering_luma(inst, mx, my);
            }
            if (interior && (mask & 32) && st->render) {
                dering_chroma(inst, mx, my);
            }
            write_from_display_buffer(inst, output, stride, mx, my);
        }
    }
    hand_over_display_buffer(inst, output, stride);
}
