// The opening pass of an AVI movie of 200,000 frames, as the play model
// runs it: file source -> chunk filter (jumping to the index) -> index
// filter (leaving out the entries that name no chunk) -> frame index, until
// the end of the stream. The movie is written
// once per shape into a private folder under /tmp by the tests' RIFF writer.
//
// Counters: frames, index bytes per frame (what the frame index keeps), and
// idx1 bytes per frame (the index chunk, held only while it is read). The
// same movie without its index is indexed by its chunks (ChunkWalk).
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "RiffWriter.h"
#include "TempFolder.h"
#include "framework/ObjectPool.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/IndexFilter.h"
#include "players/media/MemoryBufferPoolImpl.h"
#include "players/media/ReadRequest.h"

namespace {

constexpr int kFrames = 200000;

// One movie per count of audio chunks after each picture, with its index
// or without one (indexed by its chunks as they pass).
const std::string& moviePath(int audioPerFrame, bool withIndex = true) {
    static TempFolder folder;
    static std::map<std::pair<int, bool>, std::string> paths;
    auto found = paths.find({audioPerFrame, withIndex});
    if (found != paths.end()) return found->second;
    riff_test::AviLayout layout = riff_test::plainMovie(kFrames, 24, 250, audioPerFrame, 32);
    layout.audio.scale = 32;
    layout.audio.rate = 1225;
    if (!withIndex) layout.index = riff_test::IndexForm::none;
    const std::string bytes = riff_test::buildAvi(layout).bytes;
    const std::string name = "movie-" + std::to_string(audioPerFrame) + (withIndex ? "" : "-bare") + ".avi";
    return paths[{audioPerFrame, withIndex}] = folder.write(name, bytes);
}

struct OpeningPass {
    OpeningPass() : pool(4, &buffers) {
        buffers.setInitialMemoryBufferSize(10000);
        // The player's source reads ahead 64 KiB at a time.
        source.setMaxBufferSize(65536);
        source.setBufferReads(true);
        source.init();
        chunks.setInputFilter(&source);
        chunks.setPool(&pool);
        indexFilter.setInputFilter(&chunks);
        indexFilter.setPool(&pool);
        indexFilter.setIndexAVI(&index);
        indexFilter.setLeaveOutForeignEntries(true);
    }
    // Reads the movie through; answers the largest index chunk.
    int64_t run(const std::string& path) {
        source.open(path);
        source.reset();
        chunks.reset();
        indexFilter.reset();
        index.clear();
        header.reset();
        int64_t indexBytes = 0;
        for (;;) {
            ReadRequest request(CHUNK, 1);
            indexFilter.read(request);
            if (request.getReturnedSize() != 1) break;
            auto* chunk = static_cast<AVIChunk*>(request.getChunk());
            if (chunk->getType() == AVIChunk::indexChunk) indexBytes = chunk->getTotalSize();
            if (auto* headerChunk = dynamic_cast<HeaderChunk*>(chunk)) {
                pool.release(headerChunk->getMemoryBuffer());
                headerChunk->setMemoryBuffer(nullptr);
                header.reset(headerChunk);
                continue;
            }
            releaseChunk(chunk, &pool);
        }
        return indexBytes;
    }

    MemoryBufferPoolImpl buffers;
    ObjectPool pool;
    FileSourceFilter source;
    AviChunkFilter chunks;
    IndexFilter indexFilter;
    IndexAVI index;
    std::unique_ptr<HeaderChunk> header;
};

void report(benchmark::State& state, const OpeningPass& pass, int64_t indexChunkBytes) {
    state.counters["frames"] = pass.index.getVideoCount();
    state.counters["index_bytes_per_frame"] =
        static_cast<double>(pass.index.getAllocatedBytes()) / pass.index.getVideoCount();
    state.counters["idx1_bytes_per_frame"] = static_cast<double>(indexChunkBytes) / pass.index.getVideoCount();
}

void IndexPass(benchmark::State& state) {
    const std::string& path = moviePath(static_cast<int>(state.range(0)));
    OpeningPass pass;
    int64_t indexChunkBytes = 0;
    for (auto _ : state) {
        indexChunkBytes = pass.run(path);
        benchmark::DoNotOptimize(pass.index.getVideoCount());
    }
    if (pass.index.getVideoCount() != kFrames) state.SkipWithError("wrong frame count");
    report(state, pass, indexChunkBytes);
}

// The pass over a movie without an index: every chunk of the movie data
// read and indexed as it passes.
void ChunkWalk(benchmark::State& state) {
    const std::string& path = moviePath(static_cast<int>(state.range(0)), false);
    OpeningPass pass;
    for (auto _ : state) {
        pass.run(path);
        benchmark::DoNotOptimize(pass.index.getVideoCount());
    }
    if (pass.index.getVideoCount() != kFrames) state.SkipWithError("wrong frame count");
    report(state, pass, 0);
}

// The pass, then the sound aligned with the pictures, chunk by chunk and by
// byte rate.
void IndexPassAndAlignment(benchmark::State& state) {
    const std::string& path = moviePath(1);
    OpeningPass pass;
    int64_t indexChunkBytes = 0;
    for (auto _ : state) {
        indexChunkBytes = pass.run(path);
        if (state.range(0) == 0) {
            pass.index.setAudioChunkDuration(32.0 / 1225.0);
        } else {
            pass.index.setAudioBytesPerSecond(800.0);
        }
        pass.index.alignAudio();
        benchmark::DoNotOptimize(pass.index.getAlignedCount());
    }
    if (pass.index.getAlignedCount() < kFrames - 1) state.SkipWithError("not aligned");
    report(state, pass, indexChunkBytes);
}

}  // namespace

BENCHMARK(IndexPass)->ArgName("audio_chunks_per_frame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkWalk)->ArgName("audio_chunks_per_frame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexPassAndAlignment)->ArgName("by_bytes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
