#include "codec/macroblock_display.h"

#include <algorithm>
#include <cstring>

#include "codec/colour_convert.h"

namespace {

const frame_planes* display_buffer_planes(const decoder_instance* inst)
{
    return &inst->display;
}

void copy_rows(const uint8_t* src, int src_stride, uint8_t* dst, int64_t dst_stride, int bytes, int rows)
{
    for (int r = 0; r < rows; ++r) {
        std::memcpy(dst + r * dst_stride, src + static_cast<ptrdiff_t>(r) * src_stride, static_cast<size_t>(bytes));
    }
}

void output_planar(const mp4_state* st, const frame_planes* planes, uint8_t* output, int stride, int mx, int my)
{
    const int n = std::min(16, st->width - 16 * mx);
    const int r = std::min(16, st->height - 16 * my);
    if (n <= 0 || r <= 0) {
        return;
    }
    const int64_t luma_stride = stride;
    const int64_t chroma_stride = stride / 2;
    const int ys = st->luma_stride;
    const int cs = st->chroma_stride;
    copy_rows(planes->y + static_cast<ptrdiff_t>(16 * my) * ys + 16 * mx, ys,
              output + 16 * my * luma_stride + 16 * mx, luma_stride, n, r);
    const int64_t plane_a = static_cast<int64_t>(st->height) * stride;
    const int64_t plane_b = plane_a + plane_a / 4;
    const bool u_first = st->output_format.row_direction >= 0;
    const int64_t at = (8 * my) * chroma_stride + 8 * mx;
    const ptrdiff_t from = static_cast<ptrdiff_t>(8 * my) * cs + 8 * mx;
    copy_rows(planes->u + from, cs, output + (u_first ? plane_a : plane_b) + at, chroma_stride, n / 2, r / 2);
    copy_rows(planes->v + from, cs, output + (u_first ? plane_b : plane_a) + at, chroma_stride, n / 2, r / 2);
}

void output_packed(mp4_state* st, const frame_planes* planes, uint8_t* output, int stride, int mx, int my)
{
    const output_selection& o = st->output_format;
    const int r = std::min(16, st->height - 16 * my);
    const int n = std::min(16, st->width - 16 * mx);
    if (n <= 0 || r <= 0) {
        return;
    }
    const int64_t row = o.row_direction < 0 ? st->height - 16 * my - r : 16 * my;
    uint8_t* out = output + row * converter_row_bytes(o.kind, stride) + 16 * mx * o.kind;
    yuv_converter_fn convert = (n >= 16 && r >= 16) || 16 * mx + 16 < st->width ? o.macroblock : o.edge;
    if (!convert) {
        return;
    }
    const int ys = st->luma_stride;
    const int cs = st->chroma_stride;
    const ptrdiff_t chroma = static_cast<ptrdiff_t>(8 * my) * cs + 8 * mx;
    convert(planes->y + static_cast<ptrdiff_t>(16 * my) * ys + 16 * mx, ys, planes->u + chroma, planes->v + chroma,
            cs, out, n, r * (o.row_direction < 0 ? -1 : 1), stride, &st->adjust);
}

int32_t current_picture_type(const mp4_state* st)
{
    return st->codec_version == CODEC_VERSION_311 ? st->v311.picture_type : st->vop_coding_type;
}

}  // namespace

display_variant display_variant_for_mask(int32_t)
{
    // The deblocking and deringing variants join here when post-processing
    // exists in this core: bit 16 of the mask chooses deringing, any other
    // bit deblocking.
    return {MacroblockDisplay_nopostproc, MacroblockDisplayFinish_nopostproc};
}

void choose_display_functions(mp4_state* st)
{
    const display_variant v = display_variant_for_mask(st->postproc_mask);
    st->mb_display = v.step;
    st->mb_display_finish = v.finish;
}

const frame_planes* display_source_planes(const decoder_instance* inst)
{
    const int32_t source = inst->state->display_source;
    return &inst->interior[source >= 0 && source <= 2 ? source : 1];
}

