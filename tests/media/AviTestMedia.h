// Test movies of the AVI reader: made on demand by tests/fixtures/make-avi.sh
// into the build folder, described by ffprobe and split by ffmpeg, and
// read through the player's chain the way its play model reads them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "RunProgram.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/IndexFilter.h"
#include "players/media/SourceFilter.h"

namespace avi_test {

// Path of a file of make-avi.sh, made first when it is missing; empty when
// it could not be made.
std::string moviePath(const std::string& name);

// Path of a clip of make-mp4.sh, made first when it is missing; empty when
// it could not be made.
std::string mp4ClipPath(const std::string& name);
// The bytes of a clip of make-mp4.sh, made first when it is missing; empty
// when it could not be made.
std::string mp4ClipBytes(const std::string& name);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

using test_support::runProgram;

// The streams of a file as ffprobe reports them: one map of field to text
// per stream, in stream order.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string& path);
// Decode timestamps of the key-frame packets of video stream 0.
std::vector<int64_t> probeKeyFrames(const std::string& path);
// The bytes of stream `map` ("0:v:0", "0:a:0") copied out by ffmpeg.
std::string copyStream(const std::string& path, const std::string& map, const std::string& format);

// The frames of an MP3 file, each as it stands (header included).
std::vector<std::string> mp3Frames(const std::string& bytes);

// A chain over a source: source -> chunk filter -> index filter -> index,
// with its pool.
struct Chain {
    explicit Chain(std::unique_ptr<SourceFilter> source);
    ~Chain();

    // Reads from the start through the index filter as the play model's
    // opening pass does; keeps the header chunk, releases the rest, and
    // answers the type names in order.
    std::vector<std::string> indexPass();
    // Positions the source at the movi data start and reads the chunks in
    // file order through the chunk filter; each chunk is given to `take`
    // (which must not keep it), with its file position.
    template <typename Take>
    void playPass(Take take);
    // One chunk from the chunk filter (null at the end).
    std::unique_ptr<AVIChunk> next();
    void release(AVIChunk* chunk) { releaseChunk(chunk, &pool.pool); }

    media_test::TestPool pool;
    std::unique_ptr<SourceFilter> source;
    AviChunkFilter chunks;
    IndexFilter indexFilter;
    IndexAVI index;
    std::unique_ptr<HeaderChunk> header;
};

// A chain over a file (FileSourceFilter) or over bytes (StreamSourceFilter).
std::unique_ptr<Chain> fileChain(const std::string& path);
std::unique_ptr<Chain> bytesChain(const std::string& bytes, int32_t maxBufferSize = 1000, bool bufferReads = false);

template <typename Take>
void Chain::playPass(Take take) {
    const int64_t start = header ? header->getTotalSize() : 0;
    source->seekFromBeginning(start);
    chunks.reset();
    for (;;) {
        const int64_t position = start + chunks.getStreamPosition();
        std::unique_ptr<AVIChunk> chunk = next();
        if (!chunk) return;
        take(*chunk, position);
        release(chunk.release());
    }
}

}  // namespace avi_test
