// Times units of the play models' fuzz target outside the fuzzer: each
// file named is one input (a mode byte, then the movie, as the corpus holds
// them), or, after --mode N, a plain movie given that mode byte. Prints the
// milliseconds of the fastest and the slowest of five runs, so that a unit
// the fuzzer reports as slow can be taken apart in any build (a release
// build, or one with -DZEMB_SANITIZE as the driver's).
//
//   play-model-time [--mode N] FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "PlayModelFuzzTarget.h"

int main(int argc, char** argv) {
    int mode = -1;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mode" && i + 1 < argc) {
            mode = static_cast<int>(std::strtol(argv[++i], nullptr, 0)) & 0xFF;
            continue;
        }
        std::ifstream in(arg, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", arg.c_str());
            return 1;
        }
        std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (mode >= 0) input = play_model_fuzz::input(static_cast<uint8_t>(mode), input);
        double fastest = 0.0;
        double slowest = 0.0;
        bool kept = true;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            kept = play_model_fuzz::playModel(reinterpret_cast<const uint8_t*>(input.data()), input.size()) && kept;
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            fastest = run == 0 ? took.count() : std::min(fastest, took.count());
            slowest = std::max(slowest, took.count());
        }
        std::printf("%s: %.1f to %.1f ms%s\n", arg.c_str(), fastest, slowest,
                    kept ? "" : " (a decoder broke its contract)");
        ++files;
    }
    if (files == 0) {
        std::fprintf(stderr, "usage: play-model-time [--mode N] FILE...\n");
        return 2;
    }
    return 0;
}
