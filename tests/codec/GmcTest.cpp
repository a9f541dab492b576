// Global motion compensation: the warp computations as a table of cases, the
// kernels' arithmetic, the clamps at the border, and whole macroblocks of
// every kind of warp against a plain reference of the warping equations,
// with the portable and the SIMD kernels.
#include <gtest/gtest.h>

#include <random>

#include "CodecTestSupport.h"
#include "GmcReference.h"
#include "KernelForms.h"
#include "codec/cpu_dispatch.h"
#include "codec/gmc.h"
#include "codec/headers.h"
#include "codec/picture_loop.h"

using namespace codec_test;

namespace {

// One row holds the header fields a stream would carry, the macroblock asked about and the
// expected results. luma and chroma are compared only when effective is 1, so the rows with 0, 2
// or 3 leave zeros there. The default of fcode lets the rows that do not test the vector range end
// after vector.
struct WarpCase {
    const char* name;
    int points;
    int accuracy;
    int du[3];
    int dv[3];
    int build;        // 400: the unscaled early build of codec version 500
    bool quarter;
    int mbX, mbY;
    // Can be lower than points, because later points without motion of their own add nothing.
    // Three declared points give 0 when nothing moves, 1 when only the first moves and 2 when the
    // third adds nothing.
    int effective;
    int luma[2];      // E = 1: translation in 1/16 luma sample
    int chroma[2];    // E = 1: translation in 1/16 chroma sample
    int vector[2];    // stored vector
    int fcode = 7;    // vop_fcode_forward
};

// The early build row shows the scaling. At accuracy 1 a position counts quarter samples. Normally
// du0 = -3 half samples becomes -6 quarters, which is -24 sixteenths. Taken unscaled it stays -3
// quarters, which is -12 sixteenths. Chroma is then (-3 >> 1) | 1 = -1 quarter, or -4 sixteenths,
// and the vector of -1.5 half samples rounds away from zero to -2.
const WarpCase warpCases[] = {
    {"no points", 0, 0, {0, 0, 0}, {0, 0, 0}, 0, false, 3, 2, 0, {0, 0}, {0, 0}, {0, 0}},
    {"three points without motion", 3, 2, {0, 0, 0}, {0, 0, 0}, 0, false, 3, 2, 0, {0, 0}, {0, 0}, {0, 0}},
    {"second point without motion", 2, 3, {3, 0, 0}, {-2, 0, 0}, 0, false, 2, 1, 1, {24, -16}, {12, -8}, {3, -2}},
    {"second point without motion, quarter samples", 2, 3, {3, 0, 0}, {-2, 0, 0}, 0, true, 2, 1, 1, {24, -16},
     {12, -8}, {6, -4}},
    {"one point, accuracy 3: 1.5 samples", 1, 3, {3, 0, 0}, {0, 0, 0}, 0, false, 4, 4, 1, {24, 0}, {12, 0}, {3, 0}},
    {"one point, accuracy 1: -1.5 samples", 1, 1, {-3, 0, 0}, {0, 0, 0}, 0, false, 0, 0, 1, {-24, 0}, {-12, 0},
     {-3, 0}},
    {"early build takes the trajectory unscaled", 1, 1, {-3, 0, 0}, {0, 0, 0}, 400, false, 0, 0, 1, {-12, 0},
     {-4, 0}, {-2, 0}},
    {"odd translation: chroma toward the odd neighbour", 1, 0, {3, 0, 0}, {-3, 0, 0}, 0, false, 1, 1, 1, {24, -24},
     {8, -8}, {3, -3}},
    {"quarter samples at accuracy 0", 1, 0, {-5, 0, 0}, {0, 0, 0}, 0, true, 1, 1, 1, {-40, 0}, {-24, 0}, {-10, 0}},
    {"three points, only the first moves", 3, 1, {5, 0, 0}, {-7, 0, 0}, 0, false, 3, 2, 1, {40, -56}, {20, -28},
     {5, -7}},
    {"two points: rotation", 2, 1, {4, 0, 0}, {-6, 10, 0}, 0, false, 5, 7, 2, {0, 0}, {0, 0}, {-3, -1}},
    {"two points: rotation, quarter samples", 2, 1, {4, 0, 0}, {-6, 10, 0}, 0, true, 5, 7, 2, {0, 0}, {0, 0}, {-6, -2}},
    {"two points: rotation, quarter samples at accuracy 0", 2, 0, {4, 0, 0}, {-6, 10, 0}, 0, true, 5, 7, 2, {0, 0},
     {0, 0}, {-6, -2}},
    {"three points, third without motion", 3, 1, {4, 0, 0}, {-6, 10, 0}, 0, false, 5, 7, 2, {0, 0}, {0, 0}, {4, -1}},
    // The mean of the 256 displacements (7.61, 7.56 half samples), where the
    // displacement at the centre would give 7.
    {"three points: zoom", 3, 2, {0, 8, 0}, {0, 0, 8}, 0, false, 10, 8, 3, {0, 0}, {0, 0}, {8, 8}},
    {"three points: zoom, quarter samples", 3, 2, {0, 8, 0}, {0, 0, 8}, 0, true, 10, 8, 3, {0, 0}, {0, 0}, {15, 15}},
    {"translation beyond the range of fcode 1", 1, 3, {100, 0, 0}, {-100, 0, 0}, 0, false, 1, 1, 1, {800, -800},
     {400, -400}, {31, -32}, 1},
    {"translation within the range of fcode 2", 1, 3, {63, 0, 0}, {-64, 0, 0}, 0, false, 1, 1, 1, {504, -512},
     {252, -256}, {63, -64}, 2},
};

// GoogleTest finds this overload through the namespace of WarpCase, so it must stay in the same
// namespace. Without it a failing parameter would be printed as raw bytes instead of its name.
void PrintTo(const WarpCase& c, std::ostream* os)
{
    *os << c.name;
}

// Sets header fields only and leaves the warp records alone. A caller with two or three points
// must run compute_warping_parameters afterwards or fill gmc_luma and gmc_chroma itself, otherwise
// the records of an earlier warp stay in force. All three points are written, so no trajectory
// value is left over from the case before.
void setWarp(mp4_state* st, int points, int accuracy, const int du[3], const int dv[3], int build)
{
    st->sprite_enable = 2;
    st->no_of_sprite_warping_points = points;
    st->sprite_warping_accuracy = accuracy;
    // The unscaled trajectory belongs to version 500 together with a build in 370..413, so a
    // nonzero build has to bring that version with it. Build 0 selects 501, where the trajectory
    // is scaled.
    st->codec_version = build ? 500 : 501;
    st->build = build;
    for (int i = 0; i < 3; ++i) {
        st->sprite_du[i] = du[i];
        st->sprite_dv[i] = dv[i];
    }
}

}  // namespace

