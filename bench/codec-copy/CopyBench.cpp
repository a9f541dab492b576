// Block copy and half-sample averaging kernels, portable against SSE2, on a
// bordered luma plane of 720p (pitch 1312) at positions spread over it, as
// motion compensation reads them.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codec/block_copy.h"

namespace {

// A fixed seed fills one plane with noise and draws the read positions, so each kernel meets the
// same samples at the same offsets. The timed loop cycles through those offsets and calls the
// kernel once per iteration, from the sample plane into a separate target plane.
constexpr int kPitch = 1312;
constexpr int kRows = 752;
constexpr int kPositions = 4096;

struct Plane {
    Plane() : samples(static_cast<size_t>(kPitch) * kRows), target(static_cast<size_t>(kPitch) * kRows)
    {
        std::mt19937 rng(3);
        for (uint8_t& s : samples) {
            s = static_cast<uint8_t>(rng());
        }
        for (int i = 0; i < kPositions; ++i) {
            // x runs from 16 to 1279 and y from 16 to 719, which leaves 32 samples to the right
            // and 32 rows below for kernels that read past their block.
            const int x = 16 + static_cast<int>(rng() % 1264);
            const int y = 16 + static_cast<int>(rng() % 704);
            offsets.push_back(static_cast<size_t>(y) * kPitch + static_cast<size_t>(x));
        }
    }
    std::vector<uint8_t> samples;
    std::vector<uint8_t> target;
    std::vector<size_t> offsets;
};

template <void (*Kernel)(const uint8_t*, uint8_t*, int)>
void BM_Copy(benchmark::State& state)
{
    static Plane plane;
    size_t i = 0;
    for (auto _ : state) {
        const size_t offset = plane.offsets[i++ % kPositions];
        // The pitch is 82 * 16, so clearing the low four bits rounds the target down within its
        // row: y 16, x 21 gives 21013 and a target of 21008, column 16.
        Kernel(plane.samples.data() + offset, plane.target.data() + (offset & ~size_t{15}), kPitch);
    }
    benchmark::DoNotOptimize(plane.target.data());
    state.SetItemsProcessed(state.iterations());
}

#define COPY_BENCH(name) \
    BENCHMARK_TEMPLATE(BM_Copy, name##_generic)->Name(#name "/portable"); \
    BENCHMARK_TEMPLATE(BM_Copy, name##_sse2)->Name(#name "/sse2");

COPY_BENCH(CopyBlock)
COPY_BENCH(CopyBlockHor)
COPY_BENCH(CopyBlockHorVer)
COPY_BENCH(CopyBlockHorVerRound)
COPY_BENCH(CopyMBlock)
COPY_BENCH(CopyMBlockHor)
COPY_BENCH(CopyMBlockVer)
COPY_BENCH(CopyMBlockHorVer)
COPY_BENCH(CopyMBlockHorVerRound)

}  // namespace
