// Decoder state set up by init: geometry, frames, per-macroblock arrays,
// tables and the exchange of reference roles.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"

using namespace codec_test;

TEST(DecoderState, GeometryOfCommonSizes)
{
    // The expected values follow from the size rounded up to whole macroblocks. 200x120 gives 13
    // by 8, 104 in all, and the numbers 0..103 need 7 bits; the single macroblock of 16x16 needs
    // 0. Planes add 16 samples of border on each side, 13 * 16 + 32 = 240 by 8 * 16 + 32 = 160,
    // and chroma takes half of each.
    struct Case {
        int width, height;
        int mbw, mbh, count, bits, ys, rows, cs, crows, stride;
    } cases[] = {
        {320, 240, 20, 15, 300, 9, 352, 272, 176, 136, 22},
        {176, 144, 11, 9, 99, 7, 208, 176, 104, 88, 13},
        {328, 240, 21, 15, 315, 9, 368, 272, 184, 136, 22},
        {200, 120, 13, 8, 104, 7, 240, 160, 120, 80, 14},
        {16, 16, 1, 1, 1, 0, 48, 48, 24, 24, 3},
    };
    for (const Case& c : cases) {
        ScopedInstance inst(1, c.width, c.height);
        const mp4_state* st = inst.state();
        EXPECT_EQ(st->mb_width, c.mbw);
        EXPECT_EQ(st->mb_height, c.mbh);
        EXPECT_EQ(st->mb_count, c.count);
        EXPECT_EQ(st->mb_number_bits, c.bits) << c.width;
        EXPECT_EQ(st->luma_stride, c.ys);
        EXPECT_EQ(st->luma_rows, c.rows);
        EXPECT_EQ(st->chroma_stride, c.cs);
        EXPECT_EQ(st->chroma_rows, c.crows);
        // mb_stride is the width divided by 16 and rounded down, plus 2: 200 gives 12 + 2 = 14
        // although there are 13 columns, while 176 gives 13 for 11. mode_stride is one larger
        // because the mode map has a border column on both sides; at width 200 its 15 entries are
        // exactly 13 + 2.
        EXPECT_EQ(st->mb_stride, c.stride) << c.width;
        EXPECT_EQ(st->mode_stride, c.stride + 1);
    }
}

TEST(DecoderState, InitialValues)
{
    ScopedInstance inst(1, 176, 144, 412);
    const mp4_state* st = inst.state();
    EXPECT_EQ(st->quant_precision, 5);
    EXPECT_EQ(st->bits_per_pixel, 8);
    EXPECT_EQ(st->quant_type, 0);
    EXPECT_EQ(st->vop_time_increment_resolution, 15);
    EXPECT_EQ(st->reparse_counter, 16);
    EXPECT_EQ(st->complexity_estimation_disable, 1);
    EXPECT_EQ(st->inter_residual_on, 1);
    EXPECT_EQ(st->mc_on, 1);
    EXPECT_EQ(st->bpicture_prediction_on, 1);
    EXPECT_EQ(st->postproc_on, 0);
    EXPECT_EQ(st->picture_counter, 0);
    EXPECT_EQ(st->v311.rounding_alternation, 1);
    EXPECT_EQ(st->adjust.contrast, 256);
    EXPECT_EQ(st->adjust.saturation, 256);
    EXPECT_EQ(st->adjust.brightness, 0);
    EXPECT_EQ(st->noise.level, 4);
    EXPECT_EQ(st->noise.stride, st->luma_stride);

    // A resolution that does not fit 1..65535 does not make init fail: the state gets 15 instead.
    // The largest 16-bit value, tried after the loop, is kept as given.
    for (int32_t resolution : {0, 65536, -3}) {
        TavlonInitParams p = initParams(176, 144);
        p.time_increment_resolution = resolution;
        // Handle 2 is opened beside handle 1 without a ScopedInstance, so each round has to
        // release it before the next init uses the handle again.
        ASSERT_EQ(tavlon(2, TAVLON_INIT, &p, nullptr), TAVLON_OK);
        EXPECT_EQ(tavlon_find_instance(2)->state->vop_time_increment_resolution, 15);
        tavlon(2, TAVLON_RELEASE, nullptr, nullptr);
    }
    TavlonInitParams p = initParams(176, 144);
    p.time_increment_resolution = 65535;
    ASSERT_EQ(tavlon(2, TAVLON_INIT, &p, nullptr), TAVLON_OK);
    EXPECT_EQ(tavlon_find_instance(2)->state->vop_time_increment_resolution, 65535);
    tavlon(2, TAVLON_RELEASE, nullptr, nullptr);
}