class GmcWarpCases : public ::testing::TestWithParam<WarpCase> {
};

TEST_P(GmcWarpCases, EffectivePointsTranslationAndStoredVector)
{
    const WarpCase& c = GetParam();
    ScopedInstance inst(41, 176, 144, 501);
    mp4_state* st = inst.state();
    setWarp(st, c.points, c.accuracy, c.du, c.dv, c.build);
    st->quarter_sample = c.quarter;
    st->vop_fcode_forward = c.fcode;
    // compute_warping_parameters returns false for a single point, which needs no records, so
    // asserting it there would fail a valid case.
    if (c.points >= 2) {
        ASSERT_TRUE(compute_warping_parameters(st));
    }
    EXPECT_EQ(gmc_effective_points(st), c.effective);
    // A plain translation exists only with one effective point. It is expected unclamped: in the
    // fcode 1 row the vertical shift is -800 / 16 = -50 samples, which puts macroblock row 1 at 16
    // - 50 = -34, beyond the border. Limiting the position is left to the translate functions, and
    // limiting to the fcode range applies to the stored vector alone.
    if (c.effective == 1) {
        const gmc_translation t = gmc_translation_of(st, c.mbX, c.mbY);
        EXPECT_EQ(t.luma_x, c.luma[0]);
        EXPECT_EQ(t.luma_y, c.luma[1]);
        EXPECT_EQ(t.chroma_x, c.chroma[0]);
        EXPECT_EQ(t.chroma_y, c.chroma[1]);
    }
    // Runs for every effective count, including 0, where a zero vector has to be written. With
    // fcode 1 the range is 16 << 1 = 32, so 100 half samples are stored as 31 and -100 as -32.
    gmc_store_mb_vector(inst.get(), c.mbX, c.mbY);
    const int i = mode_index(st, c.mbX, c.mbY);
    // The macroblock has one displacement, but later macroblocks predict from single blocks, so
    // all four slots must carry it.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(st->mv_x[k][i], c.vector[0]) << "block " << k;
        EXPECT_EQ(st->mv_y[k][i], c.vector[1]) << "block " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GmcWarpCases, ::testing::ValuesIn(warpCases));

