#include <gtest/gtest.h>

#include <string>

#include "players/media/MpegAudioFrameHeader.h"

namespace {

bool parse(const std::string& bytes, MpegAudioFrameHeader* header) {
    return header->parse(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

}  // namespace

// Each version and layer, with the frame's length in samples and in bytes
// (its bit rate's share at its sample rate, padding included), by which a
// stream's frames are walked.
TEST(MpegAudioFrameHeaderTest, ReadsTheChannelsRateAndFrameLengthOfEachVersion) {
    const struct {
        std::string bytes;
        uint16_t channels;
        uint32_t rate;
        uint32_t samplesPerFrame;
        uint32_t bitrate;
        uint32_t frameBytes;
    } cases[] = {
        {"\xFF\xFB\x90\x64", 2, 44100, 1152, 128000, 417},  // MPEG-1 layer III, joint stereo
        {"\xFF\xFB\x92\x64", 2, 44100, 1152, 128000, 418},  // padded
        {"\xFF\xFB\x94\x04", 2, 48000, 1152, 128000, 384},  // stereo
        {"\xFF\xFB\x98\xC0", 1, 32000, 1152, 128000, 576},  // mono
        {"\xFF\xF3\x40\xC4", 1, 22050, 576, 32000, 104},    // MPEG-2
        {"\xFF\xF3\x44\x80", 2, 24000, 576, 32000, 96},     // dual channel
        {"\xFF\xE3\x18\xC4", 1, 8000, 576, 8000, 72},       // MPEG-2.5
        {"\xFF\xFD\x90\x40", 2, 44100, 1152, 160000, 522},  // layer II
        {"\xFF\xFF\x90\x40", 2, 44100, 384, 288000, 312},   // layer I: slots of four bytes
        {std::string("\xFF\xFB\x00\x64", 4), 2, 44100, 1152, 0, 0},  // free format: no length
    };
    for (const auto& c : cases) {
        MpegAudioFrameHeader header;
        ASSERT_TRUE(parse(c.bytes, &header)) << c.rate;
        EXPECT_EQ(header.channels, c.channels) << c.rate;
        EXPECT_EQ(header.sampleRate, c.rate);
        EXPECT_EQ(header.samplesPerFrame, c.samplesPerFrame) << c.rate;
        EXPECT_EQ(header.bitrate, c.bitrate) << c.rate;
        EXPECT_EQ(header.frameBytes, c.frameBytes) << c.rate;
    }
}

TEST(MpegAudioFrameHeaderTest, BytesThatAreNoFrameHeaderChangeNothing) {
    for (const std::string& bytes :
         {std::string("\xFF\x7B\x90\x64"), std::string("\xFF\xEB\x90\x64"), std::string("\xFF\xF9\x90\x64"),
          std::string("\xFF\xFB\xF0\x64"), std::string("\xFF\xFB\x9C\x64"), std::string("\xFF\xFB\x90"),
          std::string("ID3\x03"), std::string()}) {
        MpegAudioFrameHeader header;
        header.channels = 7;
        header.sampleRate = 7;
        EXPECT_FALSE(parse(bytes, &header));
        EXPECT_EQ(header.channels, 7);
        EXPECT_EQ(header.sampleRate, 7u);
    }
    MpegAudioFrameHeader header;
    EXPECT_FALSE(header.parse(nullptr, 4));
}
