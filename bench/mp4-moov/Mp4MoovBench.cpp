#include <benchmark/benchmark.h>
#include <malloc.h>

#include <sstream>

#include "BoxWriter.h"
#include "MemorySource.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/media/ReadRequest.h"

namespace {

// Bytes the C library has handed out and not taken back.
int64_t bytesInUse() { return static_cast<int64_t>(mallinfo2().uordblks); }

}  // namespace

namespace {

using namespace mp4_test;

const uint32_t videoSamples = 180000;          // 2 hours at 25 per second
const uint32_t audioSamples = 275625;          // 2 hours of 1152-sample MP3 frames at 44.1 kHz

std::string twoHourMovie() {
    TrackSpec video;
    video.timeScale = 12800;
    video.sampleCount = videoSamples;
    video.duration = videoSamples * 512;
    video.compositionOffsets = true;
    TrackSpec audio;
    audio.video = false;
    audio.trackId = 2;
    audio.timeScale = 44100;
    audio.sampleDelta = 1152;
    audio.sampleCount = audioSamples;
    audio.duration = audioSamples * 1152;
    audio.objectTypeIndication = 0x6B;
    audio.syncEvery = 0;
    audio.decoderSpecificInfo.clear();
    return box("ftyp", "isom") + movieBox({video, audio}) + box("mdat", "");
}

void readMovieBox(benchmark::State& state) {
    const std::string file = twoHourMovie();
    const double samples = videoSamples + audioSamples;
    int64_t kept = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        MemorySource source(file);
        std::ostringstream log;
        const int64_t before = bytesInUse();
        auto factory = std::make_unique<Mpeg4AtomFactory>();
        factory->setSource(&source);
        factory->setLogStream(&log);
        std::unique_ptr<Mpeg4Box> root = factory->getAtom("root", nullptr);
        factory->parseFile(static_cast<RootAtom&>(*root), file.size());
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        // The most in use: the whole tree and the reader's buffer.
        peak = bytesInUse() - before;
        factory.reset();
        kept = bytesInUse() - before;
        root.reset();
        state.ResumeTiming();
    }
    state.counters["moovBytes"] = static_cast<double>(file.size());
    state.counters["keptBytesPerSample"] = static_cast<double>(kept) / samples;
    state.counters["peakBytesPerSample"] = static_cast<double>(peak) / samples;
}
BENCHMARK(readMovieBox)->Unit(benchmark::kMillisecond);

// Sample rows of every track of the tree; -1 when a table was not completed.
double sampleRows(const Mpeg4Box& root) {
    double rows = 0;
    for (const TrackAtom* track : dynamic_cast<const MovieAtom&>(*root.getChild("moov")).getTracks()) {
        const SampleTable* table = track->getSampleTable();
        if (table == nullptr || !table->isIndexed()) return -1;
        rows += table->getSampleCount();
    }
    return rows;
}

// The open of a movie as the media model does it: the atom filter's first
// read, with the tables checked and every sample placed.
void openThroughAtomFilter(benchmark::State& state) {
    const std::string file = twoHourMovie();
    double rows = 0;
    for (auto _ : state) {
        MemorySource source(file);
        std::ostringstream log;
        Mpeg4AtomFilter atoms(&source);
        atoms.getFactory().setLogStream(&log);
        ReadRequest request(CHUNK, 0);
        atoms.read(request);
        benchmark::DoNotOptimize(request.getChunk());
        state.PauseTiming();
        rows = sampleRows(*atoms.getRoot());
        state.ResumeTiming();
    }
    state.counters["sampleRows"] = rows;
}
BENCHMARK(openThroughAtomFilter)->Unit(benchmark::kMillisecond);

}  // namespace
