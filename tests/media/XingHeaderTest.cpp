// The Xing VBR header, alone and in the first audio chunk of an AVI file
// made from an MP3 file that ffmpeg wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "RiffWriter.h"
#include "players/media/AviAudioTiming.h"
#include "players/media/RiffBytes.h"
#include "players/media/XingHeader.h"

using namespace riff_test;
using namespace avi_test;

namespace {

// Most significant byte first, the order in which `parse` reads the fields back: be32(1000) gives
// 00 00 03 E8.
std::string be32(uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
}

// A frame header (MPEG-1 when mpeg1, mono when mono), the tag where that
// kind of frame puts it, then the given fields.
std::string xingFrame(bool mpeg1, bool mono, const std::string& fields, const std::string& tag = "Xing") {
    // 0xFB and 0xF3 differ only in the bit that tells MPEG-1 from MPEG-2. The upper half of 0x50
    // is the bit rate and the next two bits, zero, the sample rate: 44100 Hz in MPEG-1, 22050 Hz
    // in MPEG-2. 0xC0 sets both channel mode bits, which means mono.
    std::string frame = std::string("\xFF", 1) + static_cast<char>(mpeg1 ? 0xFB : 0xF3) + static_cast<char>(0x50) +
                        static_cast<char>(mono ? 0xC0 : 0x00);
    // The tag follows the 4 header bytes and the side information, whose size depends on version
    // and channels: 4 + 32 = 36 for MPEG-1 stereo, 4 + 17 = 21 for MPEG-1 mono or MPEG-2 stereo, 4
    // + 9 = 13 for MPEG-2 mono.
    const size_t at = mpeg1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    frame.resize(at, '\0');
    return frame + tag + fields;
}

// The pointer borrows the string's own buffer, so it holds only while that string lives and is not
// changed.
const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

TEST(XingHeader, TagWhereTheFrameKindPutsIt) {
    struct Case {
        bool mpeg1;
        bool mono;
        size_t at;
    };
    for (const Case& c : {Case{true, false, 36}, Case{true, true, 21}, Case{false, false, 21}, Case{false, true, 13}}) {
        // The 30 zeros also make room for the moved tag below: the shortest frame is 13 + 4 + 30 =
        // 47 bytes, and a tag at 36 ends at 40. Without them `replace` would throw for a position
        // past the end.
        const std::string frame = xingFrame(c.mpeg1, c.mono, std::string(30, 0));
        EXPECT_TRUE(XingHeader::detect(bytesOf(frame), static_cast<int32_t>(frame.size()))) << c.at;
        // The tag anywhere else, or cut off by the length, is not found.
        std::string moved = frame;
        moved.replace(c.at, 4, "XXXX");
        // The new place is a right one for another kind of frame, so a search that ignored the
        // version and channel bits would fail here.
        moved.replace(c.at == 36 ? 21 : 36, 4, "Xing");
        EXPECT_FALSE(XingHeader::detect(bytesOf(moved), static_cast<int32_t>(moved.size()))) << c.at;
        // Three of the four tag letters lie within this length.
        EXPECT_FALSE(XingHeader::detect(bytesOf(frame), static_cast<int32_t>(c.at) + 3)) << c.at;
    }
    EXPECT_FALSE(XingHeader::detect(bytesOf(xingFrame(true, false, "", "Info")), 48));
    EXPECT_FALSE(XingHeader::detect(nullptr, 100));
}

TEST(XingHeader, FieldsByTheirFlags) {
    std::string toc;
    // Runs from 10 to 208, so each entry differs from its neighbours and the upper ones show
    // whether bytes are taken as unsigned.
    for (int i = 0; i < 100; ++i) toc.push_back(static_cast<char>(i * 2 + 10));
    // 15 sets all four flags: 1 for frames, 2 for bytes, 4 for the table, 8 for the scale.
    const std::string all = xingFrame(true, false, be32(15) + be32(1000) + be32(417000) + toc + be32(57));
    XingHeader header;
    header.parse(bytesOf(all), static_cast<int32_t>(all.size()));
    EXPECT_EQ(header.isMpeg1, 1);
    EXPECT_EQ(header.sampleRate, 44100);
    EXPECT_EQ(header.getSamplesPerFrame(), 1152);
    EXPECT_EQ(header.flags, 15);
    EXPECT_EQ(header.frames, 1000);
    EXPECT_EQ(header.bytes, 417000);
    EXPECT_EQ(header.toc[99], static_cast<unsigned char>(208));
    EXPECT_EQ(header.vbrScale, 57);

    XingHeader none;
    // With no flag set, the 123 after the flags must not be taken for a frame count.
    const std::string empty = xingFrame(false, true, be32(0) + be32(123));
    none.parse(bytesOf(empty), static_cast<int32_t>(empty.size()));
    EXPECT_EQ(none.flags, 0);
    EXPECT_EQ(none.frames, 0);
    EXPECT_EQ(none.vbrScale, -1);
    EXPECT_EQ(none.isMpeg1, 0);
    EXPECT_EQ(none.sampleRate, 22050);
    EXPECT_EQ(none.getSamplesPerFrame(), 576);

    // Fields cut off by the end of the bytes are not read.
    XingHeader cut;
    // Only 50 of the table's 100 bytes are left. The stored flags drop from 15 to 1 + 2 = 3, so
    // they name the fields really read, not those the file claims.
    cut.parse(bytesOf(all), 36 + 4 + 4 + 4 + 4 + 50);
    EXPECT_EQ(cut.flags, 3);
    EXPECT_EQ(cut.bytes, 417000);
    EXPECT_EQ(cut.toc[0], 0);
    EXPECT_EQ(cut.vbrScale, -1);
}

TEST(XingHeader, SeekPoints) {
    XingHeader header;
    for (int i = 0; i < 100; ++i) header.toc[i] = static_cast<unsigned char>(i * 2 + 10);
    EXPECT_EQ(header.seekPoint(0.0, 100000), 100000 * 10 / 256);
    EXPECT_EQ(header.seekPoint(100.0, 100000), 100000);  // the last step interpolates up to 256
    EXPECT_EQ(header.seekPoint(150.0, 100000), 100000);
    EXPECT_EQ(header.seekPoint(-3.0, 100000), 100000 * 10 / 256);
    // Halfway between entry 50 (110) and entry 51 (112) is 111, and 100000 * 111 / 256 is cut to
    // 43359.
    EXPECT_EQ(header.seekPoint(50.5, 100000), static_cast<int64_t>(100000 * (110.0 + 2.0 * 0.5) / 256.0));
    // NaN counts as the start: entry 0 is 10, and 10/256 of 256 bytes is 10.
    EXPECT_EQ(header.seekPoint(std::nan(""), 256), 10);
}

// MP3 files written by ffmpeg with their Xing frame, wrapped frame by frame
// into AVI audio chunks between pictures: the Xing header is found in the
// first audio chunk, and each picture gets the chunk whose sound holds its
// time, for MPEG-1 (1152 samples a frame) and MPEG-2 (576) alike.
TEST(XingHeader, WrappedMp3SeeksLandWithinOneFrame) {
    struct Case {
        const char* name;
        uint16_t channels;
        uint32_t sampleRate;
        int32_t samplesPerFrame;
    };
    for (const Case& c : {Case{"xing-44k-stereo.mp3", 2, 44100, 1152}, Case{"xing-22k-mono.mp3", 1, 22050, 576}}) {
        SCOPED_TRACE(c.name);
        const std::string path = moviePath(c.name);
        ASSERT_FALSE(path.empty());
        const std::vector<std::string> frames = mp3Frames(readFile(path));
        ASSERT_GT(frames.size(), 50u);
        const std::string& first = frames.front();
        ASSERT_TRUE(XingHeader::detect(bytesOf(first), static_cast<int32_t>(first.size())));

        AviLayout layout;
        layout.withAudio = true;
        layout.audio.channels = c.channels;
        layout.audio.sampleRate = c.sampleRate;
        // The format gives no byte rate, so the one checked below has to be worked out from the
        // frames.
        layout.audio.averageBytesPerSecond = 0;
        layout.audio.blockAlign = static_cast<uint16_t>(c.samplesPerFrame);
        layout.audio.scale = static_cast<uint32_t>(c.samplesPerFrame);
        layout.audio.rate = c.sampleRate;
        const double frameSeconds = static_cast<double>(c.samplesPerFrame) / c.sampleRate;
        // The Xing frame first; sound frame k (from 1) covers [(k-1) d, k d).
        const double soundSeconds = (frames.size() - 1) * frameSeconds;
        size_t next = 0;
        for (int picture = 0; picture / 25.0 < soundSeconds; ++picture) {
            // The test for 0 comes first because `next - 1` would wrap round in an unsigned type.
            // Each picture is preceded by the sound that starts before the picture ends: with
            // frames of 26.12 ms, picture 0 (up to 40 ms) follows chunks 0, 1 and 2, as chunk 3
            // starts at 52.24 ms.
            while (next < frames.size() && (next == 0 || (next - 1) * frameSeconds < (picture + 1) / 25.0)) {
                layout.movi.push_back({"01wb", frames[next++], 0x10});
            }
            layout.movi.push_back({"00dc", mpeg4Picture(picture % 25 == 0, 32), picture % 25 == 0 ? 0x10u : 0u});
        }
        auto chain = bytesChain(buildAvi(layout).bytes);
        chain->indexPass();
        IndexAVI& index = chain->index;
        ASSERT_EQ(index.getAudioCount(), static_cast<int32_t>(frames.size()));
        std::string firstChunk;
        // The payload is copied because `apply` needs the bytes after the pass; the empty check
        // keeps later audio chunks from replacing the first.
        chain->playPass([&](AVIChunk& chunk, int64_t) {
            if (firstChunk.empty() && chunk.getType() == AVIChunk::audioChunk) {
                firstChunk.assign(reinterpret_cast<const char*>(chunk.getPayload()), static_cast<size_t>(chunk.getSize()));
            }
        });
        EXPECT_EQ(AviAudioTiming::apply(*chain->header, index, bytesOf(firstChunk),
                                        static_cast<int32_t>(firstChunk.size())),
                  AviAudioTiming::Basis::xingFrames);
        ASSERT_TRUE(index.hasXingHeader());
        EXPECT_EQ(index.getXingHeader()->getSamplesPerFrame(), c.samplesPerFrame);
        // Offset 12 of the wave format is its block align, which the layout set to the samples per
        // frame; it is zero once `apply` has run.
        EXPECT_EQ(riff::read16(index.getAudioFormat() + 12), 0);
        // The Xing frame counts on both sides: its bytes are in the total, its duration in
        // `frames.size()`.
        EXPECT_NEAR(index.getAudioBytesPerSecond(), index.getAudioTotalBytes() / (frames.size() * frameSeconds), 1e-6);
        index.alignAudio();
        ASSERT_EQ(index.getAlignedCount(), index.getVideoCount());
        for (int32_t picture = 0; picture < index.getVideoCount(); ++picture) {
            const double time = picture / 25.0;
            const int32_t chunk = index.getAudioIndexForFrame(picture);
            // Chunk 0 is the Xing frame, which holds no sound, so even picture 0 must get chunk 1.
            ASSERT_GE(chunk, 1) << picture;
            EXPECT_EQ(index.getAudioSkipBytes(picture), 0);
            const double soundStart = (chunk - 1) * frameSeconds;
            // The tolerance absorbs rounding where a picture falls right on a frame's start.
            // Picture 1, at 40 ms, gets chunk 2, which starts at 26.12 ms, 13.88 ms earlier.
            EXPECT_LE(soundStart, time + 1e-9) << picture;
            EXPECT_LT(time - soundStart, frameSeconds) << picture;
        }
    }
}