TEST(DecoderState, ReferenceAreaFollowsTheCodecVersion)
{
    // Versions 412, 450 and 263 keep the coded size as the reference area. Versions 311, 500 and 0
    // extend it to whole macroblocks, 13 * 16 = 208 by 8 * 16 = 128.
    struct Case {
        int32_t version, width, height;
    } cases[] = {{412, 200, 120}, {450, 200, 120}, {263, 200, 120}, {311, 208, 128}, {500, 208, 128},
                 {0, 208, 128}};
    for (const Case& c : cases) {
        ScopedInstance inst(1, 200, 120, c.version);
        EXPECT_EQ(inst.state()->ref_width, c.width) << c.version;
        EXPECT_EQ(inst.state()->ref_height, c.height) << c.version;
    }
}

TEST(DecoderState, FramesAreBorderedAndDisjoint)
{
    ScopedInstance inst(1, 200, 120);
    const decoder_instance* in = inst.get();
    const mp4_state* st = in->state;
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(in->origin[f].y) % 32, 0u);
        // The interior starts after 16 border rows and 16 border columns, half as many in chroma.
        // With the strides of width 200 that is 16 * 240 + 16 = 3856 luma and 8 * 120 + 8 = 968
        // chroma samples past the origin.
        EXPECT_EQ(in->interior[f].y, in->origin[f].y + 16 * st->luma_stride + 16);
        EXPECT_EQ(in->interior[f].u, in->origin[f].u + 8 * st->chroma_stride + 8);
        EXPECT_EQ(in->origin[f].u, in->origin[f].y + st->luma_plane_size);
        EXPECT_EQ(in->origin[f].v, in->origin[f].u + st->chroma_plane_size);
        EXPECT_EQ(st->chroma_plane_size * 4, st->luma_plane_size);
    }
    EXPECT_EQ(in->display.u, in->display.y + st->luma_plane_size);
    // The planes lie back to back and a chroma plane is a quarter of the luma plane, so V begins
    // at 1 + 1/4 luma planes.
    EXPECT_EQ(in->display.v, in->display.y + st->luma_plane_size * 5 / 4);
    // Every plane is writable to its last byte (the sanitizer build checks the bounds).
    for (int f = 0; f < 3; ++f) {
        in->origin[f].y[0] = 1;
        in->origin[f].v[st->chroma_plane_size - 1] = 2;
    }
    in->display.v[st->chroma_plane_size - 1] = 3;
}

TEST(DecoderState, ExchangeOfReferenceRoles)
{
    ScopedInstance inst(1, 176, 144);
    decoder_instance* in = inst.get();
    // The plane pointers are copied before the call, since the exchange overwrites the entries
    // they come from.
    const frame_planes f1 = in->interior[1];
    const frame_planes f2 = in->interior[2];
    const frame_planes f0 = in->interior[0];
    exchange_reference_frames(in);
    EXPECT_EQ(in->interior[1].y, f2.y);
    EXPECT_EQ(in->interior[2].y, f1.y);
    EXPECT_EQ(in->interior[1].v, f2.v);
    EXPECT_EQ(in->interior[0].y, f0.y);
    // The origins have to change places together with the interiors. If only one of the two moved,
    // interior[1] and origin[1] would belong to different buffers and this border distance would
    // no longer hold.
    EXPECT_EQ(in->interior[1].y, in->origin[1].y + 16 * in->state->luma_stride + 16);
}

