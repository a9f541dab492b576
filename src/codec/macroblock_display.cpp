/*
 * Takes decoded pictures from the decoder's planes to the caller's output one macroblock at a
 * time, either copying planar data or running a packed-format converter. A display step and a
 * finish function, selected from the postprocessing mask, are called through pointers in the
 * shared state: the step per macroblock in raster order, the finish once afterwards. Without
 * noise, the plain step only extends a pending run of neighbours, and a flush later writes that
 * run in one call. With noise on, each macroblock goes through the display buffer and is written
 * at once. Formats of kind -1 are converted as a whole picture in the finish function.
 */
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

// With the size a compile-time constant, the compiler can expand the memcpy in place, which suits
// the short rows of a single macroblock.
template <int Bytes>
void copy_fixed_rows(const uint8_t* src, int src_stride, uint8_t* dst, int64_t dst_stride, int rows)
{
    for (int r = 0; r < rows; ++r) {
        std::memcpy(dst + r * dst_stride, src + static_cast<ptrdiff_t>(r) * src_stride, Bytes);
    }
}

// Columns first .. first + count - 1 of macroblock row my.
struct macroblock_span {
    int first;
    int count;
    int my;
};

void output_planar(const mp4_state* st, const frame_planes* planes, uint8_t* output, int stride,
                   const macroblock_span& span)
{
    const int x = 16 * span.first;
    // The span counts whole macroblocks, so it is trimmed to the picture here. At width 360,
    // column 22 starts at x = 352 and keeps 8 of its 16 pixels.
    const int n = std::min(16 * span.count, st->width - x);
    const int r = std::min(16, st->height - 16 * span.my);
    if (n <= 0 || r <= 0) {
        return;
    }
    const int64_t luma_stride = stride;
    const int64_t chroma_stride = stride / 2;
    const int ys = st->luma_stride;
    const int cs = st->chroma_stride;
    const uint8_t* y = planes->y + static_cast<ptrdiff_t>(16 * span.my) * ys + x;
    uint8_t* out_y = output + 16 * span.my * luma_stride + x;
    // The output holds the luma plane, then two chroma planes of half stride and half height, each
    // a quarter of the luma size. With stride 352 and height 288 they start at 101376 and 126720.
    const int64_t plane_a = static_cast<int64_t>(st->height) * stride;
    const int64_t plane_b = plane_a + plane_a / 4;
    // For planar output a negative row direction does not flip the picture; it only exchanges the
    // places of the two chroma planes.
    const bool u_first = st->output_format.row_direction >= 0;
    const int64_t at = (8 * span.my) * chroma_stride + x / 2;
    const ptrdiff_t from = static_cast<ptrdiff_t>(8 * span.my) * cs + x / 2;
    uint8_t* out_u = output + (u_first ? plane_a : plane_b) + at;
    uint8_t* out_v = output + (u_first ? plane_b : plane_a) + at;
    if (n == 16) {
        copy_fixed_rows<16>(y, ys, out_y, luma_stride, r);
        copy_fixed_rows<8>(planes->u + from, cs, out_u, chroma_stride, r / 2);
        copy_fixed_rows<8>(planes->v + from, cs, out_v, chroma_stride, r / 2);
    } else {
        copy_rows(y, ys, out_y, luma_stride, n, r);
        copy_rows(planes->u + from, cs, out_u, chroma_stride, n / 2, r / 2);
        copy_rows(planes->v + from, cs, out_v, chroma_stride, n / 2, r / 2);
    }
}

