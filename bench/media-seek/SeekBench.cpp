// Seeks in an AVI movie of 200,000 frames (a key frame every 250, one sound
// chunk after each picture), opened once by the play model of the
// configuration fragment, as the player seeks from its progress bar: the
// seek alone, then the first frame and the first 4096 sound bytes after it.
// A second movie has no key frame after the first, so each seek searches
// the whole index for one and falls back to the start.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>

#include "AviModelHarness.h"
#include "RiffWriter.h"
#include "TempFolder.h"

namespace {

constexpr int kFrames = 200000;

const std::string& moviePath(int keyEvery) {
    static TempFolder folder;
    static std::map<int, std::string> paths;
    auto found = paths.find(keyEvery);
    if (found != paths.end()) return found->second;
    riff_test::AviLayout layout = riff_test::plainMovie(kFrames, 600, keyEvery, 1, 418);
    layout.audio.scale = 1;
    layout.audio.rate = 25;
    const std::string name = "movie-" + std::to_string(keyEvery) + ".avi";
    return paths[keyEvery] = folder.write(name, riff_test::buildAvi(layout).bytes);
}

struct OpenMovie {
    explicit OpenMovie(int keyEvery) { opened = media.open(moviePath(keyEvery)); }
    avi_model_test::AviMedia media;
    bool opened = false;
    std::mt19937 random{12345};
    std::uniform_real_distribution<double> percent{0.0, 100.0};
};

void Seek(benchmark::State& state) {
    OpenMovie movie(static_cast<int>(state.range(0)));
    if (!movie.opened) state.SkipWithError("movie did not open");
    for (auto _ : state) benchmark::DoNotOptimize(movie.media.context->seek(movie.percent(movie.random)));
}

void SeekAndFirstFrame(benchmark::State& state) {
    OpenMovie movie(250);
    if (!movie.opened) state.SkipWithError("movie did not open");
    for (auto _ : state) {
        movie.media.context->seek(movie.percent(movie.random));
        const avi_model_test::Delivery frame = movie.media.readFrame();
        if (frame.end) state.SkipWithError("no frame after the seek");
        if (state.range(0) != 0) benchmark::DoNotOptimize(movie.media.readSound(4096));
    }
}

void FirstFrameAfterSeek(benchmark::State& state) {
    OpenMovie movie(250);
    if (!movie.opened) state.SkipWithError("movie did not open");
    for (auto _ : state) {
        state.PauseTiming();
        movie.media.context->seek(movie.percent(movie.random));
        state.ResumeTiming();
        benchmark::DoNotOptimize(movie.media.readFrame());
    }
}

}  // namespace

BENCHMARK(Seek)->ArgName("key_every")->Arg(250)->Arg(kFrames * 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(SeekAndFirstFrame)->ArgName("with_sound")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstFrameAfterSeek)->Unit(benchmark::kMicrosecond);
