// tools/zemb-play over generated movies of every kind of picture, with and
// without sound: each plays to its end, every frame of the file is either
// shown or dropped, and the sound that reached the device is ffmpeg's
// decode of the movie's sound.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "TempFolder.h"

namespace {

struct Clip {
    const char* name;
    bool codecClip;  // made by make-video.sh, else by make-avi.sh
    bool sound;
};

std::ostream& operator<<(std::ostream& out, const Clip& clip) { return out << clip.name; }

// The "name: value" lines of the tool's report.
std::map<std::string, std::string> report(const std::string& output) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

class ZembPlayTest : public ::testing::TestWithParam<Clip> {};

TEST_P(ZembPlayTest, PlaysToTheEndWithEveryFrameAndTheSound) {
    const Clip& clip = GetParam();
    const std::string movie = clip.codecClip ? decoder_test::clipPath(clip.name) : avi_test::moviePath(clip.name);
    ASSERT_FALSE(movie.empty());
    TempFolder folder;
    const std::string sound = folder.file("sound.pcm");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);

    std::string output;
    const int status = avi_test::runProgram(
        {std::string(ZEMB_BINARY_DIR) + "/tools/zemb-play/zemb-play", "--no-video", movie}, &output);
    SCOPED_TRACE(output);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["first failure"], "none");

    std::string frames;
    for (const auto& stream : avi_test::probeStreams(movie)) {
        if (stream.at("codec_type") == "video") frames = stream.at("nb_frames");
    }
    EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), std::stoll(frames));

    const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
    if (!clip.sound) {
        EXPECT_TRUE(played.empty());
        return;
    }
    const std::vector<int16_t> expected = decoder_test::ffmpegPcm(movie);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(decoder_test::maxDifference(played, expected), 1);
    EXPECT_GE(decoder_test::maxDifference(played, expected), 0) << "lengths differ";
}

INSTANTIATE_TEST_SUITE_P(Clips, ZembPlayTest,
                         ::testing::Values(Clip{"mp3-44k-stereo.avi", false, true},  // I and P, 44.1 kHz stereo
                                           Clip{"mp3-22k-mono.avi", false, true},    // codec 311, 22.05 kHz mono
                                           Clip{"ntsc-bframes.avi", false, false},   // B pictures
                                           Clip{"empty-chunks.avi", false, false},
                                           Clip{"h263-176x144.avi", true, false}),  // short header
                         [](const ::testing::TestParamInfo<Clip>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0' && *c != '.'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

}  // namespace
