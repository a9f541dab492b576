// A hand-made stream of S pictures after an I picture of a real clip:
// translations and affine warps, every macroblock kind of an S picture
// (not coded, warped with and without residual, a vector predicted from the
// global vectors of its neighbours, intra), plain and data-partitioned, with
// and without brightness change. Every picture must be the expected one: the
// plain reference of the warping equations applied to the picture before.
#include <gtest/gtest.h>

#include <algorithm>

#include "CodecTestSupport.h"
#include "GmcReference.h"
#include "KernelForms.h"
#include "SpriteStream.h"
#include "TestMedia.h"
#include "codec/cpu_dispatch.h"

using namespace codec_test;

namespace {

constexpr uint32_t HANDLE = 5150;
constexpr int W = 176;
constexpr int H = 144;

using Picture = std::vector<uint8_t>;  // I420

// Joins the planes in index order without padding, 25344 + 6336 + 6336 = 38016 bytes. planesOf
// must cut them in the same order.
Picture pictureOf(const ReferencePlane planes[3])
{
    Picture p;
    for (int c = 0; c < 3; ++c) {
        p.insert(p.end(), planes[c].samples.begin(), planes[c].samples.end());
    }
    return p;
}

// The inverse of pictureOf. It also sets the plane sizes, which the warp and the sample access
// depend on, and expects p to hold a complete picture.
void planesOf(const Picture& p, ReferencePlane planes[3])
{
    const size_t sizes[3] = {size_t{W} * H, size_t{W} * H / 4, size_t{W} * H / 4};
    size_t at = 0;
    for (int c = 0; c < 3; ++c) {
        planes[c].width = c ? W / 2 : W;
        planes[c].height = c ? H / 2 : H;
        planes[c].samples.assign(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + sizes[c]));
        at += sizes[c];
    }
}

// The flat value an inter block's lone DC level of +-3 adds at quantiser 4:
// (4 * 7 - 1) / 8 rounded.
int residualValue()
{
    // With a level of 3 this is 4 * 7 - 1 = 27. A lone DC coefficient spreads evenly over the
    // block as an eighth of its value, and (27 + 4) / 8 = 3.
    const int dequantised = 4 * (2 * SPRITE_RESIDUAL_LEVEL + 1) - 1;
    return (dequantised + 4) / 8;
}

