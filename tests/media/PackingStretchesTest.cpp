// Where packing holds a movie's pictures back, stretch by stretch: the delay
// a seek to a key frame must know and the places of no picture the packing
// leaves, over streams written frame by frame as an AVI index (empty
// chunks) or an MP4 track (gaps in the decoding times) holds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "players/media/PackingStretches.h"

namespace {

std::string plane(char type, size_t bytes = 40) {
    return std::string("\0\0\x01\xB6", 4) + type + std::string(bytes, 'x');
}
const std::string kIntra = plane('\x10');
const std::string kPredicted = plane('\x50');
const std::string kBidirectional = plane('\x90');
// The not-coded picture where a packed stream shows its reference.
const std::string kPlaceholder = std::string("\0\0\x01\xB6\x50\x01", 6);

struct Frame {
    std::string bytes;
    bool key = false;
    // Picture places to the next frame (more: a gap in the times after it).
    int32_t span = 1;
};

class ScriptedFrames : public PackingStretches::Frames {
public:
    std::vector<Frame> frames;
    std::vector<int32_t> reads;

    int32_t count() override { return static_cast<int32_t>(frames.size()); }
    int32_t span(int32_t frame) override { return frames[frame].span; }
    int64_t size(int32_t frame) override { return static_cast<int64_t>(frames[frame].bytes.size()); }
    int32_t keyAtOrBefore(int32_t frame) override {
        for (; frame >= 0 && !frames[frame].key; --frame) {
        }
        return frame;
    }
    bool read(int32_t frame, const std::function<void(const unsigned char*, int64_t)>& inspect) override {
        reads.push_back(frame);
        const std::string& bytes = frames[frame].bytes;
        inspect(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
        return true;
    }

    // Pictures in order: a key frame, then `count` - 1 predicted ones.
    void inOrder(int32_t count) {
        frames.push_back({kIntra, true});
        for (int32_t k = 1; k < count; ++k) frames.push_back({kPredicted});
    }
    // A stream that starts to pack: its key frame, `empties` empty frames
    // (or, where `gap`, a gap of so many places after the key frame), then
    // `groups` groups of two B pictures.
    void packedStart(int32_t empties, int32_t groups, bool gap = false) {
        frames.push_back({kIntra, true, gap ? 1 + empties : 1});
        for (int32_t k = 0; k < empties && !gap; ++k) frames.push_back({""});
        packedGroups(groups);
    }
    // Groups of `bPictures` B pictures, the first packed with the
    // reference after it.
    void packedGroups(int32_t groups, int32_t bPictures = 2) {
        for (int32_t k = 0; k < groups; ++k) {
            frames.push_back({kPredicted + kBidirectional});
            for (int32_t b = 1; b < bPictures; ++b) frames.push_back({kBidirectional});
            frames.push_back({kPlaceholder});
        }
    }
    // A key picture of a packed stream alone in its frame.
    void packedKey() { frames.push_back({kIntra, true}); }
    int32_t lastKey() { return keyAtOrBefore(count() - 1); }
};

}  // namespace

// Packing that starts after the first 64 frames of pictures in order, where
// it was not looked for, and packing that stops: a key frame in the packed
// stretch shows its picture three places back (two B pictures and one empty
// frame more for the sound), the key frame that starts the packing and key
// frames of pictures in order none. The same in MP4, where a remux leaves a
// gap in the times instead of the empty frames. The places of no picture are
// the packing's empty frames alone.
TEST(PackingStretches, PackingThatStartsLateAndStops) {
    for (bool gap : {false, true}) {
        SCOPED_TRACE(gap ? "MP4: a gap in the times" : "AVI: empty frames");
        ScriptedFrames stream;
        stream.inOrder(75);
        const int32_t packingStart = stream.count();
        stream.packedStart(3, 4, gap);
        stream.packedKey();
        const int32_t packedKey = stream.lastKey();
        stream.packedGroups(4);
        stream.inOrder(30);
        const int32_t afterPacking = stream.lastKey();
        stream.inOrder(30);
        const int32_t later = stream.lastKey();
        PackingStretches packing(stream, 25);
        EXPECT_EQ(packing.delayAt(packedKey), 3);
        EXPECT_EQ(packing.delayAt(packingStart), 0);
        EXPECT_EQ(packing.delayAt(afterPacking), 0);
        EXPECT_EQ(packing.delayAt(later), 0);
        EXPECT_EQ(packing.delayAt(25), 0);
        EXPECT_EQ(packing.emptyPlaces(), 3);
        EXPECT_EQ(packing.emptyPlacesBefore(packingStart + 1), gap ? 3 : 0);
        EXPECT_EQ(packing.emptyPlacesBefore(packedKey), 3);
    }
}

// Parts joined in AVI: two empty frames end the pictures in order, then a
// packed part starts; in its MP4 remux both are gaps in the times, after
// the last picture in order and after the packed part's key frame, with no
// frame between them. A later key frame of the packed part holds its
// pictures back by the packing's three places alone (the two gaps made one
// run in MP4, and a seek there showed its pictures two places late).
TEST(PackingStretches, AGapBeforeAPackedPartIsNoPartOfItsDelay) {
    for (bool gap : {false, true}) {
        SCOPED_TRACE(gap ? "MP4: a gap in the times" : "AVI: empty frames");
        ScriptedFrames stream;
        stream.inOrder(50);
        if (gap) {
            stream.frames.back().span = 3;
        } else {
            stream.frames.push_back({""});
            stream.frames.push_back({""});
        }
        const int32_t packingStart = stream.count();
        stream.packedStart(3, 4, gap);
        stream.packedKey();
        const int32_t packedKey = stream.lastKey();
        stream.packedGroups(4);
        PackingStretches packing(stream, 25);
        EXPECT_EQ(packing.delayAt(packingStart), 0);
        EXPECT_EQ(packing.delayAt(packedKey), 3);
        EXPECT_EQ(packing.emptyPlaces(), 3);
    }
}

// Packing that starts within the first frames: the pictures in order before
// it hold nothing back (their key picture was shown three places early).
TEST(PackingStretches, PackingThatStartsEarlyHoldsNothingBeforeIt) {
    ScriptedFrames stream;
    stream.inOrder(25);
    stream.inOrder(25);
    stream.packedStart(3, 8);
    stream.packedKey();
    stream.packedGroups(8);
    PackingStretches packing(stream, 25);
    EXPECT_EQ(packing.delayAt(25), 0);
    EXPECT_EQ(packing.delayAt(stream.lastKey()), 3);
}

// A delay that grows on the way (the encoder takes two B pictures where it
// took one: one empty frame more), packing joined to packing of another
// encode, and a stream that packs from its start: the delay at a key frame
// is that of its own stretch.
TEST(PackingStretches, TheDelayOfEachStretch) {
    ScriptedFrames stream;
    stream.packedStart(1, 5);
    stream.packedKey();
    const int32_t first = stream.lastKey();
    stream.packedGroups(3);
    stream.frames.push_back({""});
    stream.packedGroups(3);
    stream.packedKey();
    const int32_t grown = stream.lastKey();
    stream.packedGroups(3);
    stream.inOrder(10);
    const int32_t joined = stream.count();
    stream.packedStart(2, 5);
    stream.packedKey();
    const int32_t second = stream.lastKey();
    stream.packedGroups(3);
    PackingStretches packing(stream, 25);
    EXPECT_EQ(packing.delayAt(first), 1);
    EXPECT_EQ(packing.delayAt(grown), 2);
    EXPECT_EQ(packing.delayAt(joined), 0);
    EXPECT_EQ(packing.delayAt(second), 2);
    EXPECT_EQ(packing.emptyPlaces(), 4);
}

// Two packed streams of the same settings joined (identical headers): the
// first ends with a packed frame whose reference no placeholder shows, the
// second packs after empty frames of its own. Its key frame holds nothing
// back, as a stream's first (it was held back by the first stream's runs
// as if its delay grew there); the key frames after it hold its own delay.
TEST(PackingStretches, AStreamJoinedAfterOneEndingInAPackedFrameStartsAfresh) {
    ScriptedFrames stream;
    stream.packedStart(3, 5);
    stream.packedKey();
    stream.packedGroups(3);
    stream.frames.push_back({kPredicted + kBidirectional});
    const int32_t joined = stream.count();
    stream.packedStart(3, 5);
    stream.packedKey();
    const int32_t second = stream.lastKey();
    stream.packedGroups(2);
    PackingStretches packing(stream, 25);
    EXPECT_EQ(packing.delayAt(joined), 0);
    EXPECT_EQ(packing.delayAt(second), 3);
    EXPECT_EQ(packing.emptyPlaces(), 6);
}

// Empty frames of pictures in order (dropped pictures, or the one a muxer
// writes after the first picture for the sound) are no packing: nothing is
// read for them, and nothing is held back.
TEST(PackingStretches, DroppedPicturesAreNoPacking) {
    ScriptedFrames stream;
    stream.frames.push_back({kIntra, true});
    stream.frames.push_back({""});
    for (int32_t k = 0; k < 200; ++k) stream.frames.push_back(k % 7 == 3 ? Frame{""} : Frame{kPredicted, k % 50 == 0});
    PackingStretches packing(stream, 25);
    EXPECT_EQ(packing.delayAt(stream.lastKey()), 0);
    EXPECT_EQ(packing.emptyPlaces(), 0);
    EXPECT_TRUE(stream.reads.empty());
}

// Times whose gaps sum past 2^31 picture places (a hostile MP4 of a key
// sample and 39,999 empty ones, each 65,536 picture times apart: one run)
// are counted whole, not wrapped round to a count below 0.
TEST(PackingStretches, GapsSummingPastTwoToThe31stAreCountedWhole) {
    ScriptedFrames frames;
    constexpr int32_t gaps = 40000;
    constexpr int32_t span = 65536;
    frames.frames.push_back({kIntra, true, span});
    for (int32_t k = 1; k < gaps; ++k) frames.frames.push_back({"", false, span});
    frames.packedGroups(2);
    frames.packedKey();
    PackingStretches stretches(frames, 25);
    EXPECT_EQ(stretches.emptyPlaces(), int64_t{span - 1} + int64_t{gaps - 1} * span);
    EXPECT_GE(stretches.delayAt(frames.lastKey()), 0);
}

// A muxer that starts the pictures after the sound writes its picture times
// as empty frames after the first picture, in the packing's run. Where the
// model keeps them as the start, the places beyond the B pictures in a row
// and the one picture time of a reordering start are the start, not held
// back: as many as the sound's encoder delay takes (none without sound or
// at 44.1 kHz, one at 22.05 kHz, three at 8 kHz). A model that does not
// keep them (MP4), or a run not right after the first picture (a packed
// part joined later), holds the whole run back.
TEST(PackingStretches, EmptyFramesBeyondThePackingAreTheMuxersStart) {
    struct Case {
        int32_t bPictures;
        int32_t empties;
        int32_t start;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{1, 2, 0}, Case{1, 3, 1}, Case{1, 5, 3}, Case{2, 3, 0}, Case{2, 4, 1}}) {
        SCOPED_TRACE(std::to_string(c.bPictures) + " B pictures, " + std::to_string(c.empties) + " empty frames");
        ScriptedFrames stream;
        stream.frames.push_back({kIntra, true});
        for (int32_t k = 0; k < c.empties; ++k) stream.frames.push_back({""});
        stream.packedGroups(4, c.bPictures);
        stream.packedKey();
        const int32_t key = stream.lastKey();
        stream.packedGroups(4, c.bPictures);
        PackingStretches kept(stream, 25);
        kept.keepMuxerStart();
        EXPECT_EQ(kept.startPlaces(), c.start);
        EXPECT_EQ(kept.delayAt(key), c.empties - c.start);
        EXPECT_EQ(kept.emptyPlaces(), c.empties - c.start);
        PackingStretches whole(stream, 25);
        EXPECT_EQ(whole.startPlaces(), 0);
        EXPECT_EQ(whole.delayAt(key), c.empties);
    }
    ScriptedFrames joined;
    joined.inOrder(10);
    joined.packedStart(5, 4);
    PackingStretches kept(joined, 25);
    kept.keepMuxerStart();
    EXPECT_EQ(kept.startPlaces(), 0);
    EXPECT_EQ(kept.emptyPlaces(), 5);
}