TEST(DecoderState, PerMacroblockArraysAndBorders)
{
    ScopedInstance inst(1, 200, 120);
    const mp4_state* st = inst.state();
    // Mode map: -2 on the top row and both border columns, -1 inside.
    for (int col = 0; col < st->mode_stride; ++col) {
        EXPECT_EQ(st->mode_map[col], -2);
    }
    for (int my = 0; my < st->mb_height; ++my) {
        // mode_index takes columns -1 and mb_width as well, so neighbour lookups at the picture
        // edge land on border entries instead of in an adjacent row's macroblocks.
        EXPECT_EQ(st->mode_map[mode_index(st, -1, my)], -2);
        EXPECT_EQ(st->mode_map[mode_index(st, st->mb_width, my)], -2);
        for (int mx = 0; mx < st->mb_width; ++mx) {
            EXPECT_EQ(st->mode_map[mode_index(st, mx, my)], -1);
            EXPECT_EQ(st->not_coded_map[mb_index(st, mx, my)], -1);
            EXPECT_EQ(st->quant_store[mb_index(st, mx, my)], 0);
            // Vectors are addressed with mode_index like the mode map, but not_coded_map and
            // quant_store with mb_index. The strides differ, so the two index functions are not
            // interchangeable.
            EXPECT_EQ(st->mv_x[3][mode_index(st, mx, my)], 0);
        }
    }
    // The above-right neighbour of the last column is a border entry.
    EXPECT_EQ(st->mode_map[mode_index(st, st->mb_width, 0)], -2);
    // DC predictors start at 1024 on their borders; AC predictors at 0.
    for (int bx = -1; bx < 2 * st->mb_width; ++bx) {
        // Row 0 and column 0 of the predictor array are border, which puts block (bx, by) at (by +
        // 1) * dc_stride + bx + 1. Thirteen macroblocks have 26 blocks across, 27 entries with the
        // border, the least dc_stride accepted below.
        EXPECT_EQ(st->dc_lum[bx + 1], 1024);
    }
    for (int by = 0; by < 2 * st->mb_height; ++by) {
        EXPECT_EQ(st->dc_lum[(by + 1) * st->dc_stride], 1024);
    }
    EXPECT_EQ(st->dc_u[0], 1024);
    EXPECT_EQ(st->dc_v[st->dc_chroma_stride * (st->mb_height + 1)], 1024);
    // The AC store uses the same block grid with 16 entries to a block; dc_stride + 1 is row 1,
    // column 1, the first block inside the borders.
    EXPECT_EQ(st->ac_lum[16 * (st->dc_stride + 1)], 0);
    EXPECT_GE(st->dc_stride, 2 * st->mb_width + 1);
    EXPECT_GE(st->dc_chroma_stride, st->mb_width + 1);
    EXPECT_GT(st->dering.luma_blocks, 0);
    EXPECT_EQ(st->dering.age_current[st->dering.luma_blocks - 1], 0);
}

TEST(DecoderState, TablesCopiedPerInstance)
{
    ScopedInstance inst(1, 176, 144);
    const decoder_tables* t = inst.get()->tables;
    // A scan table maps a position in coding order to a raster index. Index 8, the start of the
    // second row, comes at step 2 in zigzag order, step 1 in the vertical scan and step 4 in the
    // horizontal one.
    EXPECT_EQ(t->zig_zag_scan[2], 8);
    EXPECT_EQ(t->alternate_vertical_scan[1], 8);
    EXPECT_EQ(t->alternate_horizontal_scan[4], 8);
    EXPECT_EQ(t->intra_quant_matrix[0], 8);
    EXPECT_EQ(t->intra_quant_matrix[63], 45);
    EXPECT_EQ(t->nonintra_quant_matrix[0], 16);
    EXPECT_EQ(t->msk[0], 0u);
    // msk[n] has the low n bits set, (1 << 5) - 1 = 31. Entry 32 has to come from the table
    // because shifting a 32-bit value by 32 is undefined in C++.
    EXPECT_EQ(t->msk[5], 31u);
    EXPECT_EQ(t->msk[32], 0xFFFFFFFFu);
    // clip and clip16 point into the middle of their tables, so negative indices are valid. The
    // checks touch both ends, -384..639 and -512..511, where values saturate to 0..255 and
    // -255..255.
    EXPECT_EQ(t->clip[-384], 0);
    EXPECT_EQ(t->clip[-1], 0);
    EXPECT_EQ(t->clip[200], 200);
    EXPECT_EQ(t->clip[639], 255);
    EXPECT_EQ(t->clip16[-512], -255);
    EXPECT_EQ(t->clip16[-100], -100);
    EXPECT_EQ(t->clip16[511], 255);
    EXPECT_EQ(t->roundtab[3], 1);
    EXPECT_EQ(t->roundtab[14], 2);
    // The index is the two-bit DQUANT code as read from the stream: code 3 adds 2 to the
    // quantiser, code 1 subtracts 2.
    EXPECT_EQ(t->DQtab[1], -2);
    EXPECT_EQ(t->DQtab[3], 2);
    // The escape modes' limits (inter RMAX of last 0, level 2 is 10).
    EXPECT_EQ(t->rmax[1][0][2], 10);
    EXPECT_EQ(t->lmax[0][0][0], 27);
}

TEST(DecoderState, PostProcessingMapsExchange)
{
    ScopedInstance inst(1, 176, 144);
    mp4_state* st = inst.state();
    // Only the two pointers change places, so the former current map becomes the previous one
    // without copying its entries.
    uint8_t* current = st->dering.age_current;
    uint8_t* previous = st->dering.age_previous;
    exchange_postproc_maps(st);
    EXPECT_EQ(st->dering.age_current, previous);
    EXPECT_EQ(st->dering.age_previous, current);
}
