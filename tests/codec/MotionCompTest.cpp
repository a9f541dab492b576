// Motion-compensated reconstruction against a per-sample model of its rules:
// position clamps, kernel choice, rounding control, chroma vectors, four
// vectors, quarter-sample luma, OBMC, the not-coded copy and the grey
// predictions of the motion-compensation switch.
//
// The reference and target planes are allocated here with exactly their
// bordered size, so the sanitizer build catches any read or write beyond a
// plane; every test compares the whole target plane, so a write outside the
// predicted block shows as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "KernelForms.h"
#include "codec/cpu_dispatch.h"
#include "codec/motion_comp.h"
#include "codec/qpel.h"

using namespace codec_test;

namespace {

// Reconstructs macroblocks with the decoder and compares the result with expected planes. The
// fixture owns a decoder instance, points its reference and target at planes of its own and keeps
// expected_, which starts as a copy of the target; a test stores vectors, runs a reconstruction,
// applies the same change to expected_ and compares. Neither side is reset between steps, so a
// wrong sample stays until it is overwritten. The rounding and the chroma rule are set through
// their choose calls before reconstruction. The tests after the fixture check single rules, such
// as chroma vectors and overlap weights.
struct Plane {
    int pitch = 0;
    int rows = 0;
    int border = 0;
    std::vector<uint8_t> bytes;

    Plane() = default;
    Plane(int pitch_, int rows_, int border_) : pitch(pitch_), rows(rows_), border(border_), bytes(size_t(pitch_) * rows_) {}
    // Address of sample (0, 0). It points into bytes, so assigning or resizing the plane
    // invalidates it.
    uint8_t* interior() { return bytes.data() + border * pitch + border; }
    // Coordinates count from the picture, so the border has negative ones: at(-16, -16) is byte 0
    // of a luma plane. The vector's at() throws beyond the buffer, but a column past the end of a
    // row lands in the next row unnoticed.
    uint8_t& at(int x, int y) { return bytes.at(size_t(y + border) * pitch + size_t(x + border)); }
    int at(int x, int y) const { return bytes.at(size_t(y + border) * pitch + size_t(x + border)); }
};

// Takes 64-bit input, because twice a position plus a vector near INT_MIN or INT_MAX may not fit
// in an int.
int clampTo(int64_t v, int64_t lo, int64_t hi)
{
    return static_cast<int>(std::min(std::max(v, lo), hi));
}

// The half-sample prediction rule at sample (i, j) of a block whose clamped
// position in half samples is (px, py).
int halfSampleValue(const Plane& p, int px, int py, int i, int j, int rc)
{
    // The shift rounds down for negative positions too: px -3 is sample -2 plus one half, which
    // matches px & 1 being 1.
    const int x = (px >> 1) + i;
    const int y = (py >> 1) + j;
    const int a = p.at(x, y);
    switch ((py & 1) * 2 + (px & 1)) {
    case 0:
        return a;
    case 1:
        // rc 1 cancels the rounding term: samples 1 and 2 give 2 with rc 0 and 1 with rc 1.
        return (a + p.at(x + 1, y) + 1 - rc) >> 1;
    case 2:
        return (a + p.at(x, y + 1) + 1 - rc) >> 1;
    default:
        return (a + p.at(x + 1, y) + p.at(x, y + 1) + p.at(x + 1, y + 1) + 2 - rc) >> 2;
    }
}

// Clamped half-sample positions: luma -30 .. 2w - 2, chroma -14 .. w - 2
// (w in luma samples).
int lumaPosition(int pos, int v, int limit)
{
    // At width 48 the upper limit of 94 is sample 47, so a 16-sample block ends at column 62,
    // inside the 16-sample border.
    return clampTo(2 * int64_t{pos} + v, -30, 2 * int64_t{limit} - 2);
}
int chromaPosition(int pos, int v, int lumaLimit)
{
    return clampTo(2 * int64_t{pos} + v, -14, int64_t{lumaLimit} - 2);
}

// px and py must be clamped already, as the reference is read wherever they point; x and y only
// place the block in the output.
void modelBlock(const Plane& ref, Plane& out, int x, int y, int n, int px, int py, int rc)
{
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            out.at(x + i, y + j) = static_cast<uint8_t>(halfSampleValue(ref, px, py, i, j, rc));
        }
    }
}

void fillBlock(Plane& out, int x, int y, int n, uint8_t v)
{
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            out.at(x + i, y + j) = v;
        }
    }
}

// The chroma component of one luma vector component.
int halve(int v)
{
    // Halves the vector and turns a remaining quarter into a half: 4 gives 2, 5 gives 2 | 1 = 3,
    // -6 gives -3. The shift floors, so -5 first gives -3, which is odd already.
    int u = v >> 1;
    if (v & 3) {
        u |= 1;
    }
    return u;
}

// In half samples, or in quarter samples where a test sets quarter_sample.
struct Vec {
    int x;
    int y;
};

