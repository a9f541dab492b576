// The opening pass of an AVI movie of 200,000 frames, as the play model
// runs it: file source -> chunk filter (jumping to the index) -> index
// filter (leaving out the entries that name no chunk) -> frame index, until
// the end of the stream. The movie is written
// once per shape into a private folder under /tmp by the tests' RIFF writer.
//
// Counters: frames, index bytes per frame (what the frame index keeps), and
// idx1 bytes per frame (the index chunk, held only while it is read). The
// same movie without its index is indexed by its chunks (ChunkWalk). And
// the open of a movie of 1 GB without an index (OpenWithoutIndex) against
// reading the file (ReadWholeFile), warm cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <vector>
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
    // Reads the movie through; answers the largest index chunk. With
    // `headersOnly`, as the player opens a movie: data chunks by their
    // headers.
    int64_t run(const std::string& path, bool headersOnly = false) {
        source.open(path);
        source.reset();
        chunks.reset();
        chunks.setHeadersOnly(headersOnly);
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
        chunks.setHeadersOnly(false);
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

// Two pictures, then `empties` empty sound chunks, then 25 pictures with
// their sound, without an index (indexed by its chunks as they pass, their
// headers read): the pass aligns the sound after every entry it adds, and
// the second picture waits past all of the run. The time grows
// with the run, not with its square: the fitted complexity over the run
// lengths says which.
const std::string& emptySoundRunMovie(int empties) {
    static TempFolder folder;
    static std::map<int, std::string> paths;
    auto found = paths.find(empties);
    if (found != paths.end()) return found->second;
    riff_test::AviLayout layout;
    layout.withAudio = true;
    layout.index = riff_test::IndexForm::none;
    layout.movi.push_back({"00dc", riff_test::mpeg4Picture(true, 24), 0x10});
    layout.movi.push_back({"00dc", riff_test::mpeg4Picture(false, 24), 0});
    layout.movi.insert(layout.movi.end(), static_cast<size_t>(empties), {"01wb", "", 0x10});
    for (int i = 0; i < 25; ++i) {
        layout.movi.push_back({"00dc", riff_test::mpeg4Picture(false, 24), 0});
        layout.movi.push_back({"01wb", std::string(100, 's'), 0x10});
    }
    return paths[empties] = folder.write("empty-run-" + std::to_string(empties) + ".avi", riff_test::buildAvi(layout).bytes);
}

void EmptySoundRun(benchmark::State& state) {
    const std::string& path = emptySoundRunMovie(static_cast<int>(state.range(0)));
    OpeningPass pass;
    for (auto _ : state) {
        pass.run(path, true);
        benchmark::DoNotOptimize(pass.index.getAlignedCount());
    }
    if (pass.index.getVideoCount() != 27) state.SkipWithError("wrong frame count");
    state.SetComplexityN(state.range(0));
}

// A movie of 1 GB without an index, as a download stopped before the end
// leaves it: pictures of `pictureBytes` (a key picture every 25) at 25 a
// second, each followed by the sound chunk of its time (MP3 at 128 kbit/s).
// Written chunk by chunk, once per shape.
const std::string& gigabyteMovie(int64_t pictureBytes) {
    static TempFolder folder;
    static std::map<int64_t, std::string> paths;
    auto found = paths.find(pictureBytes);
    if (found != paths.end()) return found->second;
    constexpr int64_t kFileBytes = int64_t{1} << 30;
    constexpr size_t kSoundBytes = 640;
    const int frames = static_cast<int>(kFileBytes / (pictureBytes + 8 + kSoundBytes + 8));
    riff_test::AviLayout layout = riff_test::plainMovie(1, 24, 25, 1, kSoundBytes);
    layout.video.length = static_cast<uint32_t>(frames);
    layout.audio.length = static_cast<uint32_t>(frames);
    layout.index = riff_test::IndexForm::none;
    const riff_test::AviFile shape = riff_test::buildAvi(layout);
    std::string head = shape.bytes.substr(0, static_cast<size_t>(shape.moviDataStart));
    const int64_t moviBytes = 4 + static_cast<int64_t>(frames) * (pictureBytes + 8 + kSoundBytes + 8);
    head.replace(static_cast<size_t>(shape.moviDataStart) - 8, 4, riff_test::le32(static_cast<uint32_t>(moviBytes)));
    head.replace(4, 4, riff_test::le32(static_cast<uint32_t>(shape.moviDataStart - 8 - 4 + moviBytes)));
    const std::string path = folder.file("gigabyte-" + std::to_string(pictureBytes) + ".avi");
    std::ofstream out(path, std::ios::binary);
    out << head;
    const std::string sound = riff_test::chunk("01wb", std::string(kSoundBytes, 'a'));
    for (int i = 0; i < frames; ++i) {
        out << riff_test::chunk("00dc", riff_test::mpeg4Picture(i % 25 == 0, static_cast<size_t>(pictureBytes)));
        out << sound;
    }
    return paths[pictureBytes] = path;
}

// Reading the whole file as `cat` does, in blocks of 128 KiB: what the open
// of a movie without an index is measured against. The first run warms the
// cache.
void ReadWholeFile(benchmark::State& state) {
    const std::string& path = gigabyteMovie(state.range(0));
    std::vector<char> block(128 * 1024);
    int64_t bytes = 0;
    for (auto _ : state) {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        bytes = 0;
        for (ssize_t got; (got = ::read(file, block.data(), block.size())) > 0;) bytes += got;
        ::close(file);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

// The least any walk of the chunk headers costs: a bare loop that reads a
// block at each header not already in the last block read, and nothing
// else. With a system call per picture this is the bound the opening pass
// below can come near, whatever it does about its own work.
void HeaderReadsOnly(benchmark::State& state) {
    const std::string& path = gigabyteMovie(state.range(0));
    const auto block = static_cast<size_t>(state.range(1));
    std::vector<unsigned char> bytes(block);
    int64_t chunks = 0;
    int64_t reads = 0;
    const auto read32 = [](const unsigned char* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    for (auto _ : state) {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int64_t end = ::lseek(file, 0, SEEK_END);
        // The movie data begins after the "movi" FourCC, in the first block.
        int64_t at = -1;
        const ssize_t first = ::pread(file, bytes.data(), block, 0);
        for (ssize_t i = 12; at < 0 && i + 4 <= first; ++i) {
            if (std::memcmp(&bytes[static_cast<size_t>(i)], "movi", 4) == 0) at = i + 4;
        }
        if (at < 0) state.SkipWithError("no movie data");
        int64_t held = 0;
        int64_t heldFrom = 0;
        chunks = 0;
        reads = 0;
        while (at >= 0 && at + 8 <= end) {
            if (at < heldFrom || at + 8 > heldFrom + held) {
                const ssize_t got = ::pread(file, bytes.data(), block, at);
                ++reads;
                if (got < 8) break;
                heldFrom = at;
                held = got;
            }
            const uint32_t size = read32(&bytes[static_cast<size_t>(at - heldFrom) + 4]);
            at += 8 + size + (size & 1);
            ++chunks;
        }
        ::close(file);
        benchmark::DoNotOptimize(chunks);
    }
    state.counters["chunks"] = static_cast<double>(chunks);
    state.counters["reads"] = static_cast<double>(reads);
}

// The opening pass over the movie of 1 GB without an index, as the player
// runs it (chunk headers only), and as it ran before (every chunk read).
void OpenWithoutIndex(benchmark::State& state) {
    const std::string& path = gigabyteMovie(state.range(0));
    const bool headersOnly = state.range(1) != 0;
    OpeningPass pass;
    pass.source.setMaxBufferSize(65536);
    for (auto _ : state) {
        pass.run(path, headersOnly);
        benchmark::DoNotOptimize(pass.index.getVideoCount());
    }
    if (pass.index.getVideoCount() != pass.index.getVideoFrameCount()) state.SkipWithError("wrong frame count");
    int32_t keys = 0;
    for (int32_t i = 0; i < pass.index.getVideoCount(); ++i) keys += (pass.index.getVideoFlags(i) & 0x10) != 0 ? 1 : 0;
    if (keys != (pass.index.getVideoCount() + 24) / 25) state.SkipWithError("wrong key pictures");
    state.counters["frames"] = pass.index.getVideoCount();
}

}  // namespace

BENCHMARK(ReadWholeFile)->ArgName("picture_bytes")->Arg(200000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(HeaderReadsOnly)
    ->ArgNames({"picture_bytes", "block"})
    ->Args({200000, 4096})
    ->Args({20000, 4096})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OpenWithoutIndex)
    ->ArgNames({"picture_bytes", "headers_only"})
    ->Args({200000, 1})
    ->Args({200000, 0})
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(IndexPass)->ArgName("audio_chunks_per_frame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkWalk)->ArgName("audio_chunks_per_frame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptySoundRun)
    ->ArgName("empty_sound_chunks")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(IndexPassAndAlignment)->ArgName("by_bytes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
