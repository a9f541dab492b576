// Accuracy of the inverse transform by the random-input procedure of
// IEEE Std 1180-1990: random 8x8 sample blocks in -L..H (and negated), a
// double-precision forward DCT rounded and clipped to -2048..2047, then the
// transform under test against a double-precision inverse DCT, both rounded
// and clipped to -256..255, over 10000 blocks per run.
//
// The intra transform is measured exactly so: its output clips to 0..255, but
// a DC coefficient raised by 1024 (2048) adds exactly 128 (256) to every
// sample of both passes, so three transforms of offset copies give the
// result clipped to -256..255. The inter transform clips its residual to
// -255..255, so it is measured against the reference clipped the same way.

#include "KernelForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

using namespace codec_test;

namespace {

// The standard's pseudo-random generator (a 32-bit linear congruence).
class StandardRandom {
public:
    int next(int low, int high)
    {
        state_ = state_ * 1103515245u + 12345u;
        const double x = static_cast<double>(state_ & 0x7ffffffeu) / static_cast<double>(0x7fffffff);
        return static_cast<int>(x * (low + high + 1)) - low;
    }

private:
    uint32_t state_ = 1;
};

class ReferenceDct {
public:
    ReferenceDct()
    {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                basis_[k][n] = (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * M_PI / 16.0);
    }

    // out[v][u] = sum over y, x of in[y][x] * basis[v][y] * basis[u][x]
    void forward(const double in[64], double out[64]) const { apply(in, out, false); }
    void inverse(const double in[64], double out[64]) const { apply(in, out, true); }

private:
    void apply(const double in[64], double out[64], bool inverse) const
    {
        double tmp[64];
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k) {
                double s = 0;
                for (int n = 0; n < 8; ++n)
                    s += in[8 * r + n] * (inverse ? basis_[n][k] : basis_[k][n]);
                tmp[8 * r + k] = s;
            }
        for (int c = 0; c < 8; ++c)
            for (int k = 0; k < 8; ++k) {
                double s = 0;
                for (int n = 0; n < 8; ++n)
                    s += tmp[8 * n + c] * (inverse ? basis_[n][k] : basis_[k][n]);
                out[8 * k + c] = s;
            }
    }

    double basis_[8][8];
};

// Rounds half away from zero, as the standard's reference does.
int roundClip(double v, int lo, int hi)
{
    return std::clamp(static_cast<int>(std::round(v)), lo, hi);
}

struct RangeRun {
    int low, high, sign;
};

struct Errors {
    int peak = 0;
    double worstPixelMeanSquare = 0, overallMeanSquare = 0, worstPixelMean = 0, overallMean = 0;
};

// The output of a transform for one block, clipped to its range.
using Output = std::array<int, 64>;
using Transform = std::function<Output(const std::array<int16_t, 64>&)>;

Errors measure(const Transform& transform, int outputLow, const RangeRun& run)
{
    constexpr int kBlocks = 10000;
    static const ReferenceDct dct;
    StandardRandom random;
    std::array<long, 64> errorSum{}, squareSum{};
    int peak = 0;
    for (int n = 0; n < kBlocks; ++n) {
        double samples[64], coefficients[64], reference[64];
        for (double& s : samples)
            s = run.sign * random.next(run.low, run.high);
        dct.forward(samples, coefficients);
        std::array<int16_t, 64> block;
        for (int i = 0; i < 64; ++i) {
            block[i] = static_cast<int16_t>(roundClip(coefficients[i], -2048, 2047));
            coefficients[i] = block[i];
        }
        dct.inverse(coefficients, reference);
        const Output out = transform(block);
        for (int i = 0; i < 64; ++i) {
            const int error = out[i] - roundClip(reference[i], outputLow, 255);
            peak = std::max(peak, std::abs(error));
            errorSum[i] += error;
            squareSum[i] += error * error;
        }
    }
    Errors e;
    e.peak = peak;
    for (int i = 0; i < 64; ++i) {
        e.worstPixelMeanSquare = std::max(e.worstPixelMeanSquare, static_cast<double>(squareSum[i]) / kBlocks);
        e.worstPixelMean = std::max(e.worstPixelMean, std::abs(static_cast<double>(errorSum[i])) / kBlocks);
        e.overallMeanSquare += static_cast<double>(squareSum[i]) / (64.0 * kBlocks);
        e.overallMean += static_cast<double>(errorSum[i]) / (64.0 * kBlocks);
    }
    e.overallMean = std::abs(e.overallMean);
    return e;
}

Output intraWithOffset(idct_intra_fn intra, const std::array<int16_t, 64>& block, int offset)
{
    std::array<int16_t, 64> copy = block;
    copy[0] = static_cast<int16_t>(copy[0] + 8 * offset);
    uint8_t samples[64];
    intra(copy.data(), samples, 8);
    Output out;
    for (int i = 0; i < 64; ++i)
        out[i] = samples[i] - offset;
    return out;
}

Output intraFullRange(const function_table& t, const std::array<int16_t, 64>& block)
{
    const Output plain = intraWithOffset(t.idct_intra, block, 0);
    const Output mid = intraWithOffset(t.idct_intra, block, 128);
    const Output low = intraWithOffset(t.idct_intra, block, 256);
    Output out;
    for (int i = 0; i < 64; ++i)
        out[i] = mid[i] == 127 ? plain[i] : mid[i] == -128 ? low[i] : mid[i];
    return out;
}

Output interResidual(const function_table& t, const std::array<int16_t, 64>& block)
{
    std::array<int16_t, 64> copy = block;
    t.idct_inter(copy.data());
    Output out;
    std::copy(copy.begin(), copy.end(), out.begin());
    return out;
}

void expectAccuracy(const std::function<Output(const std::array<int16_t, 64>&)>& transform, int outputLow)
{
    for (const RangeRun& run : {RangeRun{256, 255, 1}, RangeRun{256, 255, -1}, RangeRun{5, 5, 1},
             RangeRun{5, 5, -1}, RangeRun{300, 300, 1}, RangeRun{300, 300, -1}}) {
        SCOPED_TRACE("range -" + std::to_string(run.low) + ".." + std::to_string(run.high) +
            (run.sign < 0 ? ", negated" : ""));
        const Errors e = measure(transform, outputLow, run);
        EXPECT_LE(e.peak, 1);
        EXPECT_LE(e.worstPixelMeanSquare, 0.06);
        EXPECT_LE(e.overallMeanSquare, 0.02);
        EXPECT_LE(e.worstPixelMean, 0.015);
        EXPECT_LE(e.overallMean, 0.0015);
    }
    EXPECT_EQ(transform(std::array<int16_t, 64>{}), Output{});
}

}  // namespace

TEST(Ieee1180, IntraTransformMeetsTheAccuracyLimits)
{
    for (const KernelForm& form : kernelForms()) {
        SCOPED_TRACE(form.name);
        expectAccuracy([&](const std::array<int16_t, 64>& b) { return intraFullRange(form.table, b); }, -256);
    }
}

TEST(Ieee1180, InterTransformMeetsTheAccuracyLimitsInItsRange)
{
    for (const KernelForm& form : kernelForms()) {
        SCOPED_TRACE(form.name);
        expectAccuracy([&](const std::array<int16_t, 64>& b) { return interResidual(form.table, b); }, -255);
    }
}