struct Geometry {
    const char* name;
    int width;
    int height;
    int version;   // 1..499 exact reference area, 500 macroblock-aligned
};

void PrintTo(const Geometry& g, std::ostream* os)
{
    *os << g.name;
}

class MotionComp : public ::testing::TestWithParam<Geometry> {
protected:
    void SetUp() override
    {
        const Geometry g = GetParam();
        instance_ = std::make_unique<ScopedInstance>(0x6d63, g.width, g.height, g.version);
        inst_ = instance_->get();
        ASSERT_NE(inst_, nullptr);
        st_ = inst_->state;
        // Overlapped prediction is off by default; the tests for it clear the flag.
        st_->obmc_disable = 1;
        std::mt19937 rng(11);
        for (int p = 0; p < 3; ++p) {
            const bool chroma = p > 0;
            const int pitch = chroma ? st_->chroma_stride : st_->luma_stride;
            const int rows = chroma ? st_->chroma_rows : st_->luma_rows;
            ref_[p] = Plane(pitch, rows, chroma ? 8 : 16);
            cur_[p] = Plane(pitch, rows, chroma ? 8 : 16);
            for (uint8_t& b : ref_[p].bytes) {
                b = static_cast<uint8_t>(rng());
            }
            for (size_t i = 0; i < cur_[p].bytes.size(); ++i) {
                cur_[p].bytes[i] = static_cast<uint8_t>(i * 7 % 251);
            }
        }
        // Slot 1 is read as the reference, slot 2 is written as the target. The decoder now works
        // on these vectors, so they must not be resized or reassigned after this point.
        inst_->interior[1] = {ref_[0].interior(), ref_[1].interior(), ref_[2].interior()};
        inst_->interior[2] = {cur_[0].interior(), cur_[1].interior(), cur_[2].interior()};
        for (int p = 0; p < 3; ++p) {
            expected_[p] = cur_[p];
        }
    }

    // Both steps belong together: the flag alone would leave the copy kernels chosen for the
    // previous rounding.
    void setRounding(int rc)
    {
        st_->vop_rounding_type = rc;
        choose_halfpel_copies(st_, rc);
    }

    // The four block vectors of a macroblock lie in parallel arrays at one index, so a macroblock
    // with a single vector is given the same one four times.
    void setVectors(int mx, int my, const Vec (&v)[4])
    {
        const int i = mode_index(st_, mx, my);
        for (int k = 0; k < 4; ++k) {
            st_->mv_x[k][i] = v[k].x;
            st_->mv_y[k][i] = v[k].y;
        }
    }

    // The expected chroma of macroblock (mx, my) with chroma vector (cx, cy).
    void expectChroma(int mx, int my, int cx, int cy, int rc)
    {
        for (int p = 1; p < 3; ++p) {
            modelBlock(ref_[p], expected_[p], 8 * mx, 8 * my, 8, chromaPosition(8 * mx, cx, st_->ref_width),
                       chromaPosition(8 * my, cy, st_->ref_height), rc);
        }
    }

    // Stops at the first difference, so one fault gives one message rather than thousands. Columns
    // and rows are relative to the picture; negative ones lie in the border.
    void expectPlanesMatch(const std::string& what)
    {
        static const char* names[3] = {"Y", "U", "V"};
        for (int p = 0; p < 3; ++p) {
            const Plane& got = cur_[p];
            const Plane& want = expected_[p];
            for (size_t i = 0; i < got.bytes.size(); ++i) {
                if (got.bytes[i] != want.bytes[i]) {
                    ADD_FAILURE() << what << ": plane " << names[p] << " differs at column "
                                  << int(i % got.pitch) - got.border << ", row " << int(i / got.pitch) - got.border
                                  << ": " << int(got.bytes[i]) << " instead of " << int(want.bytes[i]);
                    return;
                }
            }
        }
    }

    // Owns the decoder; inst_ and st_ are borrowed from it and are valid only while it lives.
    std::unique_ptr<ScopedInstance> instance_;
    decoder_instance* inst_ = nullptr;
    mp4_state* st_ = nullptr;
    Plane ref_[3];
    Plane cur_[3];
    Plane expected_[3];
};

// Vectors of every fractional position, moderate and far beyond the border.
const Vec vectorCases[] = {
    {0, 0},   {1, 0},     {0, 1},       {1, 1},       {-3, 5},        {7, -9},         {-100, 0},
    {0, -100}, {33, 17},  {1000, 1000}, {-1000, -999}, {1023, -1024}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX},
};

