/*
 * Checks the values that describe a video or audio stream, and the sentences that tell why a video
 * is refused. The format tests set values on a new VideoFormat or AudioFormat and read them back,
 * with the defaults, limits and copies that callers see. The VideoKind tests name a video from its
 * first bytes, then build the refusal from a FourCC or an MP4 sample entry. A name such as "HEVC",
 * which ofStream gives, is what refusalOfFourCC takes as its second argument. No state is shared
 * between the tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "players/media/AudioFormat.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoKind.h"

TEST(StreamFormat, NewVideoFormatIsEmpty) {
    VideoFormat format;
    EXPECT_EQ(format.getWindowId(), 0);
    EXPECT_EQ(format.getRenderFlags(), 0);
    EXPECT_EQ(format.getColorSpace(), 0);
    EXPECT_EQ(format.getWidth(), 0);
    EXPECT_EQ(format.getHeight(), 0);
    EXPECT_EQ(format.getDisplayWidth(), 0);
    EXPECT_EQ(format.getDisplayHeight(), 0);
    EXPECT_EQ(format.getDisplayX(), 0);
    EXPECT_EQ(format.getDisplayY(), 0);
    EXPECT_EQ(format.getStride(), 0);
    EXPECT_EQ(format.getFrameTime(), 0.0);
    EXPECT_EQ(format.getFrameBuffer(), nullptr);
    EXPECT_EQ(format.getDecoderInfo(), nullptr);
    EXPECT_EQ(format.getColorSpaces().size(), 0u);
    EXPECT_EQ(format.getBitsPerPixel(), 0);
}

// Each row is a colour space code and its bits per pixel; codes outside 1 to 9 have 0 bits. One
// format serves all rows, so the 0 for code 10, right after the 16 of code 9, also shows that no
// earlier depth is kept.
TEST(StreamFormat, BitsPerPixelOfEveryColourSpace) {
    const int expected[][2] = {{0, 0}, {1, 8}, {2, 15}, {3, 16}, {4, 24}, {5, 32},
                               {6, 16}, {7, 16}, {8, 12}, {9, 16}, {10, 0}, {-1, 0}};
    VideoFormat format;
    for (const auto& row : expected) {
        format.setColorSpace(row[0]);
        EXPECT_EQ(format.getBitsPerPixel(), row[1]) << "colour space " << row[0];
    }
}

TEST(StreamFormat, FourCCKeepsFourCharactersAndFourZeros) {
    VideoFormat format;
    format.setFourCC("ZB50-and-more");
    // Comparing eight bytes looks past the first zero, where a string comparison would stop.
    EXPECT_EQ(std::memcmp(format.getFourCC(), "ZB50\0\0\0\0", 8), 0);
    // The shorter text must also clear the "50" left from the call before.
    format.setFourCC("ab");
    EXPECT_EQ(std::memcmp(format.getFourCC(), "ab\0\0\0\0\0\0", 8), 0);
    // The lowest byte comes first: 5a, 4d, 50, 33 are the letters Z, M, P, 3.
    format.setFourCC(0x33504d5au);  // "ZMP3" as stored in a file
    EXPECT_EQ(std::memcmp(format.getFourCC(), "ZMP3\0\0\0\0", 8), 0);
}

TEST(StreamFormat, ColorSpaceListKeepsOrderAndAnswersZeroOutside) {
    VideoFormat format;
    // The list belongs to the format and is filled through this reference, so it must not outlive
    // the format.
    ColorSpaceList& list = format.getColorSpaces();
    // Seven codes, 2 to 8, stand at the indexes 0 to 6; index 7 is the first one outside.
    for (int code = 2; code <= 8; ++code) list.add(code);
    EXPECT_EQ(list.size(), 7u);
    EXPECT_EQ(list.at(0), 2);
    EXPECT_EQ(list.at(6), 8);
    EXPECT_EQ(list.at(7), 0);
    // -1 becomes the largest size_t, which a bounds check that adds to the index would let wrap
    // round to 0.
    EXPECT_EQ(list.at(static_cast<size_t>(-1)), 0);
    // The search is for a code, not an index: 6 is in the list, 9 was never added.
    EXPECT_TRUE(list.contains(6));
    EXPECT_FALSE(list.contains(9));
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.at(0), 0);
}

TEST(StreamFormat, AudioFormatHoldsItsExtraBytes) {
    AudioFormat format;
    EXPECT_EQ(format.getExtraBytes(), nullptr);
    EXPECT_EQ(format.getExtraSize(), 0);
    EXPECT_EQ(format.getWindow(), 0u);

    const unsigned char extra[] = {1, 2, 3, 4, 5};
    format.setExtraBytes(extra, 5);
    EXPECT_EQ(format.getExtraSize(), 5);
    ASSERT_NE(format.getExtraBytes(), nullptr);
    EXPECT_NE(format.getExtraBytes(), extra);  // a copy
    EXPECT_EQ(std::memcmp(format.getExtraBytes(), extra, 5), 0);
    // A smaller size leaves the bytes before it as they were: the second one is still 2.
    format.setExtraSize(2);
    EXPECT_EQ(format.getExtraBytes()[1], 2);
    // The missing pointer outweighs the size of 12, and the bytes held before are dropped as well.
    format.setExtraBytes(nullptr, 12);  // nothing to copy: no extra bytes
    EXPECT_EQ(format.getExtraSize(), 0);
    EXPECT_EQ(format.getExtraBytes(), nullptr);

    // Changes to the copy must not reach the format it was made from, whose tag stays 0.
    AudioFormat copy = format;
    copy.setFormatTag(AudioFormat::mpegLayer3);
    copy.setSamplesPerSecond(44100);
    EXPECT_EQ(copy.getFormatTag(), 0x55);
    EXPECT_EQ(format.getFormatTag(), 0);
}

// What a refused video is called: by its FourCC, else by what its first
// picture's bytes tell (ffmpeg writes HEVC into AVI under a FourCC of
// zeros, which read as of kind ""), else the FourCC the file gives.
TEST(StreamFormat, VideoKindByFourCCOrByTheStream) {
    // After the start code the next byte tells the kind. For HEVC the type is in bits 1 to 6: 0x40
    // gives 32, a parameter set. For H.264 it is in the low five bits: 0x67 gives 7, also a
    // parameter set, and 0x09 gives 9, the delimiter. The start code may have three bytes or four.
    const unsigned char hevc[] = {0, 0, 0, 1, 0x40, 0x01, 0x0c, 0x01};
    const unsigned char avc[] = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1f};
    const unsigned char avcDelimiter[] = {0, 0, 1, 0x09, 0xf0, 0, 0, 0};
    const unsigned char jpeg[] = {0xff, 0xd8, 0xff, 0xe0};
    const unsigned char mpeg2[] = {0, 0, 1, 0xb3, 0x04, 0x00};
    const unsigned char mpeg4[] = {0, 0, 1, 0xb0, 0x01, 0x00};
    EXPECT_EQ(VideoKind::ofStream(hevc, sizeof hevc), "HEVC");
    EXPECT_EQ(VideoKind::ofStream(avc, sizeof avc), "H.264");
    EXPECT_EQ(VideoKind::ofStream(avcDelimiter, sizeof avcDelimiter), "H.264");
    EXPECT_EQ(VideoKind::ofStream(jpeg, sizeof jpeg), "MJPEG");
    // MPEG-1 and MPEG-2 share this sequence header code, so the name leaves open which of them it
    // is.
    EXPECT_EQ(VideoKind::ofStream(mpeg2, sizeof mpeg2), "MPEG-1 or MPEG-2 video");
    EXPECT_EQ(VideoKind::ofStream(mpeg4, sizeof mpeg4), "");
    // Three bytes end before the start code does, so nothing can be told, although the same array
    // in full is HEVC.
    EXPECT_EQ(VideoKind::ofStream(hevc, 3), "");
    EXPECT_EQ(VideoKind::ofStream(nullptr, 0), "");
    // Built by count, since a literal would end at its first zero and give an empty string.
    const std::string zeros(4, '\0');
    EXPECT_EQ(VideoKind::refusalOfFourCC("", "HEVC"), "its video is HEVC, which this player does not decode");
    // Zeros or bytes that are no letters name no kind: the file's header
    // is damaged (they said "of a kind the file does not name").
    EXPECT_EQ(VideoKind::refusalOfFourCC(zeros, ""),
              "the file's description of its video is missing or damaged: it names no kind of video (its FourCC is "
              "empty)");
    // One byte that is no letter or digit is enough to have all four shown in hex, "ZB5" included.
    // The length is given so that exactly these four bytes are taken.
    EXPECT_EQ(VideoKind::refusalOfFourCC(std::string("ZB5\xb0", 4), ""),
              "the file's description of its video is missing or damaged: its FourCC, the bytes 5A 42 35 B0, names no "
              "kind of video");
    EXPECT_EQ(VideoKind::refusalOfFourCC("QQQQ", ""), "its video is of kind \"QQQQ\", which this player does not decode");
    // With an unknown FourCC the kind found in the stream leads and the FourCC follows in
    // brackets; without such a kind, as above, the FourCC alone is quoted.
    EXPECT_EQ(VideoKind::refusalOfFourCC("QQQQ", "H.264"),
              "its video is H.264 (FourCC \"QQQQ\"), which this player does not decode");
    // A FourCC that is known wins over the stream: H264 stays H.264 although the bytes said HEVC.
    EXPECT_EQ(VideoKind::refusalOfFourCC("H264", "HEVC"),
              "its video is H.264 (FourCC \"H264\"), which this player does not decode");
}

// An MP4 video track's sample entry: an empty one (its stsd damaged) said
// 'of kind ""', an "mp4v" entry without its decoder description "of MP4
// object type 0x00", one of H.264 "of MP4 object type 0x21"; the sound's
// entry in the video track (the tables of two tracks swapped) 'of kind "mp4a"'.
TEST(StreamFormat, VideoKindBySampleEntry) {
    // The entry is a std::string so that four zero bytes keep their length. The object type
    // decides between the "mp4v" rows, where 0 means that the decoder description is missing;
    // "avc1" is named without it, and "mp4a" is refused as sound in spite of its 0x40.
    const struct {
        std::string entry;
        uint32_t objectType;
        const char* refusal;
    } cases[] = {
        {"", 0, "the file's description of its video is missing or damaged: it names no kind of video"},
        {std::string("\0\0\0\0", 4), 0,
         "the file's description of its video is missing or damaged: it names no kind of video"},
        {"mp4v", 0,
         "the file's description of its video is missing or damaged: its entry \"mp4v\" lacks the description of the "
         "decoder it needs"},
        {"mp4v", 0x21, "its video is H.264, which this player does not decode"},
        {"mp4v", 0x23, "its video is HEVC, which this player does not decode"},
        {"mp4v", 0x99, "its video is of a kind this player does not know"},
        {"mp4v", 0x61, "its video is MPEG-2 video, which this player does not decode"},
        {"avc1", 0, "its video is H.264, which this player does not decode"},
        {"abcd", 0, "its video is of kind \"abcd\", which this player does not decode"},
        {"abCD", 0, "its video is of kind \"abCD\", which this player does not decode"},
        {"mp4a", 0x40,
         "the file's description of its video is missing or damaged: its video track holds the description of sound "
         "(entry \"mp4a\")"},
        {".mp3", 0, "the file's description of its video is missing or damaged: its video track holds the description "
                    "of sound (entry \".mp3\")"},
    };
    // A failure prints only the entry, so the "mp4v" rows are told apart by the sentences
    // compared.
    for (const auto& c : cases) {
        EXPECT_EQ(VideoKind::refusalOfSampleEntry(c.entry, c.objectType), c.refusal) << c.entry;
    }
}
