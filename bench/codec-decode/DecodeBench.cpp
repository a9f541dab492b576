// Decoding speed of the decoder core: the benchmark clips (make-clip.sh),
// held in memory, decoded from the first frame to the last per iteration
// into planar output, with the SIMD forms and with the portable forms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VideoInput.h"
#include "codec/cpu_dispatch.h"
#include "codec/tavlon.h"

namespace {

constexpr uint32_t HANDLE = 32769;

// The clips by kind (make-clip.sh KIND): I and P pictures, B pictures, B
// pictures with quarter-sample vectors, codec version 311, short video
// header, GMC sprites.
const char* const kinds[] = {"ip", "bframes", "qpel", "v311", "h263", "gmc"};
constexpr int KIND_COUNT = 6;

const tavlon_tools::VideoInput* clip(int kind)
{
    static tavlon_tools::VideoInput inputs[KIND_COUNT];
    static bool loaded[KIND_COUNT] = {};
    if (kind < 0 || kind >= KIND_COUNT) {
        return nullptr;
    }
    if (!loaded[kind]) {
        // ZEMB_DECODE_BENCH_CLIP replaces the I/P clip.
        const char* env = kind == 0 ? std::getenv("ZEMB_DECODE_BENCH_CLIP") : nullptr;
        std::string path = env ? env : ZEMB_DECODE_BENCH_DIR;
        if (!env) {
            path += std::string("/clip-") + kinds[kind] + (std::string(kinds[kind]) == "gmc" ? ".m4v" : ".avi");
            const std::string command = std::string(ZEMB_DECODE_BENCH_SCRIPT) + " '" + path + "' " + kinds[kind];
            if (std::system(command.c_str()) != 0) {
                return nullptr;
            }
        }
        std::string error;
        if (!tavlon_tools::readVideoInput(path, &inputs[kind], &error)) {
            std::fprintf(stderr, "codec-decode-bench: %s\n", error.c_str());
            return nullptr;
        }
        if (inputs[kind].width == 0) {
            // An elementary stream: the size of the benchmark clips.
            inputs[kind].width = 1280;
            inputs[kind].height = 720;
        }
        loaded[kind] = true;
    }
    return &inputs[kind];
}

void BM_Decode(benchmark::State& state)
{
    const bool portable = state.range(1) == 0;
    const tavlon_tools::VideoInput* input = clip(static_cast<int>(state.range(0)));
    if (!input) {
        state.SkipWithError("no clip");
        return;
    }
    TavlonInitParams init{};
    init.width = input->width;
    init.height = input->height;
    init.output_format = TAVLON_FORMAT_PLANAR_UV;
    init.time_increment_resolution = 15;
    init.codec_version = tavlon_tools::codecVersionOf(input->fourcc);
    std::vector<uint8_t> output(static_cast<size_t>(input->width) * input->height * 3 / 2);
    int64_t pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tavlon(HANDLE, TAVLON_INIT, &init, nullptr);
        if (portable) {
            fill_portable_functions(&funcs);
        }
        state.ResumeTiming();
        for (const std::vector<uint8_t>& frame : input->frames) {
            TavlonFrame f{};
            f.output = output.data();
            f.bitstream = frame.data();
            f.length = static_cast<int32_t>(frame.size());
            f.render = 1;
            pictures += tavlon(HANDLE, TAVLON_DECODE, &f, nullptr) == TAVLON_OK ? 1 : 0;
        }
        state.PauseTiming();
        tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
        state.ResumeTiming();
    }
    state.counters["pictures_per_second"] =
        benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

}  // namespace

// kind: the index in kinds; simd 1 the process's forms, 0 the portable ones.
BENCHMARK(BM_Decode)
    ->ArgNames({"kind", "simd"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
