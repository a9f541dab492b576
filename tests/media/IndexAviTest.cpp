// The frame index: offset forms, sound alignment by bytes, by MP3 frames
// and by chunk duration, the walks and key-frame searches.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "players/media/IndexAVI.h"
#include "players/media/XingHeader.h"

namespace {

// Video entries with the given flags, 10 bytes apart, from an "idx1" whose
// offsets count from the movi FourCC.
void addVideo(IndexAVI& index, std::initializer_list<uint32_t> flags) {
    for (uint32_t f : flags) index.addVideoEntry(4 + 10 * index.getVideoCount(), 10, f, 10);
}

// `count` audio chunks of `size` bytes.
void addAudio(IndexAVI& index, int count, int32_t size) {
    for (int i = 0; i < count; ++i) index.addAudioEntry(10000 + i, size, static_cast<int64_t>(i) * size);
}

std::unique_ptr<XingHeader> xing(bool mpeg1) {
    auto header = std::make_unique<XingHeader>();
    header->isMpeg1 = mpeg1 ? 1 : 0;
    return header;
}

}  // namespace

// Whatever form the file's index has, an entry stores the chunk header's
// file position - M + 12; the first entry decides the form.
TEST(IndexAvi, OffsetFormsGiveTheSameEntries) {
    IndexAVI relative;
    relative.setMoviOffset(2048);
    relative.setRelativeOffsets(0);  // the first entry overrides it
    relative.addVideoEntry(4, 100, 16, 100);
    relative.addAudioEntry(2048 + 200, 50, 0);  // later entries keep the form
    EXPECT_EQ(relative.getRelativeOffsets(), 1);
    EXPECT_EQ(relative.getVideoOffset(0), 12);
    EXPECT_EQ(relative.getVideoOffset(0) + relative.getMoviOffset() - 12, 2048);
    EXPECT_EQ(relative.getAudioOffset(0), 2048 + 208);

    IndexAVI absolute;
    absolute.setMoviOffset(2048);
    absolute.setRelativeOffsets(1);
    absolute.addAudioEntry(2048, 50, 0);
    absolute.addVideoEntry(4, 100, 16, 100);
    EXPECT_EQ(absolute.getRelativeOffsets(), 0);
    EXPECT_EQ(absolute.getAudioOffset(0), 12);
    EXPECT_EQ(absolute.getVideoOffset(0), 4 - 2048 + 12);
    EXPECT_EQ(absolute.getAudioTotalBytes(), 50);

    // Offsets past 2 GiB and 4 GiB stay whole.
    IndexAVI large;
    large.setMoviOffset(4096);
    large.addVideoEntry(4, 10, 0, 10);
    large.addVideoEntry(0xF0000000u, 10, 0, 10);
    large.addVideoEntry(int64_t{5} << 32, 10, 0, 10);
    EXPECT_EQ(large.getVideoOffset(1), int64_t{0xF0000000u} + 8);
    EXPECT_EQ(large.getVideoOffset(2), (int64_t{5} << 32) + 8);
}

TEST(IndexAvi, GettersClampAndAnswerZeroWhenEmpty) {
    IndexAVI index;
    EXPECT_EQ(index.getVideoOffset(0), 0);
    EXPECT_EQ(index.getVideoSize(3, 1), 0);
    EXPECT_EQ(index.getAudioOffset(-1), 0);
    EXPECT_EQ(index.getAudioIndexForFrame(5), 0);
    EXPECT_EQ(index.getAudioSkipBytes(5), 0);
    EXPECT_EQ(index.getAudioSkipSamples(5, 44100), 0);
    EXPECT_EQ(index.countVideoEntriesTo(100, 3), 0);
    EXPECT_EQ(index.countAudioBytesTo(100, 3), 0);
    EXPECT_EQ(index.findNextKeyFrame(0), -1);
    EXPECT_EQ(index.findPreviousKeyFrame(0), -1);
    index.alignAudio();  // nothing to align

    addVideo(index, {16, 0, 0});
    EXPECT_EQ(index.getVideoOffset(3), index.getVideoOffset(2));   // the count names the last entry
    EXPECT_EQ(index.getVideoOffset(-1), index.getVideoOffset(2));  // so does any index out of range
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(index.getVideoSize(i, 1), index.getVideoSize(i, 0));
}

