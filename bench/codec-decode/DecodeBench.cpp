// Decoding speed of the decoder core: the benchmark clips (make-clip.sh),
// held in memory, decoded from the first frame to the last per iteration
// into planar output, with the SIMD forms and with the portable forms; and
// the heap one decoder instance takes at the common picture sizes.

#include <benchmark/benchmark.h>
#include <malloc.h>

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

// Heap bytes in use: the allocator's arenas and its separately mapped blocks
// (the frame block of an instance is one of those).
double heapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

double residentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096 / (1 << 20);
}

// What one instance of the given picture size holds from init to release:
// frames, per-macroblock arrays, its table copy and records. The heap figure
// counts address space (the frame block is aligned to a huge page, so up to
// 2 MB of it is never touched); the resident one what init writes. One
// iteration, as the allocator keeps the pages of small instances after a
// release and a second one would find them resident already.
void BM_InstanceMemory(benchmark::State& state)
{
    TavlonInitParams init{};
    init.width = static_cast<int32_t>(state.range(0));
    init.height = static_cast<int32_t>(state.range(1));
    init.output_format = TAVLON_FORMAT_PLANAR_UV;
    init.time_increment_resolution = 15;
    for (auto _ : state) {
        const double heap = heapMiB();
        const double resident = residentMiB();
        if (tavlon(HANDLE, TAVLON_INIT, &init, nullptr) != TAVLON_OK) {
            state.SkipWithError("init refused");
            return;
        }
        state.counters["heap_MiB"] = heapMiB() - heap;
        state.counters["resident_MiB"] = residentMiB() - resident;
        tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
    }
}

}  // namespace

// width, height of the picture.
BENCHMARK(BM_InstanceMemory)
    ->ArgNames({"w", "h"})
    ->Args({352, 288})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// kind: the index in kinds; simd 1 the process's forms, 0 the portable ones.
BENCHMARK(BM_Decode)
    ->ArgNames({"kind", "simd"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