TEST(GmcKernels, BilinearWeightsInSixteenths)
{
    // a and b are neighbours in the upper row, d and e those below them; fx and fy are sixteenths
    // and rc is the rounding control. For the row 10, 20, 30, 40 the sums are 12 * 10 + 4 * 20 =
    // 200 and 12 * 30 + 4 * 40 = 520, then (200 * 4 + 520 * 12 + 128) >> 8 = 28.
    struct Case {
        int a, b, d, e, fx, fy, rc, expected;
    } cases[] = {
        {0, 16, 0, 16, 8, 0, 0, 8},         // half way across
        {0, 16, 0, 16, 8, 0, 1, 8},         // (128 * 16 + 127) >> 8
        {0, 1, 0, 1, 8, 0, 0, 1},           // 0.5 rounds up ...
        {0, 1, 0, 1, 8, 0, 1, 0},           // ... and down with rounding control
        {10, 20, 30, 40, 4, 12, 0, 28},     // (12.5 * 4 + 32.5 * 12) / 16 = 27.5
        {255, 255, 255, 255, 15, 15, 1, 255},
        {100, 0, 0, 0, 0, 0, 0, 100},       // whole samples copy
    };
    for (const KernelForm& form : kernelForms()) {
        for (const Case& c : cases) {
            // An 8 x 8 result needs a ninth column and row, since every output sample also takes
            // in its right and lower neighbours.
            uint8_t src[9 * 9] = {};
            for (int j = 0; j < 9; ++j) {
                for (int i = 0; i < 9; ++i) {
                    // a b a b ... / d e d e ... rows alternating
                    const bool right = i % 2;
                    src[9 * j + i] = static_cast<uint8_t>(j % 2 ? (right ? c.e : c.d) : (right ? c.b : c.a));
                }
            }
            uint8_t dst[8 * 9];
            form.table.recon_comp_accurate_internal(src, dst, 9, c.fx, c.fy, c.rc);
            // The same formula written out in plain integers. Position (4, 2) is even in both
            // directions and so sees a, b, d and e in the same places as position (0, 0); an odd
            // column or row would swap the pairs and need another expected value.
            const int top = (16 - c.fx) * c.a + c.fx * c.b;
            const int bottom = (16 - c.fx) * c.d + c.fx * c.e;
            const int direct = (top * (16 - c.fy) + bottom * c.fy + 128 - c.rc) >> 8;
            EXPECT_EQ(dst[0], c.expected) << form.name;
            EXPECT_EQ(dst[2 * 9 + 4], direct) << form.name;
        }
    }
}

TEST(GmcKernels, BrightnessChange)
{
    // The factor is a change in percent, applied as (sample * (100 + factor) + 50) / 100. Here
    // that is (200 * 90 + 50) / 100 = 180, and the 50 rounds halves up, as 1.5 to 2 in the last
    // case.
    EXPECT_EQ(gmc_brightness(200, -10), 180);
    EXPECT_EQ(gmc_brightness(200, 10), 220);
    EXPECT_EQ(gmc_brightness(201, -1), 199);   // (19899 + 50) / 100
    EXPECT_EQ(gmc_brightness(200, 50), 255);   // clipped
    EXPECT_EQ(gmc_brightness(100, -112), 0);   // negative: clipped
    EXPECT_EQ(gmc_brightness(3, -50), 2);      // (150 + 50) / 100
}