TEST(IndexAvi, KeyFrameSearches) {
    IndexAVI index;
    addVideo(index, {16, 0, 0, 0, 0, 0, 17, 0x10});
    struct Case {
        int32_t i;
        int32_t next;
        int32_t previous;
    };
    // Flags holding 16 with other bits are no key frame (entry 6).
    for (const Case& c : {Case{0, 0, 0}, Case{1, 7, 0}, Case{5, 7, 0}, Case{6, 7, 0}, Case{7, 7, 7}, Case{8, -1, 7},
                          Case{-1, -1, -1}}) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(index.findNextKeyFrame(c.i), c.next);
        EXPECT_EQ(index.findPreviousKeyFrame(c.i), c.previous);
    }
    IndexAVI onlyFirst;
    addVideo(onlyFirst, {16, 0, 0, 0, 0, 0});
    EXPECT_EQ(onlyFirst.findNextKeyFrame(1), -1);
    EXPECT_EQ(onlyFirst.findPreviousKeyFrame(5), 0);
}

// A remux of a packed stream marks the not-coded placeholder (a few bytes)
// after each key picture as a key frame too: decoding cannot start there,
// so no search answers it, whatever its flags; an empty chunk and a
// picture of 8 bytes marked so stay key frames. (A seek past the last key
// picture landed on its placeholder: black, then smear.)
TEST(IndexAvi, APlaceholderMarkedAsAKeyFrameIsNone) {
    IndexAVI index;
    // Sizes: key picture, placeholder (key), picture, placeholder, key
    // picture, placeholder (key), empty (key), 8 bytes (key).
    const int32_t sizes[] = {900, 6, 500, 6, 800, 7, 0, 8};
    const uint32_t flags[] = {16, 16, 0, 0, 16, 16, 16, 16};
    for (size_t k = 0; k < 8; ++k) index.addVideoEntry(4 + 1000 * static_cast<int64_t>(k), sizes[k], flags[k], sizes[k]);
    const bool keys[] = {true, false, false, false, true, false, true, true};
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(index.isKeyFrame(k), keys[k]) << k;
    EXPECT_EQ(index.findPreviousKeyFrame(5), 4);
    EXPECT_EQ(index.findNextKeyFrame(1), 4);
    EXPECT_EQ(index.findNextKeyFrame(5), 6);
    // 100 % of the movie: the last key frame, the 8-byte picture.
    EXPECT_EQ(index.findKeyFrameAtShare(100.0), 7);
    IndexAVI remux;
    for (size_t k = 0; k < 6; ++k) remux.addVideoEntry(4 + 1000 * static_cast<int64_t>(k), sizes[k], flags[k], sizes[k]);
    EXPECT_EQ(remux.findKeyFrameAtShare(99.0), 4);
}

// Key frames at 0, 10 and 20 of 30, each followed in the file by two frames
// shown before it: a share is taken by what is shown, so a key frame just
// before the share is the one shown at or after it when its leading frames
// reach the share, and the model is asked only of that one.
TEST(IndexAvi, ShareSearchByTheFramesShown) {
    IndexAVI index;
    for (int i = 0; i < 30; ++i) addVideo(index, {i % 10 == 0 ? 16u : 0u});
    struct Case {
        double percent;
        int32_t byFile;
        // Each key picture after the first shown two frames after its own
        // (B pictures of an open group after it), or two before it (a
        // packed stream's delay).
        int32_t byShownLater;
        int32_t byShownEarlier;
    };
    // 37 % of 30 frames is frame 11.1, 40 % frame 12, 43.4 % frame 13.02,
    // 63.4 % frame 19.02.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{37, 20, 10, 20}, Case{40, 20, 10, 20}, Case{43.4, 20, 20, 20},
                          Case{33.4, 10, 10, 20}, Case{63.4, 20, 20, 20}, Case{99, 20, 20, 20},
                          Case{100, 20, 20, 20}}) {
        SCOPED_TRACE(c.percent);
        for (const int32_t shift : {2, -2}) {
            std::vector<int32_t> asked;
            const auto shownAt = [&asked, shift](int32_t key) {
                asked.push_back(key);
                return key == 0 ? 0 : key + shift;
            };
            EXPECT_EQ(index.findKeyFrameAtShare(c.percent), c.byFile);
            EXPECT_EQ(index.findKeyFrameAtShare(c.percent, shownAt), shift > 0 ? c.byShownLater : c.byShownEarlier)
                << "shown " << shift << " frames from the key frame";
            // The key frames around the share, no other.
            EXPECT_LE(asked.size(), 3u);
            for (int32_t key : asked) EXPECT_EQ(key % 10, 0);
        }
    }
}

