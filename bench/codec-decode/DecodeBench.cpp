// Decoding speed of the decoder core: the benchmark clip (make-clip.sh),
// held in memory, decoded from its first frame to its last per iteration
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

const tavlon_tools::VideoInput* clip()
{
    static tavlon_tools::VideoInput input;
    static bool loaded = false;
    if (!loaded) {
        const char* env = std::getenv("ZEMB_DECODE_BENCH_CLIP");
        const std::string path = env ? env : ZEMB_DECODE_BENCH_CLIP;
        if (!env) {
            const std::string command = std::string(ZEMB_DECODE_BENCH_SCRIPT) + " '" + path + "'";
            if (std::system(command.c_str()) != 0) {
                return nullptr;
            }
        }
        std::string error;
        if (!tavlon_tools::readVideoInput(path, &input, &error)) {
            std::fprintf(stderr, "codec-decode-bench: %s\n", error.c_str());
            return nullptr;
        }
        loaded = true;
    }
    return &input;
}

void BM_Decode(benchmark::State& state)
{
    const bool portable = state.range(0) == 0;
    const tavlon_tools::VideoInput* input = clip();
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

BENCHMARK(BM_Decode)->ArgName("simd")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->ArgName("portable")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