TEST(GmcKernels, TranslationIsClampedIntoTheBorder)
{
    // A reference whose border does not repeat the edge shows which samples
    // a clamped translation reads.
    ScopedInstance inst(42, 64, 48, 501);
    decoder_instance* d = inst.get();
    mp4_state* st = inst.state();
    const int pitch = st->luma_stride;
    // Each luma byte holds its column counted from the start of the border, so picture column x
    // holds 16 + x and the value read tells where the read began.
    for (int row = 0; row < st->luma_rows; ++row) {
        for (int col = 0; col < pitch; ++col) {
            d->origin[1].y[row * pitch + col] = static_cast<uint8_t>(col);  // column -16 holds 0
        }
    }
    for (const KernelForm& form : kernelForms()) {
        // funcs is the table the decoder calls its kernels through, so replacing it makes the same
        // calls below run on each form in turn.
        funcs = form.table;
        // 40 samples to the left of the macroblock at column 0: starts 15
        // samples left of the picture.
        recon_comp_gmc_luma_translate(st, d->interior[1].y, d->interior[2].y, pitch, 0, 16, -40 * 16, 0);
        for (int i = 0; i < 16; ++i) {
            // The start is clamped from column -40 to -15, which holds 16 - 15 = 1, and the
            // columns after it count up by one.
            EXPECT_EQ(d->interior[2].y[16 * pitch + i], 1 + i) << form.name << " column " << i;
        }
        // Far right and below: starts on the last column and row, no fraction.
        recon_comp_gmc_luma_translate(st, d->interior[1].y, d->interior[2].y, pitch, 48, 32, 1000 * 16 + 5, 999);
        for (int i = 0; i < 16; ++i) {
            // Column 48 + 1000 is clamped to 63. The block then covers columns 63 to 78, the last
            // 15 of them in the right border, which ends at 79.
            EXPECT_EQ(d->interior[2].y[32 * pitch + 48 + i], 16 + 63 + i) << form.name << " column " << i;
        }
        // Chroma: at most 7.5 samples into the 8-sample border.
        const int cpitch = st->chroma_stride;
        for (int row = 0; row < st->chroma_rows; ++row) {
            for (int col = 0; col < cpitch; ++col) {
                // The product wraps beyond column 25, which does no harm: the two samples checked
                // below read columns 0 to 2 of the border, holding 0, 10 and 20.
                d->origin[1].u[row * cpitch + col] = static_cast<uint8_t>(10 * col);
            }
        }
        recon_comp_gmc_chroma_translate(st, d->interior[1].u, d->interior[2].u, cpitch, 8, 0, -100 * 16, 0);
        // 16 * 8 - 1600 clamps to -120: column -8 with fraction 8/16.
        EXPECT_EQ(d->interior[2].u[8], 5);
        // Half way between 10 and 20. Both expected values are exact, so the rounding type has no
        // influence on them.
        EXPECT_EQ(d->interior[2].u[9], 15);
    }
    // The kernel table is global and outlives the test, so it is filled again for this CPU;
    // otherwise later tests would run on the last form tried.
    InstallCpuVariants(&st->simd_available, &st->has_3dnow);
}

namespace {

// An instance whose frame 1 holds a smooth picture with its border, and the
// same picture as the reference's planes.
class GmcPicture {
public:
    GmcPicture(uint32_t handle, int width, int height) : inst_(handle, width, height, 501)
    {
        decoder_instance* d = inst_.get();
        mp4_state* st = d->state;
        // Seeded with the handle, so a given handle yields the same picture on every run and a
        // reported difference can be reproduced.
        std::mt19937 rng(handle);
        // Planes are measured in whole macroblocks, because that is the area the decoder predicts
        // from and whose edge is repeated. The reference has to repeat its samples from the same
        // edge, or the two would differ outside the picture.
        const int widths[3] = {16 * st->mb_width, 8 * st->mb_width, 8 * st->mb_width};
        const int heights[3] = {16 * st->mb_height, 8 * st->mb_height, 8 * st->mb_height};
        uint8_t* planes[3] = {d->interior[1].y, d->interior[1].u, d->interior[1].v};
        const int pitches[3] = {st->luma_stride, st->chroma_stride, st->chroma_stride};
        for (int c = 0; c < 3; ++c) {
            ref_[c].width = widths[c];
            ref_[c].height = heights[c];
            ref_[c].samples.resize(static_cast<size_t>(widths[c]) * heights[c]);
            const int phase = static_cast<int>(rng() % 64);
            for (int y = 0; y < heights[c]; ++y) {
                for (int x = 0; x < widths[c]; ++x) {
                    // Gradients with some texture, so every fraction shows.
                    const int v = (3 * x + 2 * y + phase + static_cast<int>(rng() % 24)) % 256;
                    ref_[c].samples[static_cast<size_t>(y) * widths[c] + x] = static_cast<uint8_t>(v);
                    planes[c][y * pitches[c] + x] = static_cast<uint8_t>(v);
                }
            }
        }
        // Must come after all three planes are written, since it copies their edge samples into
        // the border. The reference planes need no border, as ReferencePlane::at clamps the
        // coordinates.
        extend_reference_edges(d, 1);
    }

    decoder_instance* instance() const { return inst_.get(); }
    mp4_state* state() const { return inst_.state(); }
    const ReferencePlane* reference() const { return ref_; }