TEST_P(MotionComp, OneVectorFollowsTheHalfSampleRules)
{
    for (int rc = 0; rc < 2; ++rc) {
        setRounding(rc);
        for (const Vec& v : vectorCases) {
            for (int my = 0; my < st_->mb_height; ++my) {
                for (int mx = 0; mx < st_->mb_width; ++mx) {
                    setVectors(mx, my, {v, v, v, v});
                    recon_mblock_inter(inst_, mx, my, 0);
                    modelBlock(ref_[0], expected_[0], 16 * mx, 16 * my, 16,
                               lumaPosition(16 * mx, v.x, st_->ref_width), lumaPosition(16 * my, v.y, st_->ref_height),
                               rc);
                    expectChroma(mx, my, halve(v.x), halve(v.y), rc);
                    expectPlanesMatch("vector (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ") rc " +
                                      std::to_string(rc));
                }
            }
        }
    }
}

TEST_P(MotionComp, FourVectorsPredictEachBlockAndRoundTheirSumForChroma)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> any(-70, 70);
    for (int round = 0; round < 40; ++round) {
        const int rc = round & 1;
        setRounding(rc);
        Vec v[4];
        for (Vec& b : v) {
            b = {any(rng), any(rng)};
        }
        // Two INT_MIN in x bring the sum to about -2^32, which the 64-bit sums have to hold; each
        // block still clamps its own vector.
        if (round == 0) {
            v[0] = {INT_MIN, INT_MAX};
            v[3] = {INT_MIN, INT_MIN};
        }
        // Walks the macroblocks row by row and starts over after the last: with 3 x 2 of them
        // round 4 is (1, 1) and round 6 is (0, 0) again.
        const int mx = round % st_->mb_width;
        const int my = (round / st_->mb_width) % st_->mb_height;
        setVectors(mx, my, v);
        recon_mblock_inter(inst_, mx, my, MB_TYPE_INTER4V);
        int64_t sx = 0;
        int64_t sy = 0;
        for (int k = 0; k < 4; ++k) {
            // Bit 0 of k selects the column and bit 1 the row, so block 3 is 8 samples right and 8
            // down.
            const int bx = 16 * mx + 8 * (k & 1);
            const int by = 16 * my + 8 * (k >> 1);
            modelBlock(ref_[0], expected_[0], bx, by, 8, lumaPosition(bx, v[k].x, st_->ref_width),
                       lumaPosition(by, v[k].y, st_->ref_height), rc);
            sx += v[k].x;
            sy += v[k].y;
        }
        // Uses the decoder's own sum rule, which ChromaVectorOfFourLumaVectors checks against
        // fixed numbers.
        expectChroma(mx, my, chroma_vector_four(sx, inst_->tables->roundtab),
                     chroma_vector_four(sy, inst_->tables->roundtab), rc);
        expectPlanesMatch("round " + std::to_string(round));
    }
}

// Quarter-sample luma, and chroma by the rule of the stream: the luma
// vectors halved toward zero first, or (a stream with the decoder's own
// marker) the half-sample rules on the quarter-sample vectors, halved again.
TEST_P(MotionComp, QuarterSampleLumaAndChromaByTheStreamsRule)
{
    st_->quarter_sample = 1;
    uint8_t f[24 * 24], h[24 * 24], vv[24 * 24], c[24 * 24];
    const qpel_planes work{f, h, vv, c};
    for (int own = 0; own < 2; ++own) {
        st_->own_marker = own;
        // Must follow each change of own_marker, as it picks the rule from the state.
        choose_chroma_rule(st_);
        // Seeded anew for both values of own, so both rules meet the same vectors.
        std::mt19937 rng(9);
        std::uniform_int_distribution<int> any(-90, 90);
        for (int round = 0; round < 32; ++round) {
            const int rc = round & 1;
            // Bits 0 and 1 of round give the rounding and the vector count, so four rounds in a
            // row cover the four combinations.
            const bool four = (round & 2) != 0;
            setRounding(rc);
            Vec v[4];
            for (Vec& b : v) {
                b = {any(rng), any(rng)};
            }
            if (!four) {
                v[1] = v[2] = v[3] = v[0];
            }
            // Comes after the copying above: in rounds 0 and 1 only v[0] becomes extreme, and the
            // one-vector path of the model reads just that one.
            if (round < 4) {
                v[0] = {INT_MAX, INT_MIN};
            }
            const int mx = round % st_->mb_width;
            const int my = (round / st_->mb_width) % st_->mb_height;
            setVectors(mx, my, v);
            recon_mblock_inter(inst_, mx, my, four ? MB_TYPE_INTER4V : 0);
            int cx;
            int cy;
            if (four) {
                int64_t sx = 0;
                int64_t sy = 0;
                for (int k = 0; k < 4; ++k) {
                    const int bx = 16 * mx + 8 * (k & 1);
                    const int by = 16 * my + 8 * (k >> 1);
                    // The expected luma comes from the decoder's predictor with portable filters,
                    // written straight into the expected plane. The comparison therefore covers
                    // the block positions, the vectors and the filter forms in use, not the
                    // arithmetic of the portable filters.
                    qpel_predict_block(work, ref_[0].interior(), ref_[0].pitch, &expected_[0].at(bx, by),
                                       ref_[0].pitch, bx, by, v[k].x, v[k].y, 8, rc, st_->ref_width,
                                       st_->ref_height, qpel_filtering_8tap_hor_generic,
                                       qpel_filtering_8tap_ver_generic);
                    // Division truncates toward zero where a shift would floor: -3 / 2 is -1,
                    // while -3 >> 1 is -2.
                    sx += own ? int64_t{v[k].x} : v[k].x / 2;
                    sy += own ? int64_t{v[k].y} : v[k].y / 2;
                }
                cx = chroma_vector_four(sx, inst_->tables->roundtab);
                cy = chroma_vector_four(sy, inst_->tables->roundtab);
                if (own) {
                    cx = halve(cx);
                    cy = halve(cy);
                }
            } else {
                qpel_predict_block(work, ref_[0].interior(), ref_[0].pitch, &expected_[0].at(16 * mx, 16 * my),
                                   ref_[0].pitch, 16 * mx, 16 * my, v[0].x, v[0].y, 16, rc, st_->ref_width,
                                   st_->ref_height, qpel_filtering_8tap_hor_generic, qpel_filtering_8tap_ver_generic);
                // For 17 the own rule gives 9 and then 5, the other one 17 / 2 = 8 and then 4.
                cx = own ? halve(halve(v[0].x)) : halve(v[0].x / 2);
                cy = own ? halve(halve(v[0].y)) : halve(v[0].y / 2);
            }
            expectChroma(mx, my, cx, cy, rc);
            expectPlanesMatch((own ? "own marker, round " : "round ") + std::to_string(round));
        }
    }
}

