#ifndef ZEMB_PLAYERS_MEDIA_MPGLIB_H
#define ZEMB_PLAYERS_MEDIA_MPGLIB_H

// The mpglib calls the MP3 strategy is written against, over libmpg123:
// input is fed in pieces of any size, each decodeMP3 call decodes at most one
// frame into signed 16-bit native-endian PCM at the stream's own sample
// rate, without gapless trimming (so every frame's samples come out, as the
// stream's timing counts them).

#include <utility>
#include <vector>

#include "players/media/Mp3FrameGate.h"

struct mpg123_handle_struct;

constexpr int MP3_ERR = -1;
constexpr int MP3_OK = 0;
constexpr int MP3_NEED_MORE = 1;

// One decoder. `outputChannels` is read by InitMP3: 1 or 2 makes every
// frame come out with that many channels (mono mixed down, or doubled into
// both), so the PCM always matches the format the renderer opened with; 0
// keeps each frame's own.
//
// `frameOffset` is where the frame decoded last began in the input: its
// header's byte, counted over all the bytes fed since InitMP3 (bytes that an
// error or the gate dropped included); `frameBytes` how long it is, header
// and padding included (0 when the library cannot say).
//
// Bytes that are no layer III frame of the stream's rate are dropped before
// the library sees them (Mp3FrameGate), as the library itself drops a
// damaged stretch. Where the gate says dropped bytes stood in the place of
// frames of the stream, `silenceSamples` tells, with the frame decoded, how
// many samples a channel of silence come before it, and `silenceFrom` where
// in the input those bytes began. So do frames the library refuses: its
// feed starts afresh, losing the frames it was given and had not decoded,
// and the input the gate holds goes on to the new feed. Damaged bytes dropped within the stream
// that stand for no frames are told as `damagedBytes` (from
// `damagedFrom`).
struct MpgLibState {
    int outputChannels = 0;
    // The rate the stream's format gives (0 where none), read by InitMP3:
    // frames of another rate in damage before the first frame of the
    // stream are known by it (Mp3FrameGate).
    unsigned givenRate = 0;
    mpg123_handle_struct* handle = nullptr;
    long long frameOffset = 0;
    int frameBytes = 0;
    // Bytes fed since InitMP3.
    long long fed = 0;
    // The library sees only the whole frames the gate passes.
    Mp3FrameGate gate;
    // Where the library's input (counted from the open of its current feed)
    // stands in the bytes fed: one pair (library's offset, offset fed) for
    // each run of frames passed without a gap between them.
    long long libraryFed = 0;
    std::vector<std::pair<long long, long long>> runs;
    // The offsets fed of the frames the library was given and has not
    // decoded yet (it reads a frame ahead).
    std::vector<long long> undecoded;
    // What the gate dropped before a frame fed, in the order fed.
    struct Dropped {
        // Offsets fed of the frame and of the first byte dropped before it.
        long long offset = 0;
        long long from = 0;
        // Samples a channel of silence they stand for.
        long long silenceSamples = 0;
        // Damaged bytes that stand for nothing.
        long long damagedBytes = 0;
    };
    std::vector<Dropped> dropped;
    // What was lost where the library refused a frame (the frames it held
    // and the drops due with them), told with the next frame fed.
    Dropped lost;
    // Samples a channel of silence that come before the frame decoded last,
    // and the offset fed where the bytes they stand for began.
    long long silenceSamples = 0;
    long long silenceFrom = 0;
    // Damaged bytes dropped before the frame decoded last that stand for
    // nothing, and the offset fed of the first.
    long long damagedBytes = 0;
    long long damagedFrom = 0;
};

// False when the decoder cannot be made; the state then holds none.
bool InitMP3(MpgLibState* state);
// Appends `inSize` bytes of input (none when `in` is null), then decodes the
// next frame: MP3_OK with its bytes in `out` (*done of them, at most
// `outSize`), MP3_NEED_MORE when no whole frame is held, MP3_ERR when the
// data cannot be decoded. After MP3_ERR the next call goes on with the
// frame after those lost (the input held is kept), told as silence before
// it.
int decodeMP3(MpgLibState* state, const unsigned char* in, int inSize, unsigned char* out, int outSize, int* done);
void ExitMP3(MpgLibState* state);

#endif