// The converter of a span: the macroblock converter for whole macroblocks;
// a macroblock that the right or bottom picture edge cuts takes the edge
// converter.
void output_packed(mp4_state* st, const frame_planes* planes, uint8_t* output, int stride,
                   const macroblock_span& span)
{
    const output_selection& o = st->output_format;
    if (o.dithered && span.count > 1) {
        // A dithering converter draws a fresh offset for every call: one call
        // per macroblock, in order, so each macroblock has its own offsets.
        for (int i = 0; i < span.count; ++i) {
            // The recursive call has a count of 1, so it cannot enter this branch again.
            output_packed(st, planes, output, stride, {span.first + i, 1, span.my});
        }
        return;
    }
    const int x = 16 * span.first;
    const int r = std::min(16, st->height - 16 * span.my);
    const int n = std::min(16 * span.count, st->width - x);
    if (n <= 0 || r <= 0) {
        return;
    }
    const bool cut = r < 16 || x + n < 16 * (span.first + span.count);
    const bool reaches_edge = x + n >= st->width;
    // Splits off the last macroblock so that the ones before it can still go through the
    // macroblock converter in one call. At width 360, a span of columns 20 to 22 has n = 40,
    // ending at 360 rather than 368; it becomes columns 20 and 21 with n = 32, then column 22
    // alone with n = 8.
    if (cut && reaches_edge && span.count > 1) {
        output_packed(st, planes, output, stride, {span.first, span.count - 1, span.my});
        output_packed(st, planes, output, stride, {span.first + span.count - 1, 1, span.my});
        return;
    }
    // The edge converter is used only for a cut span that also touches the right edge. In a short
    // bottom row, macroblocks further left keep the macroblock converter and are passed the
    // reduced row count.
    yuv_converter_fn convert = !cut || !reaches_edge || (x + 16 < st->width) ? o.macroblock : o.edge;
    if (!convert) {
        return;
    }
    // For bottom-up output this is the lowest output row the band covers, and the negated height
    // passed below tells the converter the direction. At height 40, row 0 gives 40 - 0 - 16 = 24,
    // and the short row 2, with r = 8, gives 0.
    const int64_t row = o.row_direction < 0 ? st->height - 16 * span.my - r : 16 * span.my;
    uint8_t* out = output + row * converter_row_bytes(o.kind, stride) + static_cast<int64_t>(x) * o.kind;
    const int ys = st->luma_stride;
    const int cs = st->chroma_stride;
    const ptrdiff_t chroma = static_cast<ptrdiff_t>(8 * span.my) * cs + x / 2;
    convert(planes->y + static_cast<ptrdiff_t>(16 * span.my) * ys + x, ys, planes->u + chroma, planes->v + chroma,
            cs, out, n, r * (o.row_direction < 0 ? -1 : 1), stride, &st->adjust);
}

// Writes a span of finished macroblocks without noise.
void output_span(mp4_state* st, const frame_planes* planes, uint8_t* output, int stride,
                 const macroblock_span& span)
{
    if (!st->render || !output || span.count <= 0) {
        return;
    }
    // A negative kind writes nothing here; kind -1 is left to the whole-picture converter in the
    // finish function.
    const int32_t kind = st->output_format.kind;
    if (kind > 0) {
        output_packed(st, planes, output, stride, span);
    } else if (kind == 0) {
        output_planar(st, planes, output, stride, span);
    }
}

}  // namespace

// Source planes and output pointer are read now, not when the macroblocks were queued, so neither
// may change while a run is pending. The count is cleared even if output_span writes nothing.
void flush_pending_display(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    if (st->display_pending_count > 0) {
        output_span(st, display_source_planes(inst), st->output, st->output_stride,
                    {st->display_pending_first, st->display_pending_count, st->display_pending_row});
    }
    st->display_pending_count = 0;
}

namespace {

int32_t current_picture_type(const mp4_state* st)
{
    return st->bitstream_version == CODEC_VERSION_311 ? st->v311.picture_type : st->vop_coding_type;
}

}  // namespace

display_variant display_variant_for_mask(int32_t mask)
{
    // Bit 16 takes precedence over the other bits: a mask of 20 selects dering, a mask of 4
    // deblocking.
    if (mask & 16) {
        return {MacroblockDisplay_dering, MacroblockDisplayFinish_dering};
    }
    if (mask) {
        return {MacroblockDisplay_deblock, MacroblockDisplayFinish_deblock};
    }
    return {MacroblockDisplay_nopostproc, MacroblockDisplayFinish_nopostproc};
}

void choose_display_functions(mp4_state* st)
{
    const display_variant v = display_variant_for_mask(st->postproc_mask);
    // A pending run is dropped here, not written, so flush first if it still matters.
    st->display_pending_count = 0;
    st->mb_display = v.step;
    st->mb_display_finish = v.finish;
}

