// Test media and references of the decoder contexts: the video clips of
// tests/fixtures/make-video.sh, pictures written by tools/tavlon-decode,
// ffmpeg's PCM of a movie's sound, and two scripted inputs that stand where
// the sync layers do. Not part of the player.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "players/media/Chunk.h"
#include "players/media/Filter.h"

namespace decoder_test {

// Path of a clip of make-video.sh (made first when it is missing, cached
// beside the codec tests' clips); empty when it could not be made.
std::string clipPath(const std::string& name);

// The first audio stream of a file decoded by ffmpeg's floating-point MP3
// decoder, as signed 16-bit samples.
std::vector<int16_t> ffmpegPcm(const std::string& path);

// Bytes of one picture of the core's output format at a stride of the
// picture width (RGB24 rows padded to 4 bytes), as tavlon-decode writes them.
size_t pictureBytes(int32_t coreFormat, int32_t width, int32_t height);

// The pictures tavlon-decode writes for a clip with post-processing
// `level` and the core output format; empty when the tool failed.
std::vector<std::string> toolPictures(const std::string& clip, int32_t coreFormat, int32_t width, int32_t height,
                                      int32_t level);

// Samples as 16-bit values from PCM bytes (host order).
std::vector<int16_t> samples(const std::string& pcm);
// The largest difference between two sample lists of the same length, or
// -1 when their lengths differ.
int maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b);

// Serves bytes the way the audio sync layer does: one flagged chunk of
// exactly the requested size (fewer at the end) per CHUNK read, its buffer
// from the pool.
class ByteChunkFilter : public Filter {
public:
    explicit ByteChunkFilter(ObjectPool* pool, std::string bytes = std::string());
    void read(ReadRequest& request) override;
    void rewind() { position_ = 0; }
    int reads = 0;

private:
    std::string bytes_;
    size_t position_ = 0;
};

// Serves scripted video frames, one AVI video chunk per read (payload after
// the 8-byte chunk header), each with its time.
class FrameChunkFilter : public Filter {
public:
    struct Frame {
        std::string payload;
        double time = 0.0;
    };
    explicit FrameChunkFilter(ObjectPool* pool) { setPool(pool); }
    void add(std::string payload, double time) { frames_.push_back({std::move(payload), time}); }
    void read(ReadRequest& request) override;

private:
    std::deque<Frame> frames_;
};

}  // namespace decoder_test
