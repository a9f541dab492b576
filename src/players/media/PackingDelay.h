#ifndef ZEMB_PLAYERS_MEDIA_PACKINGDELAY_H
#define ZEMB_PLAYERS_MEDIA_PACKINGDELAY_H

#include <cstdint>

// Finds by how many picture times a file holds back the pictures of an
// MPEG-4 stream whose encoder packs each reference with the B picture
// before it into one frame: that encoder writes its first picture, then an
// empty frame for every picture of its delay (a muxer that interleaves the
// sound one more), and from then on each frame shows the picture so many
// places before its own. Fed the stream's first frames in file order, each
// with its place in picture times from the first frame (an empty frame has
// one too, and in MP4 a gap in the decode times stands for them), it reads
// the coding type of every video object plane (start code 00 00 01 B6):
// the first frame that holds a reference followed by a B picture is the
// first packed frame, and its B picture is the picture after all those
// coded before it. A frame that starts with a B picture (B pictures sent as
// they are coded), or none packed within `mostFrames`, gives 0.
class PackingDelay {
public:
    static constexpr int32_t mostFrames = 64;
    // The delay never exceeds what the decoder reports.
    static constexpr int32_t mostDelay = 7;

    // The next frame's bytes and its place. Answers whether more frames
    // are wanted.
    bool add(int64_t place, const unsigned char* bytes, int64_t length);
    // Picture times; 0 while none is known.
    int32_t delay() const { return delay_; }
    bool isDone() const { return done_; }

private:
    // Pictures coded in the frames before.
    int64_t pictures_ = 0;
    int32_t frames_ = 0;
    int32_t delay_ = 0;
    bool done_ = false;
};

#endif