void copy_to_display_buffer(decoder_instance* inst, int mx, int my)
{
    const mp4_state* st = inst->state;
    const frame_planes* src = display_source_planes(inst);
    const frame_planes* dst = display_buffer_planes(inst);
    const int ys = st->luma_stride;
    const int cs = st->chroma_stride;
    const ptrdiff_t luma = static_cast<ptrdiff_t>(16 * my) * ys + 16 * mx;
    const ptrdiff_t chroma = static_cast<ptrdiff_t>(8 * my) * cs + 8 * mx;
    copy_rows(src->y + luma, ys, dst->y + luma, ys, 16, 16);
    copy_rows(src->u + chroma, cs, dst->u + chroma, cs, 8, 8);
    copy_rows(src->v + chroma, cs, dst->v + chroma, cs, 8, 8);
}

void MacroblockOutput(decoder_instance* inst, const frame_planes* planes, uint8_t* output, int stride, int mx,
                      int my)
{
    mp4_state* st = inst->state;
    if (!st->render || !output) {
        return;
    }
    if (st->noise_on && funcs.noise_adder_go) {
        funcs.noise_adder_go(&st->noise, planes->y + static_cast<ptrdiff_t>(16 * my) * st->luma_stride + 16 * mx,
                             16 * mx, 16 * my);
    }
    const int32_t kind = st->output_format.kind;
    if (kind > 0) {
        output_packed(st, planes, output, stride, mx, my);
    } else if (kind == 0) {
        output_planar(st, planes, output, stride, mx, my);
    }
}

void MacroblockDisplay_nopostproc(decoder_instance* inst, int mx, int my)
{
    mp4_state* st = inst->state;
    if (!st->render) {
        return;
    }
    if (st->noise_on) {
        if (funcs.postprocess) {
            const frame_planes* src = display_source_planes(inst);
            funcs.postprocess(src, st->luma_stride, display_buffer_planes(inst), st->luma_stride, st->width,
                              st->height, st->quant_store, st->mb_stride, 0, st, mx, my);
        } else {
            copy_to_display_buffer(inst, mx, my);
        }
        MacroblockOutput(inst, display_buffer_planes(inst), st->output, st->output_stride, mx, my);
        return;
    }
    if (st->output_unchanged && current_picture_type(st) == P_VOP && st->mode_map[mode_index(st, mx, my)] == -1) {
        return;  // the output still holds this macroblock from the previous picture
    }
    MacroblockOutput(inst, display_source_planes(inst), st->output, st->output_stride, mx, my);
}

void MacroblockDisplayFinish_nopostproc(decoder_instance* inst, uint8_t* output, int stride)
{
    mp4_state* st = inst->state;
    const output_selection& o = st->output_format;
    if (o.kind == -1 && o.whole_picture && output) {
        const frame_planes* p = display_source_planes(inst);
        o.whole_picture(p->y, st->luma_stride, p->u, p->v, st->chroma_stride, output, st->width, st->height, stride,
                        &st->adjust);
    }
}

void redisplay(decoder_instance* inst, uint8_t* output, int stride, int32_t render)
{
    mp4_state* st = inst->state;
    if (!render) {
        return;
    }
    st->render = render;
    st->display_source = 1;
    if (!st->mb_display || !st->mb_display_finish) {
        choose_display_functions(st);
    }
    for (int my = 0; my < st->mb_height; ++my) {
        for (int mx = 0; mx < st->mb_width; ++mx) {
            st->mb_display(inst, mx, my);
        }
    }
    st->mb_display_finish(inst, output, stride);
}

void draw_frame_type_overlay(decoder_instance* inst, int32_t picture_type)
{
    const mp4_state* st = inst->state;
    uint8_t* out = st->output;
    if (!out || !st->render) {
        return;
    }
    // Only where the patch lies inside the caller's picture.
    const int32_t kind = st->output_format.kind;
    const int64_t stride = st->output_stride;
    const int64_t bytes = kind > 0 ? stride * st->height * kind : (kind == 0 ? stride * st->height * 3 / 2 : 0);
    if (stride <= 0 || 7 * 3 * stride + 96 > bytes) {
        return;
    }
    uint8_t colour[3] = {0, 0, 0};
    if (picture_type == I_VOP) {
        colour[0] = 255;
    } else if (picture_type == B_VOP) {
        colour[1] = 255;
    }
    for (int row = 0; row < 8; ++row) {
        uint8_t* p = out + row * 3 * stride;
        for (int x = 0; x < 32; ++x) {
            std::memcpy(p + 3 * x, colour, 3);
        }
    }
}