    // Differences of frame 2 against the expected planes; 0 when equal.
    int differences(const ReferencePlane expected[3], std::string* first) const
    {
        const decoder_instance* d = inst_.get();
        const mp4_state* st = d->state;
        const uint8_t* planes[3] = {d->interior[2].y, d->interior[2].u, d->interior[2].v};
        const int pitches[3] = {st->luma_stride, st->chroma_stride, st->chroma_stride};
        int count = 0;
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < expected[c].height; ++y) {
                for (int x = 0; x < expected[c].width; ++x) {
                    const int want = expected[c].samples[static_cast<size_t>(y) * expected[c].width + x];
                    const int got = planes[c][y * pitches[c] + x];
                    // The count goes up inside the condition, and only for a differing sample
                    // because && stops early on an equal one. The text therefore describes the
                    // first difference, while the return value covers all of them.
                    if (want != got && count++ == 0) {
                        *first = "plane " + std::to_string(c) + " (" + std::to_string(x) + ", " + std::to_string(y) +
                                 "): " + std::to_string(got) + " instead of " + std::to_string(want);
                    }
                }
            }
        }
        return count;
    }

private:
    ScopedInstance inst_;
    ReferencePlane ref_[3];
};

// Holds inputs alone. The expected picture and vectors are worked out by GmcReference from the
// same numbers.
struct MacroblockWarp {
    int points, accuracy;
    int du[3], dv[3];
    int rounding;
    int brightness;   // 0: no brightness change
};

}  // namespace

TEST(GmcMacroblocks, EveryKindOfWarpMatchesTheReference)
{
    const MacroblockWarp warps[] = {
        {0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0},
        {0, 2, {0, 0, 0}, {0, 0, 0}, 1, -10},
        {1, 0, {3, 0, 0}, {-5, 0, 0}, 0, 0},
        {1, 0, {5, 0, 0}, {-7, 0, 0}, 1, 0},            // chroma toward the odd neighbour
        {1, 3, {-41, 0, 0}, {17, 0, 0}, 1, 0},
        {1, 1, {7, 0, 0}, {9, 0, 0}, 0, 12},
        {1, 2, {-500, 0, 0}, {900, 0, 0}, 0, 0},        // far outside the picture
        {2, 0, {3, 0, 0}, {-2, 0, 0}, 1, 0},            // second point without motion
        {2, 1, {4, 0, 0}, {-6, 10, 0}, 0, 0},           // rotation
        {2, 3, {-9, 13, 0}, {5, -21, 0}, 1, 0},
        {2, 2, {20, -60, 0}, {-11, 40, 0}, 0, -20},
        {3, 2, {0, 8, 0}, {0, 0, 8}, 0, 0},             // zoom
        {3, 3, {5, 0, 0}, {-7, 0, 0}, 1, 0},            // translation by three points
        {3, 1, {4, 0, 0}, {-6, 10, 0}, 1, 0},           // third point without motion
        {3, 0, {-3, 25, -17}, {11, -4, 30}, 0, 0},
        {3, 3, {120, -700, 650}, {-300, 500, -800}, 1, 30},
        {3, 2, {-2000, 300, -200}, {1000, -250, 200}, 0, 0},  // beyond the picture
    };
    GmcPicture picture(43, 176, 144);
    decoder_instance* d = picture.instance();
    mp4_state* st = picture.state();
    for (const KernelForm& form : kernelForms()) {
        funcs = form.table;
        for (const MacroblockWarp& w : warps) {
            // Build 0 means a scaled trajectory, which matches rw.unscaled left at false below.
            // Changing one without the other would compare two different warps.
            setWarp(st, w.points, w.accuracy, w.du, w.dv, 0);
            st->vop_rounding_type = w.rounding;
            st->sprite_brightness_change = w.brightness != 0;
            st->brightness_change_factor = w.brightness;
            if (w.points >= 2) {
                ASSERT_TRUE(compute_warping_parameters(st)) << "du0 " << w.du[0];
            }
            GmcReferenceWarp rw;
            rw.points = w.points;
            rw.accuracy = w.accuracy;
            for (int i = 0; i < 3; ++i) {
                rw.du[i] = w.du[i];
                rw.dv[i] = w.dv[i];
            }
            rw.width = st->width;
            rw.height = st->height;
            rw.rounding = w.rounding;
            rw.brightness = w.brightness != 0;
            rw.brightnessFactor = w.brightness;
            const GmcReference reference(rw);
            ReferencePlane expected[3];
            // Worked out once per warp, because the samples depend neither on the vector
            // resolution nor on the fcode; those two change the stored vector only.
            reference.warp(picture.reference(), expected);

            // The vectors in half and quarter samples, within the narrowest
            // and the widest vector range.
            for (int quarter = 0; quarter < 2; ++quarter) {
                for (int fcode : {1, 7}) {
                    st->quarter_sample = quarter;
                    st->vop_fcode_forward = fcode;
                    for (int my = 0; my < st->mb_height; ++my) {
                        for (int mx = 0; mx < st->mb_width; ++mx) {
                            // Predicts the samples into frame 2 and also stores the vector, so one
                            // call feeds both the vector checks here and the picture comparison
                            // after the loops.
                            recon_comp_gmc_mblock(d, mx, my);
                            int vx = 0;
                            int vy = 0;
                            reference.vector(mx, my, quarter != 0, fcode, &vx, &vy);
                            const int i = mode_index(st, mx, my);
                            // One slot is enough, as the table of warp cases already checks that
                            // the four blocks agree.
                            ASSERT_EQ(st->mv_x[3][i], vx) << form.name << " points " << w.points << " du0 " << w.du[0]
                                                          << " fcode " << fcode << " mb " << mx << "," << my;
                            ASSERT_EQ(st->mv_y[3][i], vy) << form.name << " points " << w.points << " du0 " << w.du[0]
                                                          << " fcode " << fcode << " mb " << mx << "," << my;
                        }
                    }
                }
            }
            // Frame 2 is written again in each of the four passes above, so this compares what the
            // last of them left.
            std::string first;
            EXPECT_EQ(picture.differences(expected, &first), 0)
                << form.name << ", " << w.points << " points, accuracy " << w.accuracy << ", du0 " << w.du[0] << ": "
                << first;
        }
    }
    InstallCpuVariants(&st->simd_available, &st->has_3dnow);
}