TEST_P(MotionComp, SwitchedOffMotionCompensationPredictsGrey)
{
    st_->mc_on = 0;
    const Vec v[4] = {{3, 5}, {-7, 1}, {0, 0}, {9, 9}};
    struct Mode {
        int quarter;
        int type;
        bool notCoded;
    } modes[] = {{0, 0, false}, {0, MB_TYPE_INTER4V, false}, {1, 0, false}, {1, MB_TYPE_INTER4V, false}, {0, 0, true}};
    // Counts the modes and places each on its own macroblock; a grey block left by an earlier mode
    // would hide a missing write.
    int mx = 0;
    for (const Mode& m : modes) {
        st_->quarter_sample = m.quarter;
        const int x = mx % st_->mb_width;
        const int y = (mx / st_->mb_width) % st_->mb_height;
        ++mx;
        setVectors(x, y, v);
        if (m.notCoded) {
            recon_mblock_not_coded(inst_, x, y);
        } else {
            recon_mblock_inter(inst_, x, y, m.type);
        }
        fillBlock(expected_[0], 16 * x, 16 * y, 16, 128);
        fillBlock(expected_[1], 8 * x, 8 * y, 8, 128);
        fillBlock(expected_[2], 8 * x, 8 * y, 8, 128);
        expectPlanesMatch("mode " + std::to_string(mx));
    }
}

TEST_P(MotionComp, NotCodedMacroblockCopiesTheReference)
{
    for (int my = 0; my < st_->mb_height; ++my) {
        for (int mx = 0; mx < st_->mb_width; ++mx) {
            // Vectors of a not-coded macroblock play no part.
            setVectors(mx, my, {{40, 40}, {40, 40}, {40, 40}, {40, 40}});
            recon_mblock_not_coded(inst_, mx, my);
            // 32 * mx is the macroblock's own position in half samples. Being even, it selects the
            // plain copy, so rc has no effect.
            modelBlock(ref_[0], expected_[0], 16 * mx, 16 * my, 16, 32 * mx, 32 * my, 0);
            // No clamp applies to the copy: at width 17 the chroma clamp for vectors would stop at
            // 15, while macroblock 1 is copied from 16.
            modelBlock(ref_[1], expected_[1], 8 * mx, 8 * my, 8, 16 * mx, 16 * my, 0);
            modelBlock(ref_[2], expected_[2], 8 * mx, 8 * my, 8, 16 * mx, 16 * my, 0);
        }
    }
    expectPlanesMatch("not coded");
}