int medianOf(int a, int b, int c)
{
    // For 5, 1 and 3 this is max(1, min(5, 3)) = 3.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The prediction of a picture's half-sample vector from the stored vectors
// of the macroblocks to the left, above and above right (block 0's median
// rule; their blocks all hold the macroblock's vector here).
struct Vector {
    // The components count half samples. The zero default matters: it stands in for a missing
    // neighbour and is what an intra macroblock leaves behind.
    int x = 0, y = 0;
};

// Reads entries to the left and in the row above, so the caller must have filled vectors in raster
// order up to this macroblock.
Vector predictedVector(const std::vector<Vector>& vectors, int mbw, int mx, int my)
{
    Vector c[3];
    // The first column has no left neighbour, the first row none above, and the last column none
    // above right.
    bool available[3] = {mx > 0, my > 0, my > 0 && mx + 1 < mbw};
    if (available[0]) {
        c[0] = vectors[static_cast<size_t>(my * mbw + mx - 1)];
    }
    if (available[1]) {
        c[1] = vectors[static_cast<size_t>((my - 1) * mbw + mx)];
    }
    if (available[2]) {
        c[2] = vectors[static_cast<size_t>((my - 1) * mbw + mx + 1)];
    }
    // With one neighbour missing, its zero vector takes part in the median: 0, 4 and 6 give 4.
    // With two missing, as in the first row after its first macroblock, the remaining vector is
    // used unchanged. With all three missing the prediction is zero.
    const int missing = !available[0] + !available[1] + !available[2];
    if (missing == 3) {
        return Vector();
    }
    if (missing == 2) {
        for (int i = 0; i < 3; ++i) {
            if (available[i]) {
                return c[i];
            }
        }
    }
    return Vector{medianOf(c[0].x, c[1].x, c[2].x), medianOf(c[0].y, c[1].y, c[2].y)};
}

// Half-sample prediction of one sample at (x2, y2) half samples.
int halfSample(const ReferencePlane& p, int x2, int y2, int rc)
{
    // The shift rounds down, so x2 = -1 means half way between samples -1 and 0, and its low bit
    // is still 1.
    const int x = x2 >> 1;
    const int y = y2 >> 1;
    // The four samples are fetched even when the vector needs fewer, so at() is asked for
    // positions beyond the plane: a zero vector in the bottom row still asks for y + 1.
    const int a = p.at(x, y);
    const int b = p.at(x + 1, y);
    const int c = p.at(x, y + 1);
    const int d = p.at(x + 1, y + 1);
    // Bit 0 of the selector is the horizontal half, bit 1 the vertical one. rc lowers the rounding
    // term of the averages and leaves full samples alone.
    switch ((y2 & 1) * 2 + (x2 & 1)) {
    case 0:
        return a;
    case 1:
        return (a + b + 1 - rc) >> 1;
    case 2:
        return (a + c + 1 - rc) >> 1;
    default:
        return (a + b + c + d + 2 - rc) >> 2;
    }
}

int chromaComponent(int v)
{
    // Turns a luma vector into a chroma one at half the resolution, both in half samples. Any
    // quarter that would remain becomes a half: 4 gives 2, while 1, 2 and 3 all give 1, and 5
    // gives 3. Negative values mirror this, so -1, -2 and -3 give -1.
    return (v >> 1) | ((v & 3) != 0 ? 1 : 0);
}

// What the picture after `before` must be.
Picture expectedPicture(const SpritePicture& p, const Picture& before)
{
    // ref stays untouched while out is built, because predicted macroblocks read their samples
    // from the picture before and not from the warped one.
    ReferencePlane ref[3];
    planesOf(before, ref);
    GmcReferenceWarp w;
    w.points = p.points;
    w.accuracy = p.accuracy;
    for (int i = 0; i < 3; ++i) {
        w.du[i] = p.du[i];
        w.dv[i] = p.dv[i];
    }
    w.width = W;
    w.height = H;
    w.rounding = p.rounding;
    w.brightness = p.brightness != 0;
    w.brightnessFactor = p.brightness;
    const GmcReference gmc(w);
    ReferencePlane out[3];
    // The whole picture is warped first. Not coded and plain warped macroblocks keep these
    // samples, and the loop below replaces or adjusts the others.
    gmc.warp(ref, out);

    const int mbw = W / 16;
    const int mbh = H / 16;
    std::vector<Vector> vectors(static_cast<size_t>(mbw * mbh));
    for (int my = 0; my < mbh; ++my) {
        for (int mx = 0; mx < mbw; ++mx) {
            // The reference writes straight into the vector field, so whatever is stored here is
            // seen by the macroblocks to the right and below.
            Vector& v = vectors[static_cast<size_t>(my * mbw + mx)];
            const SpriteMacroblock kind = p.layout(mx, my);
            // Intra macroblocks of the stream are expected as flat 128 in the three planes,
            // whatever the warp put there.
            if (kind == SpriteMacroblock::Intra) {
                for (int c = 0; c < 3; ++c) {
                    const int n = c ? 8 : 16;
                    for (int j = 0; j < n; ++j) {
                        for (int i = 0; i < n; ++i) {
                            out[c].samples[static_cast<size_t>((n * my + j) * out[c].width + n * mx + i)] = 128;
                        }
                    }
                }
                continue;  // a zero vector
            }
            if (kind == SpriteMacroblock::Predicted) {
                // The vector is the prediction itself, with no difference added.
                v = predictedVector(vectors, mbw, mx, my);
                for (int c = 0; c < 3; ++c) {
                    const int n = c ? 8 : 16;
                    const int vx = c ? chromaComponent(v.x) : v.x;
                    const int vy = c ? chromaComponent(v.y) : v.y;
                    for (int j = 0; j < n; ++j) {
                        for (int i = 0; i < n; ++i) {
                            const int x = n * mx + i;
                            const int y = n * my + j;
                            // Sample positions are doubled to half samples before the vector is
                            // added. The source is ref, so a brightness change does not reach
                            // these samples.
                            out[c].samples[static_cast<size_t>(y * out[c].width + x)] =
                                static_cast<uint8_t>(halfSample(ref[c], 2 * x + vx, 2 * y + vy, p.rounding));
                        }
                    }
                }
                continue;
            }
            // Not coded and warped macroblocks already have their samples, but their global vector
            // must be stored, since a predicted neighbour takes its median from it.
            gmc.vector(mx, my, false, VopFields().fcodeForward, &v.x, &v.y);
            if (kind == SpriteMacroblock::WarpedResidual) {
                // The residual touches the top left 8x8 luma block, which gets brighter, and the
                // block of the third plane, which is lowered by the same amount. Both saturate at
                // the byte range, and the second plane keeps its warped samples.
                const int add = residualValue();
                for (int j = 0; j < 8; ++j) {
                    for (int i = 0; i < 8; ++i) {
                        uint8_t& y = out[0].samples[static_cast<size_t>((16 * my + j) * W + 16 * mx + i)];
                        y = static_cast<uint8_t>(std::min(255, y + add));
                        uint8_t& cr = out[2].samples[static_cast<size_t>((8 * my + j) * (W / 2) + 8 * mx + i)];
                        cr = static_cast<uint8_t>(std::max(0, cr - add));
                    }
                }
            }
        }
    }
    return pictureOf(out);
}

class SPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = clipPath("mpeg4-176x144.avi");
        AviVideo video;
        // The conditions are tested from left to right, so frames[0] is read only from a clip that
        // was found, parsed and not empty.
        ASSERT_TRUE(!path.empty() && readAviVideo(path, &video) && !video.frames.empty());
        intraFrame_ = video.frames[0];
    }

    // Decodes the clip's I picture and then the S frames with every form of
    // the kernels; each S picture must equal its expected picture, computed
    // from the picture the decoder showed before it.
    void expectPictures(const std::vector<SpritePicture>& pictures, bool typeDisplay = false, int32_t level = 0)
    {
        SpriteStream stream(W, H);
        for (const KernelForm& form : kernelForms()) {
            ScopedInstance inst(HANDLE, W, H, 501, TAVLON_FORMAT_PLANAR_UV);
            // The kernel table is global and not part of the instance, so it has to be set for
            // each form before the first decode.
            funcs = form.table;
            if (typeDisplay) {
                tavlon(HANDLE, TAVLON_OPTION, reinterpret_cast<void*>(intptr_t{6}), reinterpret_cast<void*>(intptr_t{1}));
            }
            if (level) {
                tavlon(HANDLE, TAVLON_SET_POSTPROCESSING, &level, nullptr);
            }
            Picture shown(static_cast<size_t>(W) * H * 3 / 2);
            TavlonFrame f = frameOf(intraFrame_, shown.data(), 1);
            ASSERT_EQ(tavlon(HANDLE, TAVLON_DECODE, &f, nullptr), TAVLON_OK);
            Picture before = shown;
            for (size_t k = 0; k < pictures.size(); ++k) {
                const std::vector<uint8_t> bytes = stream.frame(pictures[k], static_cast<int>(k + 1));
                TavlonFrame s = frameOf(bytes, shown.data(), 1);
                ASSERT_EQ(tavlon(HANDLE, TAVLON_DECODE, &s, nullptr), TAVLON_OK) << form.name << " picture " << k;
                const Picture expected = expectedPicture(pictures[k], before);
                // With the type display on, the output differs from the reference on purpose, so
                // the comparison is left to the calling test.
                if (!typeDisplay) {
                    expectSame(shown, expected, form.name + " picture " + std::to_string(k));
                }
                // Results of the forms follow one another: with two pictures, indices 0 and 1
                // belong to the first form, 2 and 3 to the second.
                shownPictures_.push_back(shown);
                expectedPictures_.push_back(expected);
                // The next expectation builds on the expected picture and not on the shown one,
                // which may have been darkened for display. A decoder that darkened its reference
                // would therefore fail at the next picture.
                before = expected;
            }
            InstallCpuVariants(&inst.state()->simd_available, &inst.state()->has_3dnow);
        }
    }

    static void expectSame(const Picture& got, const Picture& want, const std::string& what)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] != want[i]) {
                const size_t luma = size_t{W} * H;
                const std::string where = i < luma ? "Y (" + std::to_string(i % W) + ", " + std::to_string(i / W) + ")"
                                                   : "chroma byte " + std::to_string(i - luma);
                // Just the first difference is reported, as a non-fatal failure, so the remaining
                // pictures are still decoded. Byte 180 is reported as Y (4, 1); chroma bytes count
                // through both chroma planes.
                ADD_FAILURE() << what << ": " << where << " is " << int{got[i]} << ", expected " << int{want[i]};
                return;
            }
        }
    }

    std::vector<uint8_t> intraFrame_;
    std::vector<Picture> shownPictures_;
    std::vector<Picture> expectedPictures_;
};

