// Motion-compensated prediction of whole macroblocks on a 720p instance, with
// the portable and the SSE2 kernel tables: one vector (half-sample), four
// vectors, quarter-sample, OBMC and the not-coded copy, over all macroblocks
// of the picture with random vectors; and the OBMC blend kernel on its own.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codec/cpu_dispatch.h"
#include "codec/decoder_state.h"
#include "codec/motion_comp.h"
#include "codec/tavlon.h"
#include "codec/tavlon_internal.h"

namespace {

// A single instance, filled with noise and random vectors from a fixed seed, is shared by all the
// macroblock runs. Each run fills the process-wide kernel table, turns its mode into the state
// fields and macroblock type that steer the prediction, and then predicts one macroblock per
// iteration in raster order. Since the state carries over from one run to the next, every field a
// mode depends on is written again before the loop. The blend benchmark at the end needs no
// instance and calls its kernel directly.
constexpr uint32_t kHandle = 0x6d63;

enum Mode { ONE_VECTOR, FOUR_VECTORS, QUARTER_ONE, QUARTER_FOUR, OBMC, NOT_CODED };

// A 1280x720 instance with random reference pictures and vectors.
struct Picture {
    Picture()
    {
        TavlonInitParams p{};
        p.width = 1280;
        p.height = 720;
        p.output_format = 5;
        p.time_increment_resolution = 25;
        p.codec_version = 500;
        tavlon(kHandle, TAVLON_INIT, &p, nullptr);
        inst = tavlon_find_instance(kHandle);
        st = inst->state;
        std::mt19937 rng(7);
        const size_t luma = static_cast<size_t>(st->luma_plane_size);
        const size_t chroma = static_cast<size_t>(st->chroma_plane_size);
        for (int f = 1; f < 3; ++f) {
            for (size_t i = 0; i < luma; ++i) {
                inst->origin[f].y[i] = static_cast<uint8_t>(rng());
            }
            for (size_t i = 0; i < chroma; ++i) {
                inst->origin[f].u[i] = static_cast<uint8_t>(rng());
                inst->origin[f].v[i] = static_cast<uint8_t>(rng());
            }
        }
        // Up to 24 units either way, which is 12 samples in the half-sample modes and 6 in the
        // quarter-sample ones.
        std::uniform_int_distribution<int> v(-24, 24);
        for (int my = 0; my < st->mb_height; ++my) {
            for (int mx = 0; mx < st->mb_width; ++mx) {
                const int i = mode_index(st, mx, my);
                // All four vectors of a macroblock are drawn separately, so the four-vector modes
                // do not degenerate into one uniform motion.
                for (int k = 0; k < 4; ++k) {
                    st->mv_x[k][i] = v(rng);
                    st->mv_y[k][i] = v(rng);
                }
            }
        }
    }
    ~Picture() { tavlon(kHandle, TAVLON_RELEASE, nullptr, nullptr); }

    decoder_instance* inst;
    mp4_state* st;
};

void BM_Macroblocks(benchmark::State& state, Mode mode, bool simd)
{
    static Picture picture;
    mp4_state* st = picture.st;
    // The table is filled after the instance exists, so the init cannot replace the forms chosen
    // for this run.
    if (simd) {
        if (!fill_sse2_functions(&funcs)) {
            state.SkipWithError("no SSE2 forms in this build");
            return;
        }
    } else {
        fill_portable_functions(&funcs);
    }
    st->vop_rounding_type = 1;
    // The 1 repeats the rounding type set on the line above; the two have to agree.
    choose_halfpel_copies(st, 1);
    st->quarter_sample = mode == QUARTER_ONE || mode == QUARTER_FOUR;
    st->obmc_disable = mode == OBMC ? 0 : 1;
    // QUARTER_FOUR, for example, sets quarter_sample to 1 and passes MB_TYPE_INTER4V, while OBMC
    // passes type 0 and differs from ONE_VECTOR only in obmc_disable. NOT_CODED does not use the
    // type.
    const int type = mode == FOUR_VECTORS || mode == QUARTER_FOUR ? MB_TYPE_INTER4V : 0;
    int mx = 0;
    int my = 0;
    for (auto _ : state) {
        if (mode == NOT_CODED) {
            recon_mblock_not_coded(picture.inst, mx, my);
        } else {
            recon_mblock_inter(picture.inst, mx, my, type);
        }
        if (++mx == st->mb_width) {
            mx = 0;
            if (++my == st->mb_height) {
                my = 0;
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The mode name serves both as the label and as the enum value handed to the benchmark.
#define MC_BENCH(mode) \
    BENCHMARK_CAPTURE(BM_Macroblocks, mode##_portable, mode, false); \
    BENCHMARK_CAPTURE(BM_Macroblocks, mode##_sse2, mode, true);

MC_BENCH(ONE_VECTOR)
MC_BENCH(FOUR_VECTORS)
MC_BENCH(QUARTER_ONE)
MC_BENCH(QUARTER_FOUR)
MC_BENCH(OBMC)
MC_BENCH(NOT_CODED)

template <void (*Blend)(const uint8_t*, uint8_t*, int)>
void BM_Blend(benchmark::State& state)
{
    // Room for five predictions of 8 x 8 samples, stored one after another; the target holds eight
    // rows at the pitch of 64 passed below.
    std::vector<uint8_t> predictions(5 * 64);
    std::vector<uint8_t> target(8 * 64);
    std::mt19937 rng(3);
    for (uint8_t& p : predictions) {
        p = static_cast<uint8_t>(rng());
    }
    for (auto _ : state) {
        Blend(predictions.data(), target.data(), 64);
        // Forces the writes to the target to count as observed, so the compiler cannot drop the
        // blend.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_Blend, obmc_blend_block_generic)->Name("obmc_blend_block/portable");
#if defined(__SSE2__)
BENCHMARK_TEMPLATE(BM_Blend, obmc_blend_block_sse2)->Name("obmc_blend_block/sse2");
#endif

}  // namespace