TEST_P(MotionComp, PositionsOutsideThePictureWriteNothing)
{
    const Vec v[4] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    setVectors(0, 0, v);
    // One step outside on each side, then values whose product with 16 overflows an int, so the
    // range check has to precede the arithmetic.
    for (Vec mb : {Vec{-1, 0}, Vec{0, -1}, Vec{st_->mb_width, 0}, Vec{0, st_->mb_height}, Vec{INT_MAX, INT_MIN}}) {
        recon_mblock_inter(inst_, mb.x, mb.y, 0);
        recon_mblock_inter(inst_, mb.x, mb.y, MB_TYPE_INTER4V);
        recon_mblock_not_coded(inst_, mb.x, mb.y);
    }
    // Sample positions: a block that reaches past the coded picture, or lies before it.
    const Vec blocks[] = {{-8, 0}, {0, -2}, {16 * st_->mb_width - 7, 0}, {0, 16 * st_->mb_height - 7},
                          {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
    // With a coded width of 48 the third entry starts at 41, and its 8-sample block ends at 48,
    // one sample past the last column.
    for (const Vec& b : blocks) {
        recon_block_halfpel(st_, ref_[0].interior(), cur_[0].interior(), ref_[0].pitch, b.x, b.y, 0, 0, 0);
        recon_mblock_halfpel(st_, ref_[0].interior(), cur_[0].interior(), ref_[0].pitch, b.x, b.y, 0, 0);
        recon_block_halfpel(st_, ref_[1].interior(), cur_[1].interior(), ref_[1].pitch, b.x / 2, b.y / 2, 0, 0, 1);
    }
    expectPlanesMatch("outside");
}

// Vectors of OBMC by macroblock and block, as the model sees them: zero above
// and to the left of the picture, the block's own one right and below.
Vec obmcVector(const std::vector<std::vector<Vec>>& vectors, int mbw, int mx, int my, int k)
{
    // Tested before the index is formed; mx -1 would otherwise name the last macroblock of the row
    // above.
    if (mx < 0 || my < 0) {
        return {0, 0};
    }
    return vectors[size_t(my * mbw + mx)][size_t(k)];
}

TEST_P(MotionComp, OverlappedPredictionWeighsTheNeighbourVectors)
{
    st_->obmc_disable = 0;
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> any(-40, 40);
    const int mbw = st_->mb_width;
    for (int rc = 0; rc < 2; ++rc) {
        setRounding(rc);
        std::vector<std::vector<Vec>> vectors(size_t(mbw * st_->mb_height), std::vector<Vec>(4));
        for (int my = 0; my < st_->mb_height; ++my) {
            for (int mx = 0; mx < mbw; ++mx) {
                auto& v = vectors[size_t(my * mbw + mx)];
                for (Vec& b : v) {
                    b = {any(rng), any(rng)};
                }
                // The extreme vector serves as block 2's own one, as the lower one of block 0, the
                // left one of block 3 and the upper one of block 0 in the macroblock below.
                if (mx == 1 && my == 0) {
                    v[2] = {INT_MIN, INT_MAX};
                }
                setVectors(mx, my, {v[0], v[1], v[2], v[3]});
            }
        }
        // A second pass, because the prediction of a macroblock reads vectors of its neighbours,
        // which must be stored first.
        for (int my = 0; my < st_->mb_height; ++my) {
            for (int mx = 0; mx < mbw; ++mx) {
                recon_mblock_inter(inst_, mx, my, MB_TYPE_INTER4V);
                for (int k = 0; k < 4; ++k) {
                    const Vec own = obmcVector(vectors, mbw, mx, my, k);
                    // own, above, below, left, right
                    Vec five[5] = {own, own, own, own, own};
                    // Neighbours inside the macroblock count in every direction, outside ones only
                    // above and to the left. Whatever a case does not set keeps the block's own
                    // vector, such as right and below for block 3.
                    switch (k) {
                    case 0:
                        five[1] = obmcVector(vectors, mbw, mx, my - 1, 2);
                        five[2] = obmcVector(vectors, mbw, mx, my, 2);
                        five[3] = obmcVector(vectors, mbw, mx - 1, my, 1);
                        five[4] = obmcVector(vectors, mbw, mx, my, 1);
                        break;
                    case 1:
                        five[1] = obmcVector(vectors, mbw, mx, my - 1, 3);
                        five[2] = obmcVector(vectors, mbw, mx, my, 3);
                        five[3] = obmcVector(vectors, mbw, mx, my, 0);
                        break;
                    case 2:
                        five[1] = obmcVector(vectors, mbw, mx, my, 0);
                        five[3] = obmcVector(vectors, mbw, mx - 1, my, 3);
                        five[4] = obmcVector(vectors, mbw, mx, my, 3);
                        break;
                    default:
                        five[1] = obmcVector(vectors, mbw, mx, my, 1);
                        five[3] = obmcVector(vectors, mbw, mx, my, 2);
                        break;
                    }
                    const int bx = 16 * mx + 8 * (k & 1);
                    const int by = 16 * my + 8 * (k >> 1);
                    for (int j = 0; j < 8; ++j) {
                        for (int i = 0; i < 8; ++i) {
                            // The 4 rounds the division by 8. The five weights of a sample add up
                            // to 8, so the result stays within a byte: (8 * 255 + 4) >> 3 = 255.
                            int sum = 4;
                            for (int m = 0; m < 5; ++m) {
                                // OBMC bounds its vectors by the picture size.
                                const int px = lumaPosition(bx, five[m].x, st_->width);
                                const int py = lumaPosition(by, five[m].y, st_->height);
                                // Each neighbour vector is applied at this block's position, not
                                // at the neighbour's.
                                sum += halfSampleValue(ref_[0], px, py, i, j, rc) * H_matrix[m][8 * j + i];
                            }
                            expected_[0].at(bx + i, by + j) = static_cast<uint8_t>(sum >> 3);
                        }
                    }
                }
                int64_t sx = 0;
                int64_t sy = 0;
                // Chroma is not overlapped: it uses the sum of the macroblock's own four vectors.
                for (const Vec& b : vectors[size_t(my * mbw + mx)]) {
                    sx += b.x;
                    sy += b.y;
                }
                expectChroma(mx, my, chroma_vector_four(sx, inst_->tables->roundtab),
                             chroma_vector_four(sy, inst_->tables->roundtab), rc);
            }
        }
        expectPlanesMatch("OBMC rc " + std::to_string(rc));
    }
}

TEST_P(MotionComp, OverlappedLumaIgnoresTheSwitchButChromaTurnsGrey)
{
    st_->obmc_disable = 0;
    st_->mc_on = 0;
    setRounding(0);
    setVectors(0, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    recon_mblock_inter(inst_, 0, 0, 0);
    // With zero vectors throughout, the five predictions are equal, and blending them returns the
    // plain copy.
    modelBlock(ref_[0], expected_[0], 0, 0, 16, 0, 0, 0);
    fillBlock(expected_[1], 0, 0, 8, 128);
    fillBlock(expected_[2], 0, 0, 8, 128);
    expectPlanesMatch("OBMC without motion compensation");
}

// 48 x 32 fills its 3 x 2 macroblocks; 40 x 24 and 17 x 33 leave the last column and row partly
// filled, which separates a limit by picture size from a limit by macroblocks.
const Geometry geometries[] = {
    {"Aligned48x32", 48, 32, 500},
    {"Exact40x24", 40, 24, 1},
    {"Exact17x33", 17, 33, 412},
};

INSTANTIATE_TEST_SUITE_P(Sizes, MotionComp, ::testing::ValuesIn(geometries),
                         [](const ::testing::TestParamInfo<Geometry>& info) { return std::string(info.param.name); });

TEST(MotionCompRules, ChromaVectorOfOneLumaVector)
{
    const struct {
        int luma;
        int chroma;
    } cases[] = {{5, 3}, {-5, -3}, {4, 2}, {1, 1}, {2, 1}, {3, 1}, {0, 0}, {-1, -1}, {-2, -1}, {-4, -2}, {-6, -3}};
    for (const auto& c : cases) {
        EXPECT_EQ(chroma_vector_one(c.luma), c.chroma) << c.luma;
        EXPECT_EQ(chroma_vector_of_one(c.luma, CHROMA_OF_HALF_SAMPLES), c.chroma) << c.luma;
    }
}

TEST(MotionCompRules, ChromaVectorsOfQuarterSampleVectors)
{
    // Halved toward zero first, the luma component then takes the
    // half-sample rule: +-1 quarter sample keeps the chroma in place, 2..7
    // give half a chroma sample, 9 gives 2. With the decoder's own marker
    // the half-sample rule takes the quarter-sample component and its
    // result is halved by the same rule again: 1 gives 1, 5 gives 3 then 1,
    // 9 gives 5 then 3.
    const struct {
        int luma;
        int halvedFirst;
        int halvedAfter;
    } one[] = {{0, 0, 0},    {1, 0, 1},    {-1, 0, -1},   {2, 1, 1},   {-2, -1, -1},  {3, 1, 1},
               {-3, -1, -1}, {5, 1, 1},    {7, 1, 1},     {8, 2, 2},   {9, 2, 3},     {-9, -2, -3},
               {10, 3, 3},   {-10, -3, -3}, {17, 4, 5},   {-17, -4, -5}, {INT_MIN, -(1 << 29), -(1 << 29)}};
    for (const auto& c : one) {
        EXPECT_EQ(chroma_vector_of_one(c.luma, CHROMA_OF_HALVED_QUARTERS), c.halvedFirst) << c.luma;
        EXPECT_EQ(chroma_vector_of_one(c.luma, CHROMA_HALVED_AFTER), c.halvedAfter) << c.luma;
    }
    // Four block vectors: each halved on its own, then summed into the
    // sixteenth-sample rule (halving the sum instead gives 1 for 3, 3, 1, 1);
    // or summed as they are, and the sixteenth-sample result halved.
    ScopedInstance inst(0x6d65, 32, 32);
    const int32_t* roundtab = inst.get()->tables->roundtab;
    const struct {
        int blocks[4];
        int halvedFirst;
        int halvedAfter;
    } four[] = {{{1, 1, 1, 1}, 0, 1},   {{-1, -1, -1, -1}, 0, -1}, {{3, 3, 1, 1}, 0, 1},
                {{-3, -3, -1, -1}, 0, -1}, {{3, 3, 3, 3}, 1, 1}, {{8, 8, 8, 8}, 2, 2},
                {{9, 9, 9, 9}, 2, 3},   {{-9, 9, -9, 9}, 0, 0},     {{32, 33, 1, -1}, 4, 4},
                {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, -(1 << 29), -(1 << 29)}};
    for (const auto& c : four) {
        int64_t first = 0;
        int64_t after = 0;
        for (int v : c.blocks) {
            // The term is where the rules part: 8 gives 4 or 8, so four of them sum to 16 or 32.
            // Those give 2, or 4 halved to 2.
            first += chroma_luma_term(v, CHROMA_OF_HALVED_QUARTERS);
            after += chroma_luma_term(v, CHROMA_HALVED_AFTER);
        }
        const std::string blocks = std::to_string(c.blocks[0]) + " " + std::to_string(c.blocks[1]) + " " +
                                   std::to_string(c.blocks[2]) + " " + std::to_string(c.blocks[3]);
        EXPECT_EQ(chroma_vector_of_sum(first, roundtab, CHROMA_OF_HALVED_QUARTERS), c.halvedFirst) << blocks;
        EXPECT_EQ(chroma_vector_of_sum(after, roundtab, CHROMA_HALVED_AFTER), c.halvedAfter) << blocks;
    }
}

TEST(MotionCompRules, ChromaVectorOfFourLumaVectors)
{
    ScopedInstance inst(0x6d64, 32, 32);
    const int32_t* roundtab = inst.get()->tables->roundtab;
    const struct {
        int64_t sum;
        int chroma;
    } cases[] = {{1 + 1 + 1 + 0, 1}, {16, 2}, {-18, -2}, {0, 0}, {2, 0}, {-3, -1}, {14, 2}, {30, 4}, {-31, -4}};
    // A sum of 16 makes one chroma sample, which is 2 half samples. The remainder goes through
    // roundtab: 2 falls to 0, 3 gives 1 and 14 rises to 2. Negative sums mirror this.
    for (const auto& c : cases) {
        EXPECT_EQ(chroma_vector_four(c.sum, roundtab), c.chroma) << c.sum;
    }
    // -2^33 / 16 * 2 = -2^30: the sum needs 64 bits, the result fits an int.
    EXPECT_EQ(chroma_vector_four(4 * int64_t{INT_MIN}, roundtab), -(1 << 30));
}

TEST(MotionCompRules, OverlapWeights)
{
    auto weight = [](int m, int row, int col) { return H_matrix[m][8 * row + col]; };
    const int aboveRow1[8] = {1, 1, 2, 2, 2, 2, 1, 1};
    const int leftEdgeRows[8] = {2, 1, 1, 1, 0, 0, 0, 0};
    const int leftInnerRows[8] = {2, 2, 1, 1, 0, 0, 0, 0};
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const bool corner = (row == 0 || row == 7) && (col == 0 || col == 7);
            const bool centre = row >= 2 && row <= 5 && col >= 2 && col <= 5;
            // The own weight is lowest in the corners, where two neighbours add 2 each: 4 + 2 + 2
            // = 8.
            EXPECT_EQ(weight(0, row, col), corner ? 4 : centre ? 6 : 5);
            const int above = row == 0 ? 2 : row == 1 ? aboveRow1[col] : row <= 3 ? 1 : 0;
            EXPECT_EQ(weight(1, row, col), above);
            EXPECT_EQ(weight(2, 7 - row, col), above);
            const int left = (row == 0 || row == 7) ? leftEdgeRows[col] : leftInnerRows[col];
            EXPECT_EQ(weight(3, row, col), left);
            EXPECT_EQ(weight(4, row, 7 - col), left);
            int sum = 0;
            for (int m = 0; m < 5; ++m) {
                sum += weight(m, row, col);
            }
            // The blend shifts by 3, so another sum would change the brightness of a flat area.
            EXPECT_EQ(sum, 8);
        }
    }
}

TEST(MotionCompRules, FarLeftVectorReadsTheBorderFifteenSamplesOut)
{
    ScopedInstance inst(0x6d65, 32, 32);
    decoder_instance* d = inst.get();
    mp4_state* st = d->state;
    st->obmc_disable = 1;
    const int pitch = st->luma_stride;
    // Every border column holds its own value, the picture 200.
    uint8_t* ref = d->interior[1].y;
    for (int y = -16; y < 48; ++y) {
        for (int x = -16; x < 48; ++x) {
            // Column -16 holds 84 and column -1 holds 99, so an output sample tells which column
            // it came from.
            ref[x + y * pitch] = static_cast<uint8_t>(x < 0 ? 100 + x : 200);
        }
    }
    const int i = mode_index(st, 0, 0);
    for (int k = 0; k < 4; ++k) {
        // -100 half samples is clamped to -30, so the block starts at column -15.
        st->mv_x[k][i] = -100;
        st->mv_y[k][i] = 0;
    }
    recon_mblock_inter(d, 0, 0, 0);
    const uint8_t* out = d->interior[2].y;
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(out[x], x < 15 ? 100 - 15 + x : 200) << x;
    }
}