// A layout with every kind of S macroblock; (5, 3) predicts its vector from
// three warped neighbours.
SpriteMacroblock mixedLayout(int mx, int my)
{
    // The special positions must be tested before the rule at the end. The neighbours (4, 3), (5,
    // 2) and (6, 2) have sums of 7, 7 and 8, so they are not coded, yet they still carry global
    // vectors.
    if (mx == 5 && my == 3) {
        return SpriteMacroblock::Predicted;
    }
    if ((mx == 2 && my == 2) || (mx == 9 && my == 8)) {
        return SpriteMacroblock::Intra;
    }
    if ((mx == 7 && my == 5) || (mx == 3 && my == 6) || (mx == 0 && my == 0)) {
        return SpriteMacroblock::WarpedResidual;
    }
    // (0, 8) has no left neighbour, so its median takes a zero vector together with the two from
    // above.
    if ((mx == 6 && my == 4) || (mx == 0 && my == 8)) {
        return SpriteMacroblock::Predicted;  // beside an intra or at the picture's edge
    }
    return (mx + my) % 3 == 0 ? SpriteMacroblock::Warped : SpriteMacroblock::NotCoded;
}

SpritePicture picture(int points, int accuracy, std::vector<int> du, std::vector<int> dv, int rounding)
{
    SpritePicture p;
    p.points = points;
    p.accuracy = accuracy;
    // The loop is bounded by du, so dv must be at least as long. Points not given keep their
    // defaults.
    for (size_t i = 0; i < du.size() && i < 3; ++i) {
        p.du[i] = du[i];
        p.dv[i] = dv[i];
    }
    p.rounding = rounding;
    return p;
}

}  // namespace

