// tavlon-decode: AVI files and elementary streams (MPEG-4, H.263) to raw I420, the same
// pictures as the entry gives, a frame limit, a seek, the portable forms, and a
// clear refusal of files it cannot read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ClipDecoding.h"
#include "MovieCuts.h"
#include "media/RiffWriter.h"
#include "TestMedia.h"

using namespace codec_test;

namespace {

const std::string tool = std::string(ZEMB_BINARY_DIR) + "/tools/tavlon-decode/tavlon-decode";

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> joined(const Pictures& pictures, size_t count)
{
    std::vector<uint8_t> all;
    for (size_t i = 0; i < count && i < pictures.size(); ++i) {
        all.insert(all.end(), pictures[i].begin(), pictures[i].end());
    }
    return all;
}

// Runs the tool with its standard error joined to its standard output, so
// what it tells can be read.
int runJoined(const std::string& input, const std::string& output, std::string* printed)
{
    return runProgram({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", tool, input, output}, printed);
}

class DecodeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip_ = clipPath("mpeg4-176x144.avi");
        ASSERT_FALSE(clip_.empty());
        ASSERT_TRUE(decodeClip(clip_, false, &expected_));
        out_ = std::string(ZEMB_BINARY_DIR) + "/test-media/codec/tool-" + std::to_string(getpid()) + ".yuv";
    }
    void TearDown() override { std::remove(out_.c_str()); }

    std::string clip_;
    std::string out_;
    DecodedClip expected_;
};

}  // namespace

TEST_F(DecodeTool, WritesThePicturesOfAnAviFile)
{
    std::string printed;
    ASSERT_EQ(runProgram({tool, clip_, out_}, &printed), 0);
    EXPECT_NE(printed.find("frames " + std::to_string(expected_.pictures.size()) + ","), std::string::npos) << printed;
    EXPECT_NE(printed.find("fps"), std::string::npos);
    EXPECT_TRUE(readFile(out_) == joined(expected_.pictures, expected_.pictures.size()));

    ASSERT_EQ(runProgram({tool, clip_, out_, "--frames", "2"}, nullptr), 0);
    EXPECT_TRUE(readFile(out_) == joined(expected_.pictures, 2));

    ASSERT_EQ(runProgram({"env", "ZEMB_CPU=portable", tool, clip_, out_}, nullptr), 0);
    EXPECT_TRUE(readFile(out_) == joined(expected_.pictures, expected_.pictures.size()));
}

TEST_F(DecodeTool, ReadsAnElementaryStream)
{
    const std::string stream = out_ + ".m4v";
    ASSERT_EQ(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", clip_, "-c:v", "copy",
                          "-f", "m4v", stream},
                         nullptr),
              0);
    ASSERT_EQ(runProgram({tool, stream, out_}, nullptr), 0);
    std::remove(stream.c_str());
    EXPECT_TRUE(readFile(out_) == joined(expected_.pictures, expected_.pictures.size()));
}

