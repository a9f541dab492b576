#ifndef ZEMB_PLAYERS_MEDIA_MP3LEADIN_H
#define ZEMB_PLAYERS_MEDIA_MP3LEADIN_H

#include <cstdint>
#include <functional>

// How much of the MP3 sound before the point where playing resumes the
// decoder must take in (and play nothing of) for the frame at that point to
// come out as it does when the stream plays from its start.
//
// A layer III frame's main data may begin up to 511 bytes before its header
// (main_data_begin), in the frames before it, and its first samples come
// from the synthesis that the frame before it fed. So the frame just before
// the point goes in whole, and before it enough frames to hold 511 bytes of
// main data; each frame's header, check word and side information are
// counted at the most they take (38 bytes), so the count never falls short.
class Mp3LeadIn {
public:
    static constexpr int64_t reservoirBytes = 511;
    static constexpr int64_t frameOverheadBytes = 38;
    // The largest frame: 320 kbit/s at 32 kHz, padded.
    static constexpr int64_t largestFrameBytes = 1441;
    // For a point that may lie anywhere inside a frame (sound whose chunks
    // are no frames): the decoder starts at the first header it meets, so
    // the bytes before it (at most a frame) are lost, and the frame that
    // holds the point, the frames with 511 bytes of main data (at most eight
    // of the smallest, 96 bytes, and the one that completes it) and the
    // frame before the point must follow. Four of the largest frames hold
    // that for any MPEG-1 stream.
    static constexpr int64_t byteSpan = 4 * largestFrameBytes;
    // Units looked back at, at most: a run of empty or tiny units would
    // otherwise walk back through the whole stream.
    static constexpr int32_t maximumUnits = 64;

    // The units (chunks or samples of `framesPerUnit` frames each) just
    // before the point that the lead-in takes, at most `available`:
    // `sizeBefore(k)` answers the bytes of the k-th unit before the point
    // (1 is the one right before it).
    static int32_t unitsBefore(int32_t available, int32_t framesPerUnit,
                               const std::function<int64_t(int32_t)>& sizeBefore);
};

#endif