TEST_F(SPictures, TranslationsMoveThePictureAtSixteenthSampleAccuracy)
{
    // One unit is 1 / (2 << accuracy) of a sample: 13 at accuracy 3 is 13/16, -60 at accuracy 0 is
    // -30. Each picture warps the one before it, so an error would carry on into the later ones.
    std::vector<SpritePicture> pictures = {
        picture(1, 3, {13}, {-6}, 0),          // 0.8125 and -0.375 samples
        picture(1, 1, {-5}, {7}, 1),           // -1.25 and 1.75 samples, chroma toward the odd neighbour
        picture(2, 2, {9, 0}, {-4, 0}, 0),     // two points, the second still: a translation
        picture(1, 0, {-60}, {44}, 1),         // 30 samples left and 22 down: the border repeats
    };
    pictures[2].layout = mixedLayout;
    expectPictures(pictures);
}

TEST_F(SPictures, AffineWarpsWithEveryMacroblockKind)
{
    std::vector<SpritePicture> pictures = {
        picture(3, 2, {0, 8, 0}, {0, 0, 8}, 1),       // zoom
        picture(2, 1, {4, 0}, {-6, 10}, 0),           // rotation
        picture(3, 3, {-7, 12, 5}, {3, -9, 14}, 1),   // shear and zoom
        picture(3, 0, {2, -3, 0}, {-1, 5, 0}, 0),     // third point still
    };
    // The warps alternate between rounding 1 and 0, and the shared layout puts intra, predicted
    // and residual macroblocks into each.
    for (SpritePicture& p : pictures) {
        p.layout = mixedLayout;
    }
    expectPictures(pictures);
}

TEST_F(SPictures, DataPartitionedPicturesDecodeAlike)
{
    std::vector<SpritePicture> pictures = {
        picture(3, 2, {0, 8, 0}, {0, 0, 8}, 1),
        picture(1, 2, {-3}, {5}, 0),
        picture(2, 3, {6, -4}, {2, 9}, 1),
    };
    // expectedPicture does not look at dataPartitioned, so the partitioned stream has to give the
    // same samples as a plain one would.
    for (SpritePicture& p : pictures) {
        p.layout = mixedLayout;
        p.dataPartitioned = true;
    }
    expectPictures(pictures);
}

TEST_F(SPictures, BrightnessChangeScalesEveryWarpedLuma)
{
    std::vector<SpritePicture> pictures = {
        picture(0, 0, {}, {}, 0),
        picture(1, 2, {5}, {-3}, 1),
        picture(3, 1, {1, 6, -2}, {-2, 3, 7}, 0),
    };
    // The factors are nonzero because zero means no brightness change. The first picture has no
    // warp points, so it shows the scaling without any motion.
    const int factors[] = {-10, 16, -3};
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i].brightness = factors[i];
        pictures[i].layout = mixedLayout;
    }
    expectPictures(pictures);
}

