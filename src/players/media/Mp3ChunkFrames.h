#ifndef ZEMB_PLAYERS_MEDIA_MP3CHUNKFRAMES_H
#define ZEMB_PLAYERS_MEDIA_MP3CHUNKFRAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "players/media/MpegAudioFrameHeader.h"

// The MP3 frames that the first chunks of a sound stream hold, read from
// their bytes: what a stream header that lies about its chunks is checked
// against. Muxers write each chunk as a whole number of frames, or cut the
// stream into chunks of a fixed size wherever the frames fall; the frames'
// own headers tell their length in samples and in bytes either way.
//
// A stream may begin with an ID3v2 tag (an MP3 file's bytes copied in
// whole), which holds no sound: it is passed over, and counted only where
// a frame header stands right after it.
class Mp3ChunkFrames {
public:
    // Bytes past the tag that are enough to judge the chunks by: a few
    // frames of any rate.
    static constexpr int64_t wantedBytes = 8 * 1441;
    // Chunks read at most, and bytes: a hostile tag size or a run of empty
    // chunks does not make the whole stream read.
    static constexpr int32_t mostChunks = 64;
    static constexpr int64_t mostBytes = 1 << 20;

    // The payloads of the stream's first chunks, in order, empty ones too.
    explicit Mp3ChunkFrames(const std::vector<std::string>& chunks);

    // The bytes of an ID3v2 tag at the start of `bytes` (its header, body
    // and footer), as its header gives them; 0 where none starts there.
    static int64_t tagBytesAt(const std::string& bytes);
    // Whether more chunks are wanted after these, to read past the tag and
    // a few frames.
    static bool wantsMore(const std::vector<std::string>& chunks);

    // Whether a frame header was found (right after the tag, or within the
    // first frame's length of the start).
    bool found() const { return frames_ > 0; }
    // The first frame's header.
    const MpegAudioFrameHeader& first() const { return first_; }
    // The bytes before the first frame that hold no sound: the tag.
    int64_t soundStart() const { return tag_; }
    // The frames each chunk holds, where every chunk read that holds bytes
    // (the tag aside) is a whole number of frames and all hold the same
    // number; 0 where a chunk cuts a frame, or their numbers differ.
    int32_t framesPerChunk() const { return framesPerChunk_; }
    // The frames' bytes a second: their bit rate where every frame read
    // has the first one's (a constant rate, exact for the whole stream),
    // else the average of those read; 0 without frames.
    double bytesPerSecond() const;
    bool constantBitrate() const { return frames_ > 0 && constantBitrate_; }
    // The size of the middle one of the chunks read that hold bytes: a
    // chunk as the stream holds them, whatever its first chunk holds.
    int64_t typicalChunkBytes() const { return typicalChunk_; }

private:
    void walk(const std::string& stream, const std::vector<int64_t>& ends);

    MpegAudioFrameHeader first_;
    int64_t tag_ = 0;
    int64_t frames_ = 0;
    int64_t frameBytes_ = 0;
    int64_t frameSamples_ = 0;
    int32_t framesPerChunk_ = 0;
    int64_t typicalChunk_ = 0;
    bool constantBitrate_ = true;
};

#endif
