#ifndef ZEMB_PLAYERS_MEDIA_PACKINGDELAY_H
#define ZEMB_PLAYERS_MEDIA_PACKINGDELAY_H

#include <cstdint>

// Finds by how many picture times a file holds back the pictures of an
// MPEG-4 stream whose encoder packs each reference with the B picture
// before it into one frame: that encoder writes its first picture, then an
// empty frame for every picture of its delay (a muxer that interleaves the
// sound one more), and from then on each frame shows the picture so many
// places before its own. Fed a stream's frames in file order from where it
// starts (the movie's first frame, or the key picture of a stream joined
// to another), each with its place in picture times from there (an empty
// frame has one too, and in MP4 a gap in the decode times stands for
// them), it reads the coding type of every video object plane (start code
// 00 00 01 B6): the first frame that holds a reference followed by a B
// picture is the first packed frame, and its B picture is the picture after
// all those coded before it. A B picture counts only where the frame holds
// room for its header after its start code, as the decoder reads it: a
// stray start code at a frame's end is no picture. A frame that starts with
// a B picture (B pictures sent as they are coded), or none packed within
// `mostFrames`, gives 0.
class PackingDelay {
public:
    static constexpr int32_t mostFrames = 64;
    // The delay never exceeds what the decoder reports.
    static constexpr int32_t mostDelay = 7;

    // `timeIncrementResolution` is the one the stream's layer header gives
    // (0 when unknown): it sets the width of a picture header's time.
    explicit PackingDelay(int32_t timeIncrementResolution = 0) : resolution_(timeIncrementResolution) {}

    // The next frame's bytes and its place. Answers whether more frames
    // are wanted.
    bool add(int64_t place, const unsigned char* bytes, int64_t length);
    // Picture times; 0 while none is known.
    int32_t delay() const { return delay_; }
    bool isDone() const { return done_; }
    // Whether a packed frame came.
    bool isPacked() const { return packed_; }

    // Whether a frame holds a reference followed by a B picture with room
    // for its header: a packed frame.
    static bool isPackedFrame(const unsigned char* bytes, int64_t length, int32_t timeIncrementResolution);
    // Whether a frame holds a B picture with room for its header.
    static bool holdsBPicture(const unsigned char* bytes, int64_t length, int32_t timeIncrementResolution);
    // How many of a frame's pictures are B pictures with room for their
    // header; `pictures`, where given, tells how many it holds in all.
    static int bPictureCount(const unsigned char* bytes, int64_t length, int32_t timeIncrementResolution,
                             int* pictures = nullptr);
    // The whole seconds the frame's first picture header counts from the
    // picture coded before it (its time base: MPEG-4 counts a picture's
    // time from the one before); -1 where the frame holds no picture.
    static int32_t secondsFromPictureBefore(const unsigned char* bytes, int64_t length);

private:
    // The coding types of the frame's pictures in order (0 I, 1 P, 2 B,
    // 3 S), at most two; answers how many it holds. `bCount`, where given,
    // counts the B pictures among all of them.
    static int pictureTypes(const unsigned char* bytes, int64_t length, int32_t resolution, int types[2],
                            int* bCount = nullptr);

    int32_t resolution_;
    // Pictures coded in the frames before.
    int64_t pictures_ = 0;
    int32_t frames_ = 0;
    int32_t delay_ = 0;
    bool done_ = false;
    bool packed_ = false;
};

#endif
