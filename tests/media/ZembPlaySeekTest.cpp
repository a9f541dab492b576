// tools/zemb-play's seeks, trick play and commands while playing: a seek
// lands on the key picture it chose and plays on from there, fast forward
// and rewind run to the key frame at the end, and the tool ends cleanly
// whatever its commands and its input do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "RiffWriter.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;
using test_support::Input;

// A move to the start before play shows the first picture at once (the
// paused view's picture); play goes on after it, and every frame of the file
// is still either shown or dropped.
TEST(ZembPlaySeekTest, ASeekToTheStartShowsEveryFrame) {
    for (const Clip& clip : {Clip{"mp4-44k-faststart.mp4", Maker::mp4, true}, Clip{"mp3-44k-stereo.avi", Maker::avi, true}}) {
        SCOPED_TRACE(clip.name);
        const std::string movie = clipPath(clip);
        ASSERT_FALSE(movie.empty());
        setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
        std::string output;
        const int status = test_support::runProgram({toolPath(), "--no-video", "--seek", "0", movie}, &output);
        SCOPED_TRACE(output);
        ASSERT_EQ(status, 0);
        std::map<std::string, std::string> fields = report(output);
        EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), probedPictures(movie));
    }
}

// A packed remux cut with ffmpeg's -ss 3.3 -c copy (key pictures 75, 100,
// 125 of the encode; the cut keeps none of the gaps its packing left in the
// decoding times): a seek shows the key picture it chose first, then every
// picture once, each a picture time after the one before. (The cut track
// was taken for one that reorders without composition offsets: its key
// picture lay before the seek's time and was never shown, the picture after
// it came first.)
TEST(ZembPlayMp4TimesTest, ACutPackedRemuxSeeksToItsKeyPictures) {
    const std::vector<std::string> source = testPatternLuma(150);
    ASSERT_EQ(source.size(), 150u);
    const std::string movie = playerMovie("cut-packed-3s.mp4");
    ASSERT_FALSE(movie.empty());
    const struct {
        const char* seek;
        int first;
    } cases[] = {{"30", 100}, {"60", 125}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--seek ") + c.seek);
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playInOrder(movie, c.seek, source, {c.first, 0.0}, folder, &play));
    }
}

// Trick play after some normal play: fast forward runs to the last key frame,
// rewind back to the first key frame after the start (AVI) or to the first
// sample (MP4); a pause then stands the normal model there.
struct Trick {
    Clip clip;
    const char* option;
    const char* after;
    const char* position;
};

std::ostream& operator<<(std::ostream& out, const Trick& trick) { return out << trick.clip.name << trick.option; }

class ZembPlayTrickTest : public ::testing::TestWithParam<Trick> {};

TEST_P(ZembPlayTrickTest, RunsToTheEndKeyFrame) {
    const Trick& trick = GetParam();
    const std::string movie = clipPath(trick.clip);
    ASSERT_FALSE(movie.empty());
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string output;
    const int status = test_support::runProgram({toolPath(), "--no-video", trick.option, trick.after, movie}, &output);
    SCOPED_TRACE(output);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_NE(output.find("trick play from"), std::string::npos);
    const std::string played = fields["seconds played"];
    EXPECT_NE(played.find(std::string("movie position ") + trick.position + " s"), std::string::npos) << played;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ZembPlayTrickTest,
    ::testing::Values(Trick{{"mp3-44k-stereo.avi", Maker::avi, true}, "--ff", "0.3", "1.92"},  // key frame 48
                      Trick{{"mp3-44k-stereo.avi", Maker::avi, true}, "--rew", "1.2", "0.48"},  // key frame 12
                      Trick{{"mp4-44k-faststart.mp4", Maker::mp4, true}, "--ff", "0.3", "0.96"},  // sync row 24
                      Trick{{"mp4-44k-faststart.mp4", Maker::mp4, true}, "--rew", "0.7", "0.00"}),
    [](const ::testing::TestParamInfo<Trick>& info) {
        return testName(info.param.clip.name) + (info.param.option[2] == 'f' ? "Forward" : "Backward");
    });

// A movie whose index sends the second half of its entries past the end
// of the file. Those entries name no chunk and are left out; the index,
// left with half the pictures its stream header gives, gives way to the
// movie's chunks, so the movie is as long as it is, and a seek lands within
// it and plays on, whether it comes before playing or while it plays. (A
// seek there once threw, and zemb-play ended with exit 2 where the player
// reports the failure and stops; then the movie was as long as the half
// its index named.)
TEST(ZembPlayHostileTest, ASeekWhereTheIndexNamesNoChunkLandsWithinTheMovie) {
    std::string avi = avi_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    const size_t index = avi.find("idx1");
    ASSERT_NE(index, std::string::npos);
    size_t entries = 0;
    for (int i = 3; i >= 0; --i) entries = entries << 8 | static_cast<unsigned char>(avi[index + 4 + i]);
    entries /= 16;
    ASSERT_GT(entries, 4u);
    for (size_t entry = entries / 2; entry < entries; ++entry) {
        avi.replace(index + 8 + 16 * entry + 8, 4, riff_test::le32(0x7FFFFFF0));
    }
    TempFolder folder;
    const std::string movie = folder.write("far-index.avi", avi);
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* commands;
    } cases[] = {
        {"--seek", {toolPath(), "--no-video", "--seek", "70", movie}, ""},
        {"a seek while playing", {toolPath(), "--no-video", "--commands", movie}, "seek 70\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        const int status = test_support::runProgramWithInput(c.args, c.commands, Input::heldOpen, &output);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, 0);
        std::map<std::string, std::string> fields = report(output);
        EXPECT_EQ(fields["opened"], "64x48, 2 s, with sound");
        EXPECT_EQ(fields["first failure"], "none");
        EXPECT_NE(fields["frames shown"], "0");
    }
}

// The tool taking commands ends cleanly however its input ends: told to
// quit while the input still streams in, or at the movie's end while the
// input stays open and silent. The reader of the input is still at work
// as the tool goes (a sanitized build reports any access it makes after).
TEST(ZembPlayCommandsTest, EndsCleanlyWhileTheInputIsStillRead) {
    const std::string movie = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(movie.empty());
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const struct {
        const char* what;
        const char* text;
        Input input;
    } cases[] = {
        {"quit while blank lines keep coming", "quit\n", Input::endlessly},
        {"the movie's end with the input open", "play\n", Input::heldOpen},
        {"quit then the end of the input", "quit\n", Input::closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        const int status = test_support::runProgramWithInput({toolPath(), "--no-video", "--commands", movie}, c.text, c.input, &output);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(report(output)["first failure"], "none");
    }
}

}  // namespace
