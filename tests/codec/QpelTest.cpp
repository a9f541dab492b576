// Quarter-sample interpolation: the 8-tap filters (SSE2 against portable on
// random and extreme inputs) and the block prediction against a direct
// per-sample evaluation of the interpolation rules.

#include "KernelForms.h"
#include "codec/qpel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace codec_test;

namespace {

// The eight weights add up to 2 * (160 - 48 + 24 - 8) = 256, so the shift by 8 gives a flat input
// back unchanged. The result lies half way between s[3] and s[4]. rc takes one off the rounding
// term, which changes the outcome just when the sum plus 128 is a multiple of 256.
int tap(const std::array<int, 8>& s, int rc)
{
    const int v = 160 * (s[3] + s[4]) - 48 * (s[2] + s[5]) + 24 * (s[1] + s[6]) - 8 * (s[0] + s[7]) + 128 - rc;
    // Both limits are needed. Samples of 255 under the positive weights alone give 368 * 255 =
    // 93840, which shifts down to 367; under the negative weights alone they give -112 * 255 =
    // -28560, which shifts down to -112.
    return std::clamp(v >> 8, 0, 255);
}

// Source rows for the filters: 15 samples per row, so that the horizontal
// filter's outputs 0..7 are defined, and 8 rows for the vertical one.
std::vector<std::array<uint8_t, 8 * 16>> filterInputs()
{
    // The same 128 bytes serve both filters: the horizontal one takes the start of the first row,
    // the vertical one walks down the eight rows at a pitch of 16.
    std::vector<std::array<uint8_t, 8 * 16>> inputs;
    std::array<uint8_t, 8 * 16> in;
    for (uint8_t v : {uint8_t{0}, uint8_t{255}, uint8_t{100}}) {
        in.fill(v);
        inputs.push_back(in);
    }
    // Patterns that drive the sum to its extremes in both directions.
    for (int phase = 0; phase < 8; ++phase) {
        for (int i = 0; i < 8 * 16; ++i) {
            // Window positions 1, 3, 4 and 6 carry the positive weights. Adding the row number
            // shifts the pattern by one per row, so a column runs through it just as a row does,
            // and over the eight phases each output 0..7 meets the full extreme once.
            const int k = ((i % 16) + (i / 16) + phase) % 8;
            in[i] = (k == 3 || k == 4 || k == 1 || k == 6) ? 255 : 0;
        }
        inputs.push_back(in);
        // The inverse puts 255 under the negative weights and so reaches the lower extreme.
        for (auto& s : in)
            s = static_cast<uint8_t>(255 - s);
        inputs.push_back(in);
    }
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 rng(8);
    for (int n = 0; n < 4000; ++n) {
        // Odd rounds use the whole byte range; even rounds use just 0 and 255, which reach the
        // clamps far more often.
        for (auto& s : in)
            s = static_cast<uint8_t>(n % 2 ? rng() : (rng() & 1) * 255);
        inputs.push_back(in);
    }
    return inputs;
}

TEST(QpelFilter, KnownValues)
{
    // The window of out[0] is samples 0 to 7. The peak gives 160 * 510 = 81600, or 319 before the
    // clamp; the dip gives -32 * 510 = -16320, or -64 before it. The elements not listed are zero,
    // so the other outputs see different windows and are not checked.
    const std::array<uint8_t, 15> peak{0, 0, 0, 255, 255, 0, 0, 0};
    const std::array<uint8_t, 15> dip{255, 255, 255, 0, 0, 255, 255, 255};
    std::array<uint8_t, 15> flat;
    flat.fill(100);
    for (const KernelForm& form : kernelForms()) {
        const auto hor = form.table.qpel_filtering_8tap_hor;
        for (int rc : {0, 1}) {
            uint8_t out[8];
            hor(peak.data(), rc, out);
            EXPECT_EQ(out[0], 255);
            hor(dip.data(), rc, out);
            EXPECT_EQ(out[0], 0);
            hor(flat.data(), rc, out);
            for (uint8_t v : out)
                EXPECT_EQ(v, 100);
        }
    }
}

TEST(QpelFilter, RoundingControlLowersExactHalves)
{
    // 160 * 1 - 8 * 4 = 128: (128 + 128) >> 8 = 1 for rc 0, (128 + 127) >> 8 = 0 for rc 1.
    std::array<uint8_t, 15> s{};
    // For out[0], s[4] has the weight 160 and s[7] the weight -8.
    s[4] = 1;
    s[7] = 4;
    for (const KernelForm& form : kernelForms()) {
        const auto hor = form.table.qpel_filtering_8tap_hor;
        uint8_t out[8];
        hor(s.data(), 0, out);
        EXPECT_EQ(out[0], 1);
        hor(s.data(), 1, out);
        EXPECT_EQ(out[0], 0);
    }
}

TEST(QpelFilter, EveryFormFollowsTheFilterRule)
{
    const auto inputs = filterInputs();
    for (const KernelForm& form : kernelForms()) {
        for (const auto& in : inputs) {
            for (int rc : {0, 1}) {
                // The horizontal outputs come from one row and the vertical ones from eight, so a
                // single call of each covers the same eight positions i. The highest index a row
                // window needs is 7 + 7 = 14.
                uint8_t hor[8], ver[8];
                form.table.qpel_filtering_8tap_hor(in.data(), rc, hor);
                form.table.qpel_filtering_8tap_ver(in.data(), rc, 16, ver);
                for (int i = 0; i < 8; ++i) {
                    std::array<int, 8> row, column;
                    for (int k = 0; k < 8; ++k) {
                        row[k] = in[i + k];
                        column[k] = in[16 * k + i];
                    }
                    ASSERT_EQ(hor[i], tap(row, rc)) << form.name;
                    ASSERT_EQ(ver[i], tap(column, rc)) << form.name;
                }
            }
        }
    }
}

TEST(QpelFilter, HorizontalReadsOnlyFifteenSamples)
{
    // The last row of a work plane may end right after the samples it needs.
    auto row = std::make_unique<uint8_t[]>(15);
    // The largest value is 14 * 17 = 238, so the ramp does not wrap and the samples are all
    // different.
    for (int i = 0; i < 15; ++i)
        row[i] = static_cast<uint8_t>(i * 17);
    for (const KernelForm& form : kernelForms()) {
        uint8_t out[8];
        form.table.qpel_filtering_8tap_hor(row.get(), 0, out);
        std::array<int, 8> s;
        // Output 7 has the last window, samples 7 to 14. A form that loads a sixteenth sample
        // reads past the heap block, which a memory checker reports.
        for (int k = 0; k < 8; ++k)
            s[k] = row[7 + k];
        EXPECT_EQ(out[7], tap(s, 0)) << form.name;
    }
}

// A reference plane of w x h picture samples with a 16-sample border on
// every side, allocated exactly so that reads beyond it are caught.
struct Plane {
    // The border fits the clamp in referencePrediction: a block may start 15 samples before the
    // picture or on its last sample, and a 16-sample block from there still ends inside the
    // border.
    static constexpr int kBorder = 16;
    int width, height, pitch;
    std::unique_ptr<uint8_t[]> data;
    Plane(int w, int h, uint32_t seed)
        : width(w)
        , height(h)
        , pitch(w + 2 * kBorder)
    {
        data = std::make_unique<uint8_t[]>(static_cast<size_t>(pitch) * (h + 2 * kBorder));
        std::mt19937 rng(seed);
        // Seed 0 stands for a flat plane of 100; other seeds give repeatable noise that also fills
        // the border.
        for (int i = 0; i < pitch * (h + 2 * kBorder); ++i)
            data[i] = static_cast<uint8_t>(seed == 0 ? 100 : rng());
    }
    // Sample (0, 0) of the picture. For a width of 48 the pitch is 80 and the offset 16 * 80 + 16
    // = 1296; offsets down to -16 in either direction stay inside the allocation.
    const uint8_t* origin() const { return data.get() + kBorder * pitch + kBorder; }
};

// The prediction of one block evaluated sample by sample from the rules.
std::vector<uint8_t> referencePrediction(const Plane& p, int x, int y, int vx, int vy, int n, int rc)
{
    // Positions are in quarter samples, so the limits mean 15 samples before the picture and its
    // last sample. Both are multiples of 4, so a clamped component also loses its fraction.
    const int qx = std::clamp(4 * x + vx, -60, 4 * p.width - 4);
    const int qy = std::clamp(4 * y + vy, -60, 4 * p.height - 4);
    // The arithmetic shift rounds down, which keeps the fraction in 0..3 for negative positions:
    // -5 is sample -2 plus 3 quarters.
    const uint8_t* src = p.origin() + (qx >> 2) + (qy >> 2) * p.pitch;
    const int fx = qx & 3, fy = qy & 3;
    // The filters see only the n + 1 samples 0..n of a row or column; beyond them the samples
    // repeat in reverse, edge sample included. For n = 8, -1 becomes 0, -3 becomes 2, 9 becomes 8
    // and 11 becomes 6.
    auto mirror = [n](int t) { return t < 0 ? -t - 1 : (t > n ? 2 * n + 1 - t : t); };
    auto full = [&](int i, int j) { return int{src[mirror(j) * p.pitch + mirror(i)]}; };
    auto hor = [&](int i, int j) {
        std::array<int, 8> s;
        for (int k = 0; k < 8; ++k)
            s[k] = full(i - 3 + k, j);
        return tap(s, rc);
    };
    auto ver = [&](int i, int j) {
        std::array<int, 8> s;
        for (int k = 0; k < 8; ++k)
            s[k] = full(i, j - 3 + k);
        return tap(s, rc);
    };
    // The vertical filter runs over horizontal results that are already rounded and clamped.
    // Swapping the two passes, or keeping the full precision between them, would give other
    // values.
    auto centre = [&](int i, int j) {
        std::array<int, 8> s;
        for (int k = 0; k < 8; ++k)
            s[k] = hor(i, j - 3 + k);
        return tap(s, rc);
    };
    // A fraction of 3 lies nearer to the next full sample, so the averages then take the neighbour
    // at +1.
    const int dx = fx == 3, dy = fy == 3;
    auto avg2 = [rc](int a, int b) { return (a + b + 1 - rc) >> 1; };
    std::vector<uint8_t> out(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Fractions of 2 use a filter result as it is. Odd fractions average it with the
            // nearest neighbours: at fx = 1, fy = 3 these are full(i, j + 1), hor(i, j + 1),
            // ver(i, j) and centre(i, j). The averages cannot exceed 255, so the cast loses
            // nothing.
            int v;
            if (fx == 0 && fy == 0)
                v = full(i, j);
            else if (fx == 0)
                v = fy == 2 ? ver(i, j) : avg2(full(i, j + dy), ver(i, j));
            else if (fx == 2)
                v = fy == 0 ? hor(i, j) : fy == 2 ? centre(i, j) : avg2(centre(i, j), hor(i, j + dy));
            else if (fy == 0)
                v = avg2(full(i + dx, j), hor(i, j));
            else if (fy == 2)
                v = avg2(ver(i + dx, j), centre(i, j));
            else
                v = (full(i + dx, j + dy) + hor(i, j + dy) + ver(i + dx, j) + centre(i, j) + 2 - rc) >> 2;
            out[j * n + i] = static_cast<uint8_t>(v);
        }
    return out;
}

// The scratch planes and the pointers to them. storage must stay declared before planes, because
// members are initialised in that order and planes takes its addresses. A copied object would
// still point into the storage of the first.
struct QpelWork {
    std::array<std::array<uint8_t, QPEL_PLANE_PITCH * QPEL_PLANE_PITCH>, 4> storage{};
    qpel_planes planes{storage[0].data(), storage[1].data(), storage[2].data(), storage[3].data()};
};

TEST(QpelPredict, EveryPositionMatchesTheRules)
{
    for (const KernelForm& form : kernelForms()) {
        const Plane plane(48, 32, 21);
        // The work planes are shared by all the blocks of a form, so a prediction that relied on
        // their earlier contents would show up here.
        QpelWork work;
        for (int n : {8, 16}) {
            for (int rc : {0, 1}) {
                for (int fy = 0; fy < 4; ++fy) {
                    for (int fx = 0; fx < 4; ++fx) {
                        // Inside, and pushed against each edge by the clamp.
                        for (auto [x, y, vx, vy] :
                            {std::array{16, 8, 4 + fx, -4 + fy}, std::array{0, 0, -200 + fx, -80 + fy},
                                std::array{48 - n, 32 - n, 200 + fx, 300 + fy}}) {
                            // The five spare bytes per row hold 0xEE, and the check after each row
                            // finds writes past the block's width.
                            const int pitch = n + 5;
                            std::vector<uint8_t> dst(static_cast<size_t>(pitch) * n, 0xEE);
                            form.table.qpel_predict(work.planes, plane.origin(), plane.pitch, dst.data(), pitch,
                                x, y, vx, vy, n, rc, plane.width, plane.height);
                            const auto expected = referencePrediction(plane, x, y, vx, vy, n, rc);
                            // The in-place source: the copied block at full-sample positions only.
                            const int qx = std::clamp(4 * x + vx, -60, 4 * plane.width - 4);
                            // The fraction bits of both components must be zero for a block to be
                            // usable in place. The two cases at the edges are clamped to full
                            // samples, so there a pointer is expected for all sixteen fx and fy.
                            const int qy = std::clamp(4 * y + vy, -60, 4 * plane.height - 4);
                            ASSERT_EQ(qpel_copy_source(plane.origin(), plane.pitch, x, y, vx, vy, plane.width,
                                          plane.height),
                                (qx | qy) & 3 ? nullptr : plane.origin() + (qx >> 2) + (qy >> 2) * plane.pitch);
                            for (int j = 0; j < n; ++j) {
                                for (int i = 0; i < n; ++i)
                                    ASSERT_EQ(dst[j * pitch + i], expected[j * n + i])
                                        << "n " << n << " rc " << rc << " fx " << fx << " fy " << fy << " at " << i
                                        << "," << j;
                                for (int i = n; i < pitch; ++i)
                                    ASSERT_EQ(dst[j * pitch + i], 0xEE);
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(QpelPredict, FlatReferenceStaysFlat)
{
    for (const KernelForm& form : kernelForms()) {
        const Plane plane(32, 32, 0);
        QpelWork work;
        for (int rc : {0, 1})
            for (int v = 0; v < 16; ++v) {
                // v counts through the sixteen quarter positions: its low two bits are the
                // horizontal fraction, the next two the vertical one. The averages keep a flat 100
                // under both roundings, as (200 + 1) >> 1 and (400 + 2) >> 2 show.
                uint8_t dst[16 * 16];
                qpel_predict_block(work.planes, plane.origin(), plane.pitch, dst, 16, 8, 8, v & 3, v >> 2, 16, rc,
                    32, 32, form.table.qpel_filtering_8tap_hor, form.table.qpel_filtering_8tap_ver);
                for (uint8_t s : dst)
                    ASSERT_EQ(s, 100);
            }
    }
}

TEST(QpelPredict, FarVectorsStartFifteenSamplesOutside)
{
    for (const KernelForm& form : kernelForms()) {
        const Plane plane(32, 32, 5);
        QpelWork work;
        uint8_t dst[8 * 8];
        // 20 samples to the left: clamped to 15 samples left of the picture.
        qpel_predict_block(work.planes, plane.origin(), plane.pitch, dst, 8, 0, 4, -80, 0, 8, 0, 32, 32,
            form.table.qpel_filtering_8tap_hor, form.table.qpel_filtering_8tap_ver);
        // The block is at y = 4, hence the rows 4 + j. The clamped position has no fraction, so
        // the prediction is a plain copy.
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(dst[8 * j + i], plane.origin()[(4 + j) * plane.pitch + i - 15]);
    }
}

TEST(QpelPredict, QuarterThreeAveragesWithTheNextFullSample)
{
    for (const KernelForm& form : kernelForms()) {
        const Plane plane(32, 32, 9);
        QpelWork work;
        uint8_t three[64], half[64];
        qpel_predict_block(work.planes, plane.origin(), plane.pitch, three, 8, 8, 8, 3, 0, 8, 0, 32, 32,
            form.table.qpel_filtering_8tap_hor, form.table.qpel_filtering_8tap_ver);
        // A vector of 2 gives the bare half-sample value, which is the other input of the average
        // at 3.
        qpel_predict_block(work.planes, plane.origin(), plane.pitch, half, 8, 8, 8, 2, 0, 8, 0, 32, 32,
            form.table.qpel_filtering_8tap_hor, form.table.qpel_filtering_8tap_ver);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(three[8 * j + i],
                    (half[8 * j + i] + plane.origin()[(8 + j) * plane.pitch + 8 + i + 1] + 1) >> 1);
    }
}

TEST(QpelAverage, RoundingControl)
{
    std::array<uint8_t, 256> a, b, g, h, out;
    a.fill(1);
    b.fill(2);
    g.fill(0);
    h.fill(0);
    // (1 + 2 + 1) >> 1 = 2 for rc 0, and (1 + 2) >> 1 = 1 for rc 1. The last sample of each block
    // is checked, so the whole height and width must have been written.
    qpel_average2_16(a.data(), b.data(), out.data(), 16, 16, 16, 0);
    EXPECT_EQ(out[255], 2);
    qpel_average2_8(a.data(), b.data(), out.data(), 8, 8, 8, 1);
    EXPECT_EQ(out[63], 1);
    // 0 + 0 + 1 + 1: (2 + 2) >> 2 = 1 for rc 0, (2 + 1) >> 2 = 0 for rc 1.
    qpel_average4_8(g.data(), g.data(), a.data(), a.data(), out.data(), 8, 8, 8, 8, 8, 0);
    EXPECT_EQ(out[0], 1);
    qpel_average4_16(g.data(), g.data(), a.data(), a.data(), out.data(), 16, 16, 16, 16, 16, 1);
    EXPECT_EQ(out[0], 0);
}

}  // namespace