const frame_planes* display_source_planes(const decoder_instance* inst)
{
    const int32_t source = inst->state->display_source;
    // An index outside 0 to 2 falls back to entry 1, the one redisplay shows.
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
    // Copies full 16x16 and 8x8 blocks even where the picture edge cuts the macroblock, so both
    // sets of planes must extend to whole macroblocks.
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
    // The adder is handed the same luma that output_span reads next, so it has to run first. The
    // noise path below passes the display buffer, which keeps the interior planes out of the
    // adder's hands.
    if (st->noise_on && funcs.noise_adder_go) {
        funcs.noise_adder_go(&st->noise, planes->y + static_cast<ptrdiff_t>(16 * my) * st->luma_stride + 16 * mx,
                             16 * mx, 16 * my);
    }
    output_span(st, planes, output, stride, {mx, 1, my});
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
                              st->height, st->quant_store + mb_index(st, 0, 0), st->mb_stride, 0, st, mx, my);
        } else {
            copy_to_display_buffer(inst, mx, my);
        }
        MacroblockOutput(inst, display_buffer_planes(inst), st->output, st->output_stride, mx, my);
        return;
    }
    // All three conditions are needed to skip. The skipped macroblock also breaks the run, so what
    // was gathered to its left is written before returning.
    if (st->output_unchanged && current_picture_type(st) == P_VOP && st->mode_map[mode_index(st, mx, my)] == -1) {
        flush_pending_display(inst);
        return;  // the output still holds this macroblock from the previous picture
    }
    // Finished macroblocks wait until their row is complete (or the run of
    // them breaks) and are written in one go: long rows write faster than
    // sixteen-byte pieces. The dithered formats still convert one macroblock
    // per call (output_packed).
    if (st->display_pending_count > 0 &&
        (my != st->display_pending_row || mx != st->display_pending_first + st->display_pending_count)) {
        // With first = 3 and count = 4, only column 7 of the same row extends the run; anything
        // else writes it and starts a new one.
        flush_pending_display(inst);
    }
    if (st->display_pending_count == 0) {
        st->display_pending_row = my;
        st->display_pending_first = mx;
    }
    ++st->display_pending_count;
    // Closing the run at the last column keeps it within one row, as macroblock_span has room for
    // a single row only.
    if (mx == st->mb_width - 1) {
        flush_pending_display(inst);
    }
}

void MacroblockDisplayFinish_nopostproc(decoder_instance* inst, uint8_t* output, int stride)
{
    mp4_state* st = inst->state;
    // Writes whatever run is still open, through st->output; the output argument serves only the
    // whole-picture conversion below.
    flush_pending_display(inst);
    const output_selection& o = st->output_format;
    if (o.kind == -1 && o.whole_picture && output) {
        const frame_planes* p = display_source_planes(inst);
        o.whole_picture(p->y, st->luma_stride, p->u, p->v, st->chroma_stride, output, st->width, st->height, stride,
                        &st->adjust);
    }
}

namespace {

// Raster order matters, because the plain step joins only consecutive columns. That step writes to
// st->output, while output and stride are passed on to the finish function alone. The display
// functions are chosen only if one is unset, so a changed mask needs its own call to
// choose_display_functions.
void show_frame(decoder_instance* inst, int32_t source, uint8_t* output, int stride, int32_t render)
{
    mp4_state* st = inst->state;
    st->render = render;
    st->display_source = source;
    st->display_pending_count = 0;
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

}  // namespace

void redisplay(decoder_instance* inst, uint8_t* output, int stride, int32_t render)
{
    // Returning before the flag is set means a call without rendering does not count the reference
    // as shown.
    if (!render) {
        return;
    }
    inst->state->newest_reference_shown = 1;
    show_frame(inst, 1, output, stride, render);
}

void show_waiting_picture(decoder_instance* inst, uint8_t* output, int stride, int32_t render)
{
    // Without rendering, picture_waiting is left as it was, so the picture can still be shown by a
    // later call.
    if (!render) {
        return;
    }
    inst->state->picture_waiting = 0;
    show_frame(inst, 0, output, stride, render);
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
    // Size of the caller's picture in bytes; a negative kind gives 0, so no patch is drawn.
    const int64_t bytes = kind > 0 ? stride * st->height * kind : (kind == 0 ? stride * st->height * 3 / 2 : 0);
    // The patch is 8 rows of 96 bytes placed three strides apart, so it ends at 21 * stride + 96.
    // A planar 16x16 picture of stride 16 has 384 bytes but would need 432, and is left alone.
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