namespace {

int darkerBy(SpriteMacroblock kind)
{
    switch (kind) {
    case SpriteMacroblock::NotCoded:
        return 48;
    case SpriteMacroblock::Warped:
    case SpriteMacroblock::WarpedResidual:
        return 32;
    // Intra and predicted macroblocks are displayed as decoded.
    default:
        return 0;
    }
}

}  // namespace

TEST_F(SPictures, TypeDisplayDarkensWarpedMacroblocksButNotTheReference)
{
    std::vector<SpritePicture> pictures = {picture(3, 2, {0, 8, 0}, {0, 0, 8}, 1), picture(1, 2, {-3}, {5}, 0)};
    for (SpritePicture& p : pictures) {
        p.layout = mixedLayout;
    }
    expectPictures(pictures, true);
    // Not coded: 48 darker; warped with mcsel: 32 darker; others as decoded.
    // The second picture still equals its expectation from the first, so
    // the reference kept its samples.
    ASSERT_EQ(shownPictures_.size(), 2 * kernelForms().size());
    // A fatal failure inside expectPictures does not end this test, so the size check above must
    // come first; otherwise missing pictures would simply be skipped.
    for (size_t k = 0; k < shownPictures_.size(); ++k) {
        const Picture& got = shownPictures_[k];
        const Picture& want = expectedPictures_[k];
        for (int my = 0; my < H / 16; ++my) {
            for (int mx = 0; mx < W / 16; ++mx) {
                const int darker = darkerBy(mixedLayout(mx, my));
                // One sample per plane stands for the macroblock. For macroblock (0, 0) the
                // offsets are 5 * 176 + 7 = 887, 25344 + 3 * 88 + 2 = 25610, and 6336 more for the
                // third plane, which is not darkened.
                const size_t y = static_cast<size_t>((16 * my + 5) * W + 16 * mx + 7);
                const size_t u = size_t{W} * H + static_cast<size_t>((8 * my + 3) * (W / 2) + 8 * mx + 2);
                const size_t v = u + size_t{W} * H / 4;
                EXPECT_EQ(got[y], std::max(0, want[y] - darker)) << "picture " << k << " mb " << mx << "," << my;
                EXPECT_EQ(got[u], std::max(0, want[u] - darker)) << "picture " << k << " mb " << mx << "," << my;
                EXPECT_EQ(got[v], want[v]) << "picture " << k << " mb " << mx << "," << my;
            }
        }
    }
}

TEST_F(SPictures, TypeDisplayDarkensThroughThePostProcessingDisplays)
{
    // Deblocking and deringing filter the darker macroblocks on their way to
    // the output: inside each macroblock the darkening shows on average.
    for (int32_t level : {15, 60}) {
        // expectPictures appends to both lists, so the pictures of the previous level must go
        // first.
        shownPictures_.clear();
        expectedPictures_.clear();
        std::vector<SpritePicture> pictures = {picture(3, 2, {0, 8, 0}, {0, 0, 8}, 1)};
        pictures[0].layout = mixedLayout;
        expectPictures(pictures, true, level);
        for (size_t k = 0; k < shownPictures_.size(); ++k) {
            const Picture& got = shownPictures_[k];
            const Picture& want = expectedPictures_[k];
            for (int my = 0; my < H / 16; ++my) {
                for (int mx = 0; mx < W / 16; ++mx) {
                    const int darker = darkerBy(mixedLayout(mx, my));
                    int shown = 0;
                    int lowered = 0;
                    // The window of 10 x 10 samples keeps three samples away from the macroblock's
                    // edges, where deblocking mixes in neighbours with another darkening.
                    for (int j = 3; j < 13; ++j) {
                        for (int i = 3; i < 13; ++i) {
                            const size_t at = static_cast<size_t>((16 * my + j) * W + 16 * mx + i);
                            shown += want[at] - got[at];
                            // A dark sample cannot drop below zero: one of 20 counts as lowered by
                            // 20, not by 48.
                            lowered += std::min<int>(want[at], darker);
                        }
                    }
                    // Dividing by the 100 samples gives the mean drop. Signed differences let
                    // small filter changes cancel out, and 6 luma steps are allowed for the rest.
                    EXPECT_NEAR(shown / 100.0, lowered / 100.0, 6.0)
                        << "level " << level << " mb " << mx << "," << my;
                }
            }
        }
    }
}
