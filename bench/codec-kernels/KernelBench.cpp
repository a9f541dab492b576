// Transform, transfer and quarter-sample kernels, portable against SSE2.
// Blocks come from a pool with the coefficient statistics of coded blocks
// (sparse, low frequencies) or dense random coefficients; every iteration
// copies one block from the pool, since the transforms work in place.

#include "codec/idct.h"
#include "codec/qpel.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Block = std::array<int16_t, 64>;
// Large enough that successive iterations work on different coefficients; the loops index the pool
// modulo this size.
constexpr int kPoolSize = 1024;

// The values travel as benchmark arguments and are cast back to this type in the transform
// benchmarks.
enum BlockKind { DC_ONLY, SPARSE, DENSE };

// The seed is fixed, so the portable and SSE2 runs of one kind transform identical blocks. Every
// block starts as a lone DC value from -800 to 800, and the other two kinds build on that.
std::vector<Block> pool(BlockKind kind)
{
    std::mt19937 rng(42);
    std::vector<Block> blocks(kPoolSize);
    for (Block& b : blocks) {
        b.fill(0);
        b[0] = static_cast<int16_t>(std::uniform_int_distribution<int>(-800, 800)(rng));
        if (kind == SPARSE) {
            // A few coefficients of the top-left quarter, as quantised blocks have.
            for (int k = std::uniform_int_distribution<int>(1, 6)(rng); k > 0; --k) {
                const int row = std::uniform_int_distribution<int>(0, 3)(rng);
                const int col = std::uniform_int_distribution<int>(0, 3)(rng);
                // Row 2, column 3 lands at index 19. Draws may repeat a position or hit index 0
                // and replace the DC value, so a block can end up with fewer coefficients than
                // were drawn.
                b[8 * row + col] = static_cast<int16_t>(std::uniform_int_distribution<int>(-120, 120)(rng));
            }
        } else if (kind == DENSE) {
            // This covers index 0 too, so the DC value of a dense block lies between -300 and 300.
            for (auto& c : b)
                c = static_cast<int16_t>(std::uniform_int_distribution<int>(-300, 300)(rng));
        }
    }
    return blocks;
}

template <void (*Inter)(int16_t*)> void BM_IdctInter(benchmark::State& state)
{
    const auto blocks = pool(static_cast<BlockKind>(state.range(0)));
    alignas(16) Block work;
    size_t i = 0;
    for (auto _ : state) {
        // The transform overwrites its input, so without a fresh copy the next pass would run on
        // its own output. The copy is part of the measured time, equally for both forms.
        work = blocks[i++ % kPoolSize];
        Inter(work.data());
        benchmark::DoNotOptimize(work);
    }
    state.SetItemsProcessed(state.iterations());
}

template <void (*Intra)(int16_t*, uint8_t*, int)> void BM_IdctIntra(benchmark::State& state)
{
    const auto blocks = pool(static_cast<BlockKind>(state.range(0)));
    alignas(16) Block work;
    std::vector<uint8_t> picture(64 * 64);
    size_t i = 0;
    for (auto _ : state) {
        work = blocks[i++ % kPoolSize];
        // The target steps through the eight 8-sample columns of a 64-sample row of blocks. As i
        // has already advanced, the first block goes to column 8.
        Intra(work.data(), picture.data() + (i % 8) * 8, 64);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The coefficients are const to the kernel, so the pool is used without a copy. The picture starts
// at mid-grey 128 and is not reset, so later iterations add to what earlier ones left.
template <void (*Add)(const int16_t*, uint8_t*, int)> void BM_TransferAdd(benchmark::State& state)
{
    auto blocks = pool(DENSE);
    std::vector<uint8_t> picture(64 * 64, 128);
    size_t i = 0;
    for (auto _ : state) {
        Add(blocks[i % kPoolSize].data(), picture.data() + (i % 8) * 8, 64);
        ++i;
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(state.iterations());
}

template <qpel_hor_filter Hor, qpel_ver_filter Ver> void BM_QpelPredict16(benchmark::State& state)
{
    constexpr int kPitch = 96;
    std::vector<uint8_t> plane(kPitch * 96);
    std::mt19937 rng(1);
    for (auto& s : plane)
        s = static_cast<uint8_t>(rng());
    // Scratch planes for the intermediate results, allocated once outside the loop.
    std::array<std::array<uint8_t, QPEL_PLANE_PITCH * QPEL_PLANE_PITCH>, 4> storage{};
    const qpel_planes work{storage[0].data(), storage[1].data(), storage[2].data(), storage[3].data()};
    alignas(16) uint8_t dst[16 * 16];
    const int fraction = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The block starts 16 samples in from the top and left of a 96 x 96 plane, which leaves a
        // margin for the filter taps and the vector. The argument splits into fx in its low two
        // bits and fy above them, each added to 4: 2 gives 6 and 4, 5 gives 5 and 5, 10 gives 6
        // and 6.
        qpel_predict_block(work, plane.data() + 16 * kPitch + 16, kPitch, dst, 16, 16, 16, 4 + (fraction & 3),
            4 + (fraction >> 2), 16, 0, 64, 64, Hor, Ver);
        benchmark::DoNotOptimize(dst);
    }
    state.SetItemsProcessed(state.iterations());
}

void blockKinds(benchmark::internal::Benchmark* b)
{
    b->ArgName("kind")->Arg(DC_ONLY)->Arg(SPARSE)->Arg(DENSE);
}

// Fractions (fy * 4 + fx): horizontal half, quarter-quarter, centre half.
void fractions(benchmark::internal::Benchmark* b)
{
    b->ArgName("fraction")->Arg(2)->Arg(5)->Arg(10);
}

BENCHMARK(BM_IdctInter<idct_inter_generic>)->Apply(blockKinds);
#if defined(__SSE2__)
// Registered only where the build targets SSE2; elsewhere the portable run stands alone.
BENCHMARK(BM_IdctInter<idct_inter_sse2>)->Apply(blockKinds);
#endif
BENCHMARK(BM_IdctIntra<idct_intra_generic>)->Apply(blockKinds);
#if defined(__SSE2__)
BENCHMARK(BM_IdctIntra<idct_intra_sse2>)->Apply(blockKinds);
#endif
BENCHMARK(BM_TransferAdd<transferIDCT_add_generic>);
#if defined(__SSE2__)
BENCHMARK(BM_TransferAdd<transferIDCT_add_sse2>);
#endif
BENCHMARK(BM_QpelPredict16<qpel_filtering_8tap_hor_generic, qpel_filtering_8tap_ver_generic>)->Apply(fractions);
#if defined(__SSE2__)
BENCHMARK(BM_QpelPredict16<qpel_filtering_8tap_hor_sse2, qpel_filtering_8tap_ver_sse2>)->Apply(fractions);
#endif

}  // namespace
