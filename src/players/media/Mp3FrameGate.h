#ifndef ZEMB_PLAYERS_MEDIA_MP3FRAMEGATE_H
#define ZEMB_PLAYERS_MEDIA_MP3FRAMEGATE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "players/media/MpegAudioFrameHeader.h"

// Stands between an MP3 stream's bytes and the decoder: only whole layer III
// frames of the stream's own rate pass, each as one piece; every other byte
// is damage and is dropped here. Damaged sound can hold bytes that read as
// the header of a layer I or II frame, and the decoder library, meeting such
// a header while it looks for its place again, prints its complaints about
// it on the process's standard error whatever it is told, over the player's
// report; it never sees them now.
//
// The rate is the one of the first frame passed, taken from the stream
// itself (an MP4 sound track's description may give none); frames of
// another layer are known as such before it. Where the stream's format
// gives a rate, frames of another rate met before the first frame passed
// (damage that a seek's first bytes lie in) are known as such too, once
// frames of that rate follow them within `lookAheadBytes`; else they are
// the stream (movies of two rates joined, or a format that gives a wrong
// rate), as without a rate given. A frame is
// passed where it follows the frame before it without a gap, or, after
// bytes were dropped (and at the start), where the bytes right after it
// begin another frame of the same kind: one header alone in damaged bytes is
// no frame. A frame of free format (its header gives no length) ends where
// the next header of the same kind begins.
//
// Dropped bytes that hold chained frames of another layer or rate (each
// header's length leads to the next header, or to the frame passed after
// them) stood in the place of frames of the stream: damage that overwrote
// sound in place. The frame passed after such a run says how many frames of
// the stream its bytes stand for, at the mean length of the frames passed,
// so the sound after it can keep its time (where no frame passed before
// the run, as when a seek's first bytes lie in it, at the length of that
// frame). Junk and a lone header stand for nothing: bytes put in cannot be
// told from bytes that replaced sound, and a container that lost sound adds
// its own silence.
class Mp3FrameGate {
public:
    struct Frame {
        // Counted over every byte appended since the gate was made or
        // cleared.
        int64_t offset = 0;
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        // Frames of the stream that the dropped bytes right before this
        // one stand for (0 unless they were chained frames of another
        // layer or rate).
        int64_t lostFramesBefore = 0;
        // Where the bytes dropped right before this frame begin (`offset`
        // when none were).
        int64_t droppedFrom = 0;
        // Whether those bytes are damage within the stream: a frame of it
        // passed before them. Bytes dropped before the first frame (the
        // search for the stream's start after the gate was made) are not.
        bool droppedWithin = false;
    };

    // The longest a frame of free format may be (640 kbit/s at 32 kHz).
    static constexpr size_t mostFreeFormatBytes = 2881;
    // How far frames of the rate given are looked for after frames of
    // another rate before the first frame passed: longer stretches of
    // another rate are the stream's.
    static constexpr size_t lookAheadBytes = 8192;

    // `givenRate`: the rate the stream's format gives (0 where it gives
    // none).
    explicit Mp3FrameGate(uint32_t givenRate = 0) : givenRate_(givenRate) {}

    void append(const unsigned char* bytes, size_t size);
    // The next frame that passes, its bytes valid until the next call;
    // false while the bytes held end inside one (or cannot yet tell
    // whether one passes).
    bool next(Frame* frame);
    // Bytes dropped as damage since the gate was made.
    int64_t droppedBytes() const { return dropped_; }
    // Samples a channel in one frame of the stream (0 before one passed).
    uint32_t samplesPerFrame() const { return samplesPerFrame_; }

private:
    // The header at `at` if it starts a frame of the stream's kind.
    bool kindAt(size_t at, MpegAudioFrameHeader* header) const;
    // The length of the frame at `at` whose header is `header`; 0 while
    // the bytes held cannot tell (a free-format frame not yet ended).
    size_t lengthAt(size_t at, const MpegAudioFrameHeader& header, bool* damaged) const;
    // The rate frames are of the stream's by: the one found, or the one
    // given before a frame passed (0 when neither is known).
    uint32_t streamRate() const { return sampleRate_ != 0 ? sampleRate_ : givenRate_; }
    enum class Ahead { unknown, found, none };
    // Whether two chained frames of the rate given begin within
    // lookAheadBytes of start_; unknown while the bytes held cannot tell.
    Ahead givenRateAhead() const;
    void drop(size_t count);
    // Drops the byte at start_ after noting whether it begins a frame of
    // another layer or rate, and whether one dropped before leads to it.
    void dropOne();
    // How many frames of the stream the run dropped before the frame at
    // start_, `length` bytes long, stands for; forgets the run.
    int64_t lostFramesBefore(size_t length);

    std::vector<unsigned char> held_;
    // The first byte of held_ not passed or dropped, and its offset.
    size_t start_ = 0;
    int64_t offset_ = 0;
    uint32_t givenRate_ = 0;
    uint32_t sampleRate_ = 0;
    // Whether the next byte follows a passed frame directly.
    bool inStep_ = false;
    // Whether a frame passed since the gate was made.
    bool synced_ = false;
    int64_t dropped_ = 0;
    uint32_t samplesPerFrame_ = 0;
    // Frames passed and their bytes: their mean length turns a run of
    // dropped bytes into frames.
    int64_t passedFrames_ = 0;
    int64_t passedBytes_ = 0;
    // Where the last frame passed ended: the dropped run begins there.
    int64_t runStart_ = 0;
    // Where each frame of another layer or rate dropped in the run would
    // end, and how many of them began where one before ended.
    std::vector<int64_t> foreignEnds_;
    int links_ = 0;
};

#endif