TEST(GmcMacroblocks, HostileRecordsReadOnlyInsideTheReference)
{
    // Records no header makes, down to every extreme: the warps clamp every
    // position (the sanitizer builds check the reads), whatever they show.
    GmcPicture picture(44, 40, 24);
    decoder_instance* d = picture.instance();
    mp4_state* st = picture.state();
    // The rows are filled by position, so reordering the members of GmcWarpParams would change
    // which field gets which extreme.
    const GmcWarpParams extremes[] = {
        {INT32_MAX, INT32_MIN, 32767, -32768, 32767, -32768, INT32_MAX, INT32_MIN, 0},
        {INT32_MIN, INT32_MAX, -32768, -32768, -32768, -32768, INT32_MIN, INT32_MAX, 31},
        {0, 0, 32767, 32767, 32767, 32767, 0, 0, -5},
        {1 << 30, -(1 << 30), 1, 1, 1, 1, 0, 0, 1000},
    };
    for (const KernelForm& form : kernelForms()) {
        funcs = form.table;
        for (int s = 0; s < 4; ++s) {
            for (const GmcWarpParams& p : extremes) {
                // The second and third points move as well, so the trajectory gives no reason to
                // treat the warp as a translation and pass over the records.
                const int du[3] = {1, 2, 3};
                const int dv[3] = {3, 2, 1};
                setWarp(st, 3, s, du, dv, 0);
                // Written after setWarp and without compute_warping_parameters, which would
                // replace these values with ones derived from the trajectory.
                st->gmc_luma = p;
                st->gmc_chroma = p;
                for (int my = 0; my < st->mb_height; ++my) {
                    for (int mx = 0; mx < st->mb_width; ++mx) {
                        recon_comp_gmc_mblock(d, mx, my);
                    }
                }
                // One point with the largest trajectory a header can carry.
                const int far[3] = {-16383, 0, 0};
                const int down[3] = {16383, 0, 0};
                setWarp(st, 1, s, far, down, 0);
                recon_comp_gmc_mblock(d, 1, 1);
                // Build 400 takes the trajectory unscaled, so the reach now depends on the
                // accuracy: 16383 is 8191.5 samples at accuracy 0 but just under 1024 at accuracy
                // 3.
                setWarp(st, 1, s, down, far, 400);
                recon_comp_gmc_mblock(d, 2, 0);
            }
        }
        // Positions outside the picture do nothing.
        recon_comp_gmc_mblock(d, -1, 0);
        recon_comp_gmc_mblock(d, 0, st->mb_height);
    }
    InstallCpuVariants(&st->simd_available, &st->has_3dnow);
}
