/*
 * Times the blending of one rectangle of 32-bit pixels into a wider target through two
 * interchangeable functions, with a plain row-by-row copy over buffers of the same layout as the
 * yardstick. Each benchmark fills its own buffers before its timed loop.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "players/skin/Area.h"

namespace {

// A window-sized rectangle (400 x 300) drawn from a wider bitmap, as a
// skin's background layer is on every repaint.
constexpr int width = 400;
constexpr int height = 300;
constexpr int sourceWidth = 512;
constexpr int targetWidth = 640;

struct Pixels {
    std::vector<uint32_t> source = std::vector<uint32_t>(size_t(sourceWidth) * height);
    std::vector<uint32_t> target = std::vector<uint32_t>(size_t(targetWidth) * height);
    Pixels() {
        // The fixed seed gives each benchmark the same pixels, so their times can be compared.
        std::mt19937 random(1);
        for (uint32_t& p : source) p = random();
        for (uint32_t& p : target) p = random();
    }
};

template <void (*blend)(const uint32_t*, uint32_t*, int32_t, int32_t, int32_t, int32_t)>
void Blend(benchmark::State& state) {
    Pixels pixels;
    for (auto _ : state) {
        // The last two arguments are the bytes from the end of one row to the start of the next:
        // (512 - 400) * 4 = 448 in the source, (640 - 400) * 4 = 960 in the target.
        blend(pixels.source.data(), pixels.target.data(), width, height, (sourceWidth - width) * 4,
              (targetWidth - width) * 4);
        benchmark::DoNotOptimize(pixels.target.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void Copy(benchmark::State& state) {
    Pixels pixels;
    for (auto _ : state) {
        const uint32_t* source = pixels.source.data();
        uint32_t* target = pixels.target.data();
        for (int row = 0; row < height; ++row, source += sourceWidth, target += targetWidth) {
            std::copy(source, source + width, target);
        }
        benchmark::DoNotOptimize(pixels.target.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK_TEMPLATE(Blend, Area::alphaBlendPortable);
BENCHMARK_TEMPLATE(Blend, Area::alphaBlend);
BENCHMARK(Copy);

}  // namespace