// A stream cut at a key picture whose time counts a second from the picture
// before it (which the file does not hold), packed from the next frame on:
// the sound runs ahead by the packing's delay (its B pictures in a row and
// the muxer's one). An encode's own first picture, empty frames after the
// key, or pictures in order after it are no such cut.
TEST(PackingStretches, ACutAtAKeyPictureTellsTheDelayItLost) {
    // A key picture whose time base counts one second (bits 00 10 1...).
    const std::string cutKey = plane('\x28');
    struct Case {
        const char* what;
        std::string key;
        int32_t empties;
        int32_t bPictures;
        bool packed;
        int32_t ahead;
    };
    for (const Case& c : {Case{"cut, two B pictures", cutKey, 0, 2, true, 3},
                          Case{"cut, one B picture", cutKey, 0, 1, true, 2},
                          Case{"the encode's first picture", kIntra, 0, 2, true, 0},
                          Case{"empty frames after the key", cutKey, 3, 2, true, 0},
                          Case{"pictures in order", cutKey, 0, 0, false, 0}}) {
        SCOPED_TRACE(c.what);
        ScriptedFrames stream;
        stream.frames.push_back({c.key, true});
        for (int32_t k = 0; k < c.empties; ++k) stream.frames.push_back({""});
        if (c.packed) {
            stream.packedGroups(4, c.bPictures);
        } else {
            for (int32_t k = 0; k < 8; ++k) stream.frames.push_back({kPredicted});
        }
        PackingStretches stretches(stream, 25);
        EXPECT_EQ(stretches.cutAheadPlaces(), c.ahead);
    }
}