// The stream's own headers give the picture size, as ffmpeg takes it: a
// file whose headers say another decodes as the file that says its own
// (every picture after the first was refused). Interlaced pictures, which
// the decoder refuses, end it with the reason.
TEST_F(DecodeTool, DecodesAtTheStreamsSizeAndTellsInterlacedPictures)
{
    std::ifstream in(clip_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string lying = out_ + ".16x16.avi";
    {
        std::ofstream f(lying, std::ios::binary);
        f << test_support::withHeaderPictureSize(bytes, 16, 16);
    }
    std::string printed;
    EXPECT_EQ(runJoined(lying, out_, &printed), 0) << printed;
    std::remove(lying.c_str());
    EXPECT_NE(printed.find("the file says 16x16, the stream 176x144"), std::string::npos) << printed;
    EXPECT_TRUE(readFile(out_) == joined(expected_.pictures, expected_.pictures.size()));

    const std::string interlaced = clipPath("mpeg4-interlaced.avi");
    ASSERT_FALSE(interlaced.empty());
    printed.clear();
    EXPECT_EQ(runJoined(interlaced, out_, &printed), 1);
    EXPECT_NE(printed.find("tavlon-decode: interlaced pictures are not decoded"), std::string::npos) << printed;
}

TEST_F(DecodeTool, RefusesWhatItCannotRead)
{
    EXPECT_EQ(runProgram({tool, out_ + ".missing", out_}, nullptr), 1);
    const std::string junk = out_ + ".junk";
    {
        std::ofstream f(junk, std::ios::binary);
        f << "RIFF\x10\x00\x00\x00" "AVI " "LIST\xff\xff\xff\x7f";
    }
    EXPECT_EQ(runProgram({tool, junk, out_}, nullptr), 1);
    std::remove(junk.c_str());
    EXPECT_EQ(runProgram({tool, clip_}, nullptr), 2);
    EXPECT_EQ(runProgram({tool, clip_, out_, "--frames", "x"}, nullptr), 2);
}

TEST_F(DecodeTool, CountsRefusedFramesAndFailsWhenAnyIsRefusedOrNothingIsWritten)
{
    // Standard error joins standard output, so the counts can be read.
    auto run = [this](const std::string& input, std::string* printed) {
        return runJoined(input, out_, printed);
    };
    const std::vector<uint8_t> clip = readFile(clip_);

    // A stream with one picture of another size among its own: that frame is
    // refused, the others are written.
    AviVideo own;
    AviVideo other;
    const std::string otherClip = clipPath("mpeg4-200x120.avi");
    ASSERT_TRUE(!otherClip.empty() && readAviVideo(clip_, &own) && readAviVideo(otherClip, &other));
    const std::string mixed = out_ + ".mixed.m4v";
    {
        std::ofstream f(mixed, std::ios::binary);
        for (size_t i = 0; i < own.frames.size(); ++i) {
            const std::vector<uint8_t>& frame = i == 5 ? other.frames[0] : own.frames[i];
            f.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
    }
    std::string printed;
    EXPECT_EQ(run(mixed, &printed), 1);
    EXPECT_NE(printed.find("of " + std::to_string(own.frames.size()) + " frames refused by the decoder (the first: frame 5)"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("no picture written"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("frames 0,"), std::string::npos) << printed;
    std::remove(mixed.c_str());

    // MPEG-4 pictures labelled as codec version 311: every frame refused.
    std::vector<uint8_t> relabelled = clip;
    for (size_t i = 0; i + 4 <= relabelled.size(); ++i) {
        if (std::equal(relabelled.begin() + static_cast<long>(i), relabelled.begin() + static_cast<long>(i) + 4,
                       "ZB50")) {
            std::copy_n("ZEM3", 4, relabelled.begin() + static_cast<long>(i));
        }
    }
    const std::string mislabelled = out_ + ".mislabelled.avi";
    {
        std::ofstream f(mislabelled, std::ios::binary);
        f.write(reinterpret_cast<const char*>(relabelled.data()), static_cast<std::streamsize>(relabelled.size()));
    }
    printed.clear();
    EXPECT_EQ(run(mislabelled, &printed), 1);
    const std::string count = std::to_string(expected_.pictures.size());
    EXPECT_NE(printed.find(count + " of " + count + " frames refused"), std::string::npos) << printed;
    EXPECT_NE(printed.find("no picture written"), std::string::npos) << printed;
    std::remove(mislabelled.c_str());

    // A clean file says nothing of refusals.
    printed.clear();
    EXPECT_EQ(run(clip_, &printed), 0);
    EXPECT_EQ(printed.find("refused"), std::string::npos) << printed;
}

TEST_F(DecodeTool, BPicturesEndWithTheLastReferenceAndShortHeaderStreamsDecode)
{
    // B pictures: the pictures of the entry and, after the last frame, the
    // newest reference that a repeat frame shows.
    const std::string bClip = clipPath("mpeg4-bframes-qpel.avi");
    AviVideo video;
    ProbeInfo probe;
    ASSERT_TRUE(!bClip.empty() && readAviVideo(bClip, &video) && probeVideo(bClip, &probe));
    DecodedClip b;
    ASSERT_TRUE(decodeFrames(video.frames, probe.width, probe.height, false, &b, true));
    ASSERT_EQ(runProgram({tool, bClip, out_}, nullptr), 0);
    EXPECT_TRUE(readFile(out_) == joined(b.pictures, b.pictures.size()));

    // Short video header, from the AVI file and as a raw H.263 stream.
    const std::string h263 = clipPath("h263-176x144.avi");
    ASSERT_FALSE(h263.empty());
    DecodedClip s;
    ASSERT_TRUE(decodeClip(h263, false, &s));
    EXPECT_EQ(s.refusedFrames, 0);
    ASSERT_EQ(runProgram({tool, h263, out_}, nullptr), 0);
    EXPECT_TRUE(readFile(out_) == joined(s.pictures, s.pictures.size()));
    const std::string stream = out_ + ".h263";
    ASSERT_EQ(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", h263, "-c:v", "copy",
                          "-f", "h263", stream},
                         nullptr),
              0);
    ASSERT_EQ(runProgram({tool, stream, out_}, nullptr), 0);
    std::remove(stream.c_str());
    EXPECT_TRUE(readFile(out_) == joined(s.pictures, s.pictures.size()));
}

namespace {

// Whether a frame's first picture is an intra picture (coding type 0 after
// the picture start code).
bool startsWithIntraPicture(const std::vector<uint8_t>& frame)
{
    for (size_t i = 0; i + 4 < frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && frame[i + 3] == 0xB6) {
            return (frame[i + 4] >> 6) == 0;
        }
    }
    return false;
}

}  // namespace

TEST_F(DecodeTool, ASeekResetsBeforeTheFirstFrameItDecodesEvenWhenTheSeekFrameIsEmpty)
{
    // Closed groups: from the second key picture on, the pictures are those a
    // player shows after a seek there, and none of the picture held before.
    const std::string clip = clipPath("mpeg4-bframes-cgop.avi");
    AviVideo video;
    ProbeInfo probe;
    ASSERT_TRUE(!clip.empty() && readAviVideo(clip, &video) && probeVideo(clip, &probe));
    size_t key = 1;
    while (key < video.frames.size() && !startsWithIntraPicture(video.frames[key])) ++key;
    ASSERT_LT(key, video.frames.size());
    DecodedClip sought;
    ASSERT_TRUE(decodeFrames(video.frames, probe.width, probe.height, false, &sought, true, false, key));
    ASSERT_FALSE(sought.pictures.empty());

    // The same movie with an empty chunk (a dropped picture) just before the
    // key picture, where the seek lands.
    riff_test::AviLayout layout;
    layout.video.width = probe.width;
    layout.video.height = probe.height;
    for (size_t i = 0; i < video.frames.size(); ++i) {
        if (i == key) layout.movi.push_back({"00dc", ""});
        layout.movi.push_back({"00dc", std::string(video.frames[i].begin(), video.frames[i].end())});
    }
    const std::string withGap = out_ + ".gap.avi";
    {
        std::ofstream f(withGap, std::ios::binary);
        f << riff_test::buildAvi(layout).bytes;
    }
    const struct {
        const char* what;
        std::string movie;
    } cases[] = {{"a seek onto the key picture", clip}, {"a seek onto an empty frame before it", withGap}};
    for (const auto& c : cases) {
        ASSERT_EQ(runProgram({tool, c.movie, out_, "--seek", std::to_string(key)}, nullptr), 0) << c.what;
        const std::vector<uint8_t> written = readFile(out_);
        EXPECT_EQ(written.size() / (probe.width * probe.height * 3 / 2), sought.pictures.size()) << c.what;
        EXPECT_TRUE(written == joined(sought.pictures, sought.pictures.size())) << c.what;
    }
    std::remove(withGap.c_str());
}