// The buffer prediction: clamp by the given size, kernel by N, rc and the
// fractional position, reads and writes exactly inside the given buffers.
void expectBufferPredictionsFollowTheRules(const std::string& form)
{
    struct Case {
        int n;
        int chroma;
        int width;   // luma width and height; chroma passes half of them
        int height;
    } cases[] = {{8, 0, 40, 24}, {16, 0, 40, 24}, {8, 1, 20, 12}, {8, 0, 7, 5}, {16, 0, 17, 9}, {8, 1, 3, 2}};
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> any(-80, 80);
    for (const Case& c : cases) {
        const int border = c.chroma ? 8 : 16;
        // The plane covers whole macroblocks although the clamp uses the given size: luma width 7
        // gets 16 columns, chroma width 3 gets 8.
        const int picW = c.chroma ? (c.width + 7) / 8 * 8 : (c.width + 15) / 16 * 16;
        const int picH = c.chroma ? (c.height + 7) / 8 * 8 : (c.height + 15) / 16 * 16;
        Plane src(picW + 2 * border, picH + 2 * border, border);
        for (uint8_t& b : src.bytes) {
            b = static_cast<uint8_t>(rng());
        }
        for (int round = 0; round < 60; ++round) {
            const int rc = round & 1;
            // Keeps the block inside the plane's picture area, at most at picW - n: for picW 16
            // and n 8, x runs 0, 8, 0.
            const int x = (round % 3) * 8 % std::max(8, picW - c.n + 8);
            const int y = 0;
            int vx = any(rng);
            int vy = any(rng);
            if (round < 4) {
                vx = round & 2 ? INT_MIN : INT_MAX;
                vy = round & 2 ? INT_MAX : INT_MIN;
            }
            const int dstPitch = c.n + 3;
            std::vector<uint8_t> dst(size_t((c.n - 1) * dstPitch + c.n));
            predict_block_halfpel(src.interior(), dst.data(), src.pitch, dstPitch, c.n, x, y, vx, vy, rc, c.width,
                                  c.height, c.chroma);
            const int lo = c.chroma ? -14 : -30;
            // The width is already in the plane's own samples, so chroma needs no halving: 20
            // gives 38, as luma width 40 does in chromaPosition.
            const int px = clampTo(2 * int64_t{x} + vx, lo, 2 * c.width - 2);
            const int py = clampTo(2 * int64_t{y} + vy, lo, 2 * c.height - 2);
            // The in-place source of the same block: the copied samples, or none.
            const uint8_t* copied = halfpel_copy_source(src.interior(), src.pitch, c.n, x, y, vx, vy, c.width,
                                                        c.height, c.chroma);
            // An odd component needs averaging, so there is no place to copy from and the answer
            // is null. A failed ASSERT leaves this helper only; the caller goes on and restores
            // funcs.
            ASSERT_EQ(copied, (px | py) & 1 ? nullptr : src.interior() + (px >> 1) + (py >> 1) * src.pitch)
                << form << " n " << c.n << " chroma " << c.chroma << " vector " << vx << "," << vy;
            for (int j = 0; j < c.n; ++j) {
                for (int i = 0; i < c.n; ++i) {
                    ASSERT_EQ(dst[size_t(j * dstPitch + i)], halfSampleValue(src, px, py, i, j, rc))
                        << form << " n " << c.n << " chroma " << c.chroma << " vector " << vx << "," << vy << " at "
                        << i << "," << j;
                }
            }
        }
    }
}

TEST(MotionCompRules, PredictionIntoABuffer)
{
    // The forms are tried by replacing the global table, which is put back at the end for the
    // tests that follow.
    const function_table saved = funcs;
    for (const KernelForm& form : kernelForms()) {
        funcs = form.table;
        expectBufferPredictionsFollowTheRules(form.name);
    }
    funcs = saved;
}

TEST(MotionCompRules, BlendOfEqualPredictionsIsThePrediction)
{
    std::vector<uint8_t> five(5 * 64);
    std::mt19937 rng(2);
    for (int i = 0; i < 64; ++i) {
        const uint8_t v = static_cast<uint8_t>(rng());
        for (int m = 0; m < 5; ++m) {
            five[size_t(64 * m + i)] = v;
        }
    }
    std::vector<uint8_t> out(7 * 10 + 8);
    obmc_blend_block_generic(five.data(), out.data(), 10);
    for (int i = 0; i < 64; ++i) {
        // Eight equal parts plus rounding, (8 * v + 4) >> 3, give v again. Sample 9 is in row 1,
        // column 1: 1 * 10 + 1 = 11.
        EXPECT_EQ(out[size_t(i / 8 * 10 + i % 8)], five[size_t(i)]);
    }
}

}  // namespace
