// Global motion compensation on a 720p instance with random reference
// pictures, with the portable and the SSE2 kernel tables: whole macroblocks
// of a translation (one warping point) and of an affine warp (three points),
// the three kernels on their own, and the global vector of a macroblock.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codec/cpu_dispatch.h"
#include "codec/decoder_state.h"
#include "codec/gmc.h"
#include "codec/headers.h"
#include "codec/tavlon.h"
#include "codec/tavlon_internal.h"

namespace {

// One decoder instance, built on first use, serves all the benchmarks here; no bitstream is
// decoded, and the sprite fields a header would set are written straight into its state. A
// benchmark fetches the instance, puts the wanted kernels into the process-wide table funcs, sets
// a warp where it needs one, and then times calls that walk over the macroblocks. Both the table
// and the warp outlast a benchmark, so each run has to set what it depends on before its loop.
constexpr uint32_t kHandle = 0x676d;

struct Picture {
    Picture()
    {
        TavlonInitParams p{};
        p.width = 1280;
        p.height = 720;
        p.output_format = 5;
        p.time_increment_resolution = 25;
        p.codec_version = 501;
        tavlon(kHandle, TAVLON_INIT, &p, nullptr);
        inst = tavlon_find_instance(kHandle);
        st = inst->state;
        std::mt19937 rng(11);
        // Frames 1 and 2 get noise in all three planes; the kernel benchmarks below read from
        // frame 1 and write into frame 2.
        for (int f = 1; f < 3; ++f) {
            for (int32_t i = 0; i < st->luma_plane_size; ++i) {
                inst->origin[f].y[i] = static_cast<uint8_t>(rng());
            }
            for (int32_t i = 0; i < st->chroma_plane_size; ++i) {
                inst->origin[f].u[i] = static_cast<uint8_t>(rng());
                inst->origin[f].v[i] = static_cast<uint8_t>(rng());
            }
        }
        st->sprite_enable = 2;
        st->vop_rounding_type = 1;
    }
    ~Picture() { tavlon(kHandle, TAVLON_RELEASE, nullptr, nullptr); }

    // One warping point (a translation) or three (zoom and rotation).
    void warp(int points)
    {
        const int du[3] = {13, 40, -25};
        const int dv[3] = {-7, 30, 18};
        st->no_of_sprite_warping_points = points;
        st->sprite_warping_accuracy = 3;
        for (int i = 0; i < 3; ++i) {
            st->sprite_du[i] = du[i];
            st->sprite_dv[i] = dv[i];
        }
        // A single point needs only the du and dv stored above. With two or more, the affine
        // parameters have to be derived again after the points change, because the kernels take
        // them from st.
        if (points >= 2) {
            compute_warping_parameters(st);
        }
    }

    decoder_instance* inst;
    mp4_state* st;
};

// The instance is initialised on the first call and released at process exit, so its setup stays
// outside the timed loops.
Picture& picture()
{
    static Picture p;
    return p;
}

// Returns false once the run is marked as skipped, and the caller must then return before its
// loop. The callers fetch picture() first, so the table chosen here is the one in force during the
// loop, whatever the instance's init did.
bool useForms(benchmark::State& state, bool simd)
{
    if (simd) {
        if (!fill_sse2_functions(&funcs)) {
            state.SkipWithError("no SSE2 forms in this build");
            return false;
        }
    } else {
        fill_portable_functions(&funcs);
    }
    return true;
}

void BM_Macroblocks(benchmark::State& state, int points, bool simd)
{
    Picture& pic = picture();
    if (!useForms(state, simd)) {
        return;
    }
    pic.warp(points);
    int mx = 0;
    int my = 0;
    for (auto _ : state) {
        recon_comp_gmc_mblock(pic.inst, mx, my);
        // Raster order over the picture, starting again at the top after the last row, so that the
        // cost is averaged over edge and interior macroblocks alike.
        if (++mx == pic.st->mb_width) {
            mx = 0;
            if (++my == pic.st->mb_height) {
                my = 0;
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_Macroblocks, translation_portable, 1, false);
BENCHMARK_CAPTURE(BM_Macroblocks, translation_sse2, 1, true);
BENCHMARK_CAPTURE(BM_Macroblocks, affine_portable, 3, false);
BENCHMARK_CAPTURE(BM_Macroblocks, affine_sse2, 3, true);

void BM_Bilinear(benchmark::State& state, bool simd)
{
    Picture& pic = picture();
    if (!useForms(state, simd)) {
        return;
    }
    const int pitch = pic.st->luma_stride;
    const uint8_t* src = pic.inst->interior[1].y + 100 * pitch + 100;
    uint8_t* dst = pic.inst->interior[2].y + 200 * pitch + 200;
    int f = 0;
    for (auto _ : state) {
        // The low four bits of f give one fraction and the next four the other, so 256 iterations
        // cover all pairs of sixteenths; f = 37 gives 5 and 2.
        funcs.recon_comp_accurate_internal(src, dst, pitch, f & 15, (f >> 4) & 15, 1);
        ++f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_Bilinear, recon_comp_accurate_internal_portable, false);
BENCHMARK_CAPTURE(BM_Bilinear, recon_comp_accurate_internal_sse2, true);

void BM_Affine(benchmark::State& state, bool chroma, bool simd)
{
    Picture& pic = picture();
    if (!useForms(state, simd)) {
        return;
    }
    pic.warp(3);
    const mp4_state* st = pic.st;
    int mx = 0;
    for (auto _ : state) {
        // Both branches stay on macroblock row 8, which is luma row 128 and chroma row 64. For mx
        // = 3 the column is 48 in luma and 24 in chroma.
        if (chroma) {
            funcs.recon_comp_block_affine(st, pic.inst->interior[1].u, pic.inst->interior[2].u, st->chroma_stride,
                                          8 * mx, 64, &st->gmc_chroma);
        } else {
            funcs.recon_comp_mblock_affine(st, pic.inst->interior[1].y, pic.inst->interior[2].y, st->luma_stride,
                                           16 * mx, 128, &st->gmc_luma);
        }
        mx = (mx + 1) % st->mb_width;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The two flags are chroma first, then simd.
BENCHMARK_CAPTURE(BM_Affine, recon_comp_mblock_affine_portable, false, false);
BENCHMARK_CAPTURE(BM_Affine, recon_comp_mblock_affine_sse2, false, true);
BENCHMARK_CAPTURE(BM_Affine, recon_comp_block_affine_portable, true, false);
BENCHMARK_CAPTURE(BM_Affine, recon_comp_block_affine_sse2, true, true);

// The global vector of a macroblock for the vector prediction: the mean of
// its 256 warped luma positions (portable code in every table).
void BM_StoredVector(benchmark::State& state)
{
    // No kernel table is chosen here, since the function under test does not vary with it.
    Picture& pic = picture();
    pic.warp(3);
    int mx = 0;
    for (auto _ : state) {
        gmc_store_mb_vector(pic.inst, mx, 5);
        mx = (mx + 1) % pic.st->mb_width;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StoredVector);

}  // namespace