// 25 frames a second, 16000 audio bytes a second, chunks of 3200 bytes.
TEST(IndexAvi, AlignsByBytes) {
    IndexAVI index;
    index.setFrameRate(25.0);
    index.setAudioBytesPerSecond(16000.0);
    addVideo(index, {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    addAudio(index, 3, 3200);
    index.alignAudio();
    for (int32_t frame = 0; frame < 5; ++frame) EXPECT_EQ(index.getAudioIndexForFrame(frame), 0) << frame;
    for (int32_t frame = 5; frame < 10; ++frame) EXPECT_EQ(index.getAudioIndexForFrame(frame), 1) << frame;
    // Frames whose sound lies in the last chunk wait for a chunk after it.
    EXPECT_EQ(index.getAlignedCount(), 10);
    EXPECT_EQ(index.getAudioIndexForFrame(12), 1);
    EXPECT_EQ(index.getAudioSkipBytes(3), 1920);
    EXPECT_EQ(index.getAudioSkipBytes(7), 7 * 640 - 3200);
    // The bytes place the frame; no samples are counted.
    EXPECT_EQ(index.getAudioSkipSamples(7, 44100), 0);
    addAudio(index, 1, 3200);  // a later call resumes
    index.alignAudio();
    EXPECT_EQ(index.getAlignedCount(), 15);
    EXPECT_EQ(index.getAudioIndexForFrame(12), 2);
}

// The index pass aligns after every entry it adds. A frame whose sound lies
// past every sound chunk so far waits; each later chunk goes on from where
// the walk stopped (bench/media-index EmptySoundRun measures that a run of
// thousands of empty sound chunks costs in proportion to the run). The
// frames align as they would in one go once the index is whole.
TEST(IndexAvi, AligningEntryByEntryAlignsAsInOneGo) {
    struct Piece {
        bool video;
        int32_t count;
        int32_t size;  // of each sound chunk
    };
    struct Shape {
        const char* name;
        std::vector<Piece> pieces;
    };
    const Shape shapes[] = {
        {"a run of empty sound chunks", {{true, 2, 0}, {false, 5000, 0}, {true, 3, 0}, {false, 3, 3200}, {true, 20, 0}}},
        {"sound and frames interleaved",
         {{true, 1, 0}, {false, 1, 3200}, {true, 5, 0}, {false, 2, 3200}, {true, 10, 0}, {false, 4, 1600}, {true, 5, 0}}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        IndexAVI stepwise;
        IndexAVI atOnce;
        int64_t bytes = 0;
        for (IndexAVI* index : {&stepwise, &atOnce}) {
            index->setFrameRate(25.0);
            index->setAudioBytesPerSecond(16000.0);
        }
        for (const Piece& piece : shape.pieces) {
            for (int32_t k = 0; k < piece.count; ++k) {
                for (IndexAVI* index : {&stepwise, &atOnce}) {
                    if (piece.video) {
                        index->addVideoEntry(4 + 10 * index->getVideoCount(), 10, 0, 10);
                    } else {
                        index->addAudioEntry(100000 + index->getAudioCount(), piece.size, bytes);
                    }
                }
                if (!piece.video) bytes += piece.size;
                stepwise.alignAudio();
            }
        }
        atOnce.alignAudio();
        ASSERT_EQ(stepwise.getAlignedCount(), atOnce.getAlignedCount());
        for (int32_t frame = 0; frame < stepwise.getVideoCount(); ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(stepwise.getAudioIndexForFrame(frame), atOnce.getAudioIndexForFrame(frame));
            EXPECT_EQ(stepwise.getAudioSkipBytes(frame), atOnce.getAudioSkipBytes(frame));
        }
    }
}

// An index filled while the byte rate was not yet known is aligned afresh
// once the rate is given.
TEST(IndexAvi, ChangingTheTimingRealigns) {
    IndexAVI index;
    index.setFrameRate(25.0);
    addVideo(index, {16, 0, 0, 0, 0, 0, 0, 0});
    addAudio(index, 4, 3200);
    index.alignAudio();
    EXPECT_EQ(index.getAudioIndexForFrame(7), 0);
    index.setAudioBytesPerSecond(16000.0);
    EXPECT_EQ(index.getAlignedCount(), 0);
    index.alignAudio();
    EXPECT_EQ(index.getAudioIndexForFrame(7), 1);
}

// With a Xing header, the first chunk is the Xing frame and every chunk
// after it one MP3 frame: 1152 samples for MPEG-1, 576 for MPEG-2. The
// frame's time lies inside its chunk, some samples after its start.
TEST(IndexAvi, AlignsByMp3FramesWithAXingHeader) {
    struct Case {
        bool mpeg1;
        int32_t sampleRate;
        int32_t frame;
        int32_t chunk;
        int64_t samplesBefore;
    };
    // Frame 26 at 25 frames a second is 1.04 s: sample 45,864 in MP3 frame
    // 39 at 44.1 kHz (1152 samples from 44,928), 22,932 in frame 39 at
    // 22.05 kHz (576 from 22,464), 16,640 in frame 28 at 16 kHz (from
    // 16,128); +1 for the Xing frame. Frame 999 lies past the sound: all of
    // the last chunk's samples lie before it.
    for (const Case& c : {Case{true, 44100, 26, 40, 936}, Case{false, 22050, 26, 40, 468},
                          Case{false, 16000, 26, 29, 512}, Case{true, 44100, 0, 1, 0},
                          Case{true, 44100, 999, 99, 1152}}) {
        IndexAVI index;
        index.setFrameRate(25.0);
        index.setAudioSampleRate(c.sampleRate);
        for (int i = 0; i < 1000; ++i) addVideo(index, {0});
        addAudio(index, 100, 400);
        index.setAudioBytesPerSecond(16000.0);  // not used with a Xing header
        index.setXingHeader(xing(c.mpeg1));
        EXPECT_TRUE(index.hasXingHeader());
        index.alignAudio();
        EXPECT_EQ(index.getAlignedCount(), 1000);
        EXPECT_EQ(index.getAudioIndexForFrame(c.frame), c.chunk) << c.sampleRate << " " << c.frame;
        EXPECT_EQ(index.getAudioSkipBytes(c.frame), 0);
        EXPECT_EQ(index.getAudioSkipSamples(c.frame, c.sampleRate), c.samplesBefore) << c.sampleRate << " " << c.frame;
    }
}

TEST(IndexAvi, AlignsByChunkDuration) {
    IndexAVI index;
    index.setFrameRate(25.0);
    for (int i = 0; i < 50; ++i) addVideo(index, {0});
    addAudio(index, 80, 417);
    index.setAudioBytesPerSecond(16000.0);
    index.setAudioChunkDuration(32.0 / 1225.0);  // 1152 samples at 44.1 kHz
    index.alignAudio();
    for (int32_t frame = 0; frame < 50; ++frame) {
        const int32_t chunk = index.getAudioIndexForFrame(frame);
        EXPECT_LE(chunk * 32.0 / 1225.0, frame / 25.0 + 1e-12) << frame;
        EXPECT_GT((chunk + 1) * 32.0 / 1225.0, frame / 25.0) << frame;
        EXPECT_EQ(index.getAudioSkipBytes(frame), 0);
        // Frame 32 (1.28 s) starts chunk 49.
        EXPECT_EQ(index.getAudioSkipSamples(frame, 44100), frame * 1764 - chunk * 1152) << frame;
    }
}

// Empty chunks hold no time, by chunk duration and by MP3 frames alike:
// ffmpeg writes the first chunk of sound that starts late, then an empty
// one for each frame of the gap. A frame's sound lies in the chunk that
// holds it, counted over the chunks that hold sound (never an empty one
// before it), and the samples before the frame count from that chunk's
// place among them. An index that ends in empty chunks names its last.
TEST(IndexAvi, EmptyAudioChunksHoldNoTime) {
    for (const bool withXing : {false, true}) {
        SCOPED_TRACE(withXing ? "Xing frame first" : "chunk duration");
        IndexAVI index;
        index.setFrameRate(25.0);
        index.setAudioSampleRate(44100);
        for (int i = 0; i < 100; ++i) addVideo(index, {0});
        // Sound chunks 0 (the Xing frame with one), 1 to 3 empty, then 40
        // that hold a frame each, then 2 empty.
        int64_t bytes = 0;
        for (int i = 0; i < 46; ++i) {
            const int32_t size = i >= 1 && i <= 3 ? 0 : i >= 44 ? 0 : 417;
            index.addAudioEntry(10000 + i, size, bytes);
            bytes += size;
        }
        if (withXing) {
            index.setXingHeader(xing(true));
        } else {
            index.setAudioChunkDuration(32.0 / 1225.0);
        }
        index.alignAudio();
        struct Case {
            int32_t frame;
            int32_t entry;
            int64_t samplesBefore;
        };
        // Frame 1 (1764 samples) lies in the second sounding frame; frame 26
        // (45,864) in the 40th, 936 samples in; frame 99 past the sound.
        const Case cases[] = {
            {0, withXing ? 4 : 0, 0},
            {1, withXing ? 5 : 4, 612},
            {26, withXing ? 43 : 42, 936},
            {99, 45, 1152},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.frame);
            EXPECT_EQ(index.getAudioIndexForFrame(c.frame), c.entry);
            EXPECT_EQ(index.getAudioSkipSamples(c.frame, 44100), c.samplesBefore);
        }
    }
}

// A frame rate of 0 counts as 25: nothing divides by it.
TEST(IndexAvi, FrameRateZeroStaysFinite) {
    for (bool chunkTimed : {false, true}) {
        IndexAVI index;
        index.setFrameRate(0.0);
        index.setAudioBytesPerSecond(16000.0);
        if (chunkTimed) index.setAudioChunkDuration(0.2);
        addVideo(index, {16, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        addAudio(index, 4, 3200);
        index.alignAudio();
        EXPECT_EQ(index.getAudioIndexForFrame(5), 1);
        EXPECT_GE(index.getAudioSkipBytes(7), 0);
        EXPECT_LT(index.getAudioSkipBytes(7), 3200);
        // 0.28 s, 0.08 s into the second chunk of 0.2 s.
        EXPECT_EQ(index.getAudioSkipSamples(7, 44100), chunkTimed ? 3528 : 0);
        EXPECT_EQ(index.getFrameRate(), 0.0);
    }
}

TEST(IndexAvi, WalksBetweenChunks) {
    IndexAVI index;
    // Video chunks at 10, 20, ... 100 (offset 4 + 10 k stored as 12 + 10 k); audio at 10012 + k.
    addVideo(index, {16, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    addAudio(index, 5, 100);
    const int64_t frame5 = index.getVideoOffset(5);
    EXPECT_EQ(index.countVideoEntriesTo(frame5, 5), 0);
    EXPECT_EQ(index.countVideoEntriesTo(frame5 - 25, 5), 3);   // back to the first entry after the offset
    EXPECT_EQ(index.countVideoEntriesTo(-100, 5), 5);          // entry 0 is never counted
    EXPECT_EQ(index.countVideoEntriesTo(frame5 + 25, 5), 3);   // forward up to the first at or past it
    EXPECT_EQ(index.countVideoEntriesTo(1 << 30, 5), 5);       // up to the end
    const int64_t audio3 = index.getAudioOffset(3);
    EXPECT_EQ(index.countAudioBytesTo(audio3, 3), 0);
    EXPECT_EQ(index.countAudioBytesTo(audio3 - 2, 3), 200);
    EXPECT_EQ(index.countAudioBytesTo(0, 4), 400);
}

// Clearing forgets the movie: entries, the offset form, the alignment, its
// format blocks and the timing of its sound; the stream properties stay
// until the next header sets them.
TEST(IndexAvi, ClearForgetsTheMovie) {
    IndexAVI index;
    unsigned char format[40] = {};
    index.setMoviOffset(2048);
    index.setFrameRate(25.0);
    index.setVideoCodec(std::string("ZB50\0xyz", 8));
    index.setVideoFormat(format);
    index.setAudioFormat(format);
    index.setAudioBytesPerSecond(16000.0);
    index.setAudioChunkDuration(0.026);
    index.setXingHeader(xing(true));
    addVideo(index, {16, 0});
    addAudio(index, 3, 100);
    index.alignAudio();
    index.clear();
    EXPECT_EQ(index.getVideoCount() + index.getAudioCount(), 0);
    EXPECT_EQ(index.getMoviOffset(), 0);
    EXPECT_EQ(index.getRelativeOffsets(), 0);
    EXPECT_EQ(index.getAudioTotalBytes(), 0);
    EXPECT_EQ(index.getAlignedCount(), 0);
    EXPECT_EQ(index.getVideoFormat(), nullptr);
    EXPECT_EQ(index.getAudioFormat(), nullptr);
    EXPECT_FALSE(index.hasXingHeader());
    EXPECT_EQ(index.getAudioChunkDuration(), 0.0);
    EXPECT_EQ(index.getAudioBytesPerSecond(), 0.0);
    EXPECT_EQ(index.getFrameRate(), 25.0);
    EXPECT_EQ(index.getVideoCodec(), "ZB50");
    index.setVideoCodec("ABCDEFGHIJ");
    EXPECT_EQ(index.getVideoCodec(), "ABCDEFG");
}

TEST(IndexAvi, ReservedEntriesFillWithoutRegrowing) {
    IndexAVI index;
    index.reserveEntries(1000, 500);
    const size_t reserved = index.getAllocatedBytes();
    EXPECT_EQ(reserved, 1000 * sizeof(AviVideoIndexEntry) + 500 * sizeof(AviAudioIndexEntry));
    for (int i = 0; i < 1000; ++i) addVideo(index, {0});
    addAudio(index, 500, 10);
    EXPECT_EQ(index.getAllocatedBytes(), reserved);
    EXPECT_EQ(&IndexAVI::getInstance(), &IndexAVI::getInstance());
}
