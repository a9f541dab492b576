#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "BoxWriter.h"
#include "MemorySource.h"
#include "framework/ZembException.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/media/ReadRequest.h"
#include "tools/LargeBlock.h"

namespace {

// Bytes the C library has handed out and not taken back (the file's bytes
// are made before the measure starts).
// The heap's blocks and the large blocks mapped on their own.
int64_t bytesInUse() {
    return static_cast<int64_t>(mallinfo2().uordblks) + static_cast<int64_t>(LargeBlock::bytesInBlocks());
}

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

const uint32_t pcmSamples = 8820000;  // 200 s of 44.1 kHz sound, one row per sound sample
const uint32_t pcmChunks = 200;

// A movie in QuickTime layout whose sound is 16-bit mono PCM: a fixed
// "stsz" of 2 bytes for 8,820,000 samples, one "stts" entry, chunks of one
// second; the media data is there, so the file's size justifies the rows.
std::string pcmMovie() {
    TrackSpec video;
    video.sampleCount = 200;
    video.timeScale = 1;
    video.sampleDelta = 1;
    video.duration = 200;
    video.syncEvery = 0;
    video.sizeBase = 10;
    video.sizeSpread = 1;
    video.chunkStride = 44100 * 2 + 10;
    video.firstChunkOffset = 65536;
    TrackSpec sound;
    sound.video = false;
    sound.trackId = 2;
    sound.timeScale = 44100;
    sound.duration = pcmSamples;
    sound.objectTypeIndication = 0x6B;
    sound.decoderSpecificInfo.clear();
    std::string offsets;
    for (uint32_t chunk = 0; chunk < pcmChunks; ++chunk) offsets += u32(65536 + 10 + chunk * (44100 * 2 + 10));
    const std::string tables = fullBox("stts", 0, 0, u32(1) + u32(pcmSamples) + u32(1)) +
                               fullBox("stsc", 0, 0, u32(1) + u32(1) + u32(44100) + u32(1)) +
                               fullBox("stsz", 0, 0, u32(2) + u32(pcmSamples)) +
                               fullBox("stco", 0, 0, u32(pcmChunks) + offsets);
    const std::string head = box("ftyp", "qt  ") + box("moov", trackBox(video) + trackBox(sound, tables));
    return head + box("mdat", zeros(65536 + pcmChunks * (44100 * 2 + 10) - head.size() - 8));
}

// Reads the movie box of `file` and reports per sample the bytes the tree
// keeps and the most bytes in use; refused files report -1.
void readMovieBox(benchmark::State& state, const std::string& file, double samples) {
    int64_t kept = 0;
    int64_t peak = 0;
    bool refused = false;
    for (auto _ : state) {
        MemorySource source(file);
        std::ostringstream log;
        const int64_t before = bytesInUse();
        auto factory = std::make_unique<Mpeg4AtomFactory>();
        factory->setSource(&source);
        factory->setLogStream(&log);
        std::unique_ptr<Mpeg4Box> root = factory->getAtom("root", nullptr);
        try {
            factory->parseFile(static_cast<RootAtom&>(*root), file.size());
        } catch (const ZembException& e) {
            if (!refused) std::fprintf(stderr, "refused: %s\n", e.getMessage().c_str());
            refused = true;
        }
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        // The most in use: the whole tree and the reader's buffer.
        peak = bytesInUse() - before;
        factory.reset();
        kept = bytesInUse() - before;
        root.reset();
        state.ResumeTiming();
    }
    state.counters["fileBytes"] = static_cast<double>(file.size());
    state.counters["keptBytesPerSample"] = refused ? -1 : static_cast<double>(kept) / samples;
    state.counters["peakBytesPerSample"] = static_cast<double>(peak) / samples;
    state.counters["peakMiB"] = static_cast<double>(peak) / (1024 * 1024);
}

void readMovieBoxTwoHours(benchmark::State& state) {
    readMovieBox(state, twoHourMovie(), videoSamples + audioSamples);
}
BENCHMARK(readMovieBoxTwoHours)->Unit(benchmark::kMillisecond);

void readMovieBoxPcm(benchmark::State& state) { readMovieBox(state, pcmMovie(), 200 + pcmSamples); }
BENCHMARK(readMovieBoxPcm)->Unit(benchmark::kMillisecond);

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
// read, with the tables checked and every sample placed; a fresh filter each
// time over one source. Answers the sample rows of the last open.
double openEachTime(benchmark::State& state, MemorySource& source) {
    double rows = 0;
    for (auto _ : state) {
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
    return rows;
}

void openThroughAtomFilter(benchmark::State& state) {
    MemorySource source(twoHourMovie());
    state.counters["sampleRows"] = openEachTime(state, source);
}
BENCHMARK(openThroughAtomFilter)->Unit(benchmark::kMillisecond);

// The same for a movie file of one's own (ZEMB_MP4_BENCH_FILE names it; the
// benchmark skips without it), e.g. an encoder's long movie, whose tables
// are laid out as that encoder lays them out.
void openFileThroughAtomFilter(benchmark::State& state) {
    const char* path = std::getenv("ZEMB_MP4_BENCH_FILE");
    std::ifstream in(path != nullptr ? path : "", std::ios::binary);
    if (!in) {
        state.SkipWithError("ZEMB_MP4_BENCH_FILE names no readable file");
        return;
    }
    MemorySource source(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    state.counters["sampleRows"] = openEachTime(state, source);
}
BENCHMARK(openFileThroughAtomFilter)->Unit(benchmark::kMillisecond);

}  // namespace
