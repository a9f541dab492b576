// The deringing kernels of each level over a whole 1280 x 720 picture, in
// the finishing step's order (macroblock by macroblock, the four luma blocks
// of each, then U and V): the decision of every interior block and the
// filter of those it picks, and the activities of every macroblock. The
// filter's work does not depend on the pixels, so the picture may smooth
// out over the iterations; the share of filtered blocks is the argument.

#include "codec/cpu_dispatch.h"
#include "codec/decoder_state.h"
#include "codec/dering.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kMbWidth = kWidth / 16;
constexpr int kMbHeight = kHeight / 16;

struct Picture {
    std::vector<uint8_t> y, u, v;
    std::vector<uint32_t> luma, chroma_u, chroma_v;
    std::vector<uint8_t> ages, past;
    dering_maps maps{};

    // One block in every `every` is strong enough to be filtered.
    explicit Picture(int every)
        : y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4),
          luma((kWidth / 8) * (kHeight / 8)), chroma_u(kMbWidth * kMbHeight), chroma_v(kMbWidth * kMbHeight),
          ages(luma.size()), past(luma.size())
    {
        // Plateaus with a little noise: flat areas next to strong edges.
        std::mt19937 rng(7);
        for (size_t i = 0; i < y.size(); ++i) {
            const int block = static_cast<int>(i % kWidth) / 5 + static_cast<int>(i / kWidth) / 7;
            y[i] = static_cast<uint8_t>(((block * 73) & 0xC0) | (rng() & 3));
        }
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<uint8_t>(((i % 11) < 5 ? 64 : 192) | (rng() & 3));
            v[i] = static_cast<uint8_t>(((i % 13) < 6 ? 90 : 170) | (rng() & 3));
        }
        for (size_t i = 0; i < luma.size(); ++i) {
            luma[i] = rng() % static_cast<unsigned>(every) == 0 ? 5000 : 100;
        }
        for (size_t i = 0; i < chroma_u.size(); ++i) {
            chroma_u[i] = rng() % static_cast<unsigned>(every) == 0 ? 5000 : 100;
            chroma_v[i] = rng() % static_cast<unsigned>(every) == 0 ? 5000 : 100;
        }
        maps = {luma.data(), chroma_u.data(), chroma_v.data(), ages.data(), past.data(),
                static_cast<int32_t>(luma.size()), static_cast<int32_t>(chroma_u.size())};
    }
};

bool levelTable(simd_level level, function_table* table)
{
    return level <= process_simd_level() && fill_level_functions(table, level);
}

void BM_DeringPicture(benchmark::State& state, simd_level level)
{
    function_table t;
    if (!levelTable(level, &t)) {
        state.SkipWithError("level not run on this processor");
        return;
    }
    Picture p(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int my = 1; my < kMbHeight - 1; ++my) {
            for (int mx = 1; mx < kMbWidth - 1; ++mx) {
                for (int k = 0; k < 4; ++k) {
                    t.dering(&p.maps, p.y.data(), kWidth, kHeight, kWidth, 6, 2 * mx + (k & 1), 2 * my + (k >> 1), 0,
                             1, 0, 0, 1);
                }
                t.dering(&p.maps, p.u.data(), kWidth / 2, kHeight / 2, kWidth / 2, 6, mx, my, 1, 0, 0, 0, 1);
                t.dering(&p.maps, p.v.data(), kWidth / 2, kHeight / 2, kWidth / 2, 6, mx, my, 2, 0, 0, 0, 1);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kMbWidth - 2) * (kMbHeight - 2));
}

void BM_DeringPrepareMb(benchmark::State& state, simd_level level)
{
    function_table t;
    if (!levelTable(level, &t)) {
        state.SkipWithError("level not run on this processor");
        return;
    }
    Picture p(1);
    const frame_planes planes{p.y.data(), p.u.data(), p.v.data()};
    for (auto _ : state) {
        for (int my = 0; my < kMbHeight; ++my) {
            for (int mx = 0; mx < kMbWidth; ++mx) {
                t.dering_prepare_mb(&p.maps, &planes, kWidth, kWidth, kHeight, mx, my);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMbWidth * kMbHeight);
}

// Every block filtered, and one in eight (about the share of a coded clip).
void shares(benchmark::internal::Benchmark* b)
{
    b->ArgName("every")->Arg(1)->Arg(8);
}

BENCHMARK_CAPTURE(BM_DeringPicture, portable, SIMD_PORTABLE)->Apply(shares)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeringPicture, sse2, SIMD_SSE2)->Apply(shares)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeringPicture, avx2, SIMD_AVX2)->Apply(shares)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeringPrepareMb, portable, SIMD_PORTABLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeringPrepareMb, sse2, SIMD_SSE2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeringPrepareMb, avx2, SIMD_AVX2)->Unit(benchmark::kMicrosecond);

}  // namespace
