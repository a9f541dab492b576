#include <gtest/gtest.h>

#include <cstring>

#include "players/media/AudioFormat.h"
#include "players/media/VideoFormat.h"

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
    EXPECT_EQ(std::memcmp(format.getFourCC(), "ZB50\0\0\0\0", 8), 0);
    format.setFourCC("ab");
    EXPECT_EQ(std::memcmp(format.getFourCC(), "ab\0\0\0\0\0\0", 8), 0);
    format.setFourCC(0x33504d5au);  // "ZMP3" as stored in a file
    EXPECT_EQ(std::memcmp(format.getFourCC(), "ZMP3\0\0\0\0", 8), 0);
}

TEST(StreamFormat, ColorSpaceListKeepsOrderAndAnswersZeroOutside) {
    VideoFormat format;
    ColorSpaceList& list = format.getColorSpaces();
    for (int code = 2; code <= 8; ++code) list.add(code);
    EXPECT_EQ(list.size(), 7u);
    EXPECT_EQ(list.at(0), 2);
    EXPECT_EQ(list.at(6), 8);
    EXPECT_EQ(list.at(7), 0);
    EXPECT_EQ(list.at(static_cast<size_t>(-1)), 0);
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
    format.setExtraSize(2);
    EXPECT_EQ(format.getExtraBytes()[1], 2);
    format.setExtraBytes(nullptr, 12);  // nothing to copy: no extra bytes
    EXPECT_EQ(format.getExtraSize(), 0);
    EXPECT_EQ(format.getExtraBytes(), nullptr);

    AudioFormat copy = format;
    copy.setFormatTag(AudioFormat::mpegLayer3);
    copy.setSamplesPerSecond(44100);
    EXPECT_EQ(copy.getFormatTag(), 0x55);
    EXPECT_EQ(format.getFormatTag(), 0);
}
