// tools/zemb-play plays movies of every kind of picture to their end: every
// picture of the file once, in order, at its own time (shown, or dropped as
// late on a loaded machine), the last one for its whole duration, and the
// sound that reached the device is ffmpeg's decode of the movie's sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "ReferencePictures.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;

class ZembPlayTest : public ::testing::TestWithParam<Clip> {};

TEST_P(ZembPlayTest, PlaysToTheEndWithEveryFrameAndTheSound) {
    const Clip& clip = GetParam();
    const std::string movie = clipPath(clip);
    ASSERT_FALSE(movie.empty());
    TempFolder folder;
    const std::string sound = folder.file("sound.pcm");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);

    std::string output;
    const int status = test_support::runProgram({toolPath(), "--no-video", movie}, &output);
    SCOPED_TRACE(output);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["first failure"], "none");

    // Every frame once, the last reference of a stream with B pictures
    // included (the end of the stream brings it). (The first picture of an
    // AVI with B pictures came twice, at 0 ms both times: the decoder shows
    // it as it decodes it and again with the next reference.)
    EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), probedPictures(movie));

    const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
    if (!clip.sound) {
        EXPECT_TRUE(played.empty());
        return;
    }
    const std::vector<int16_t> expected = referenceSound(clip, movie);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(decoder_test::maxDifference(played, expected), 1);
    EXPECT_GE(decoder_test::maxDifference(played, expected), 0) << "lengths differ";
}

INSTANTIATE_TEST_SUITE_P(Clips, ZembPlayTest,
                         ::testing::Values(Clip{"mp3-44k-stereo.avi", Maker::avi, true},  // I and P, 44.1 kHz stereo
                                           Clip{"mp3-22k-mono.avi", Maker::avi, true},    // codec 311, 22.05 kHz mono
                                           Clip{"ntsc-bframes.avi", Maker::avi, false},  // B pictures
                                           Clip{"empty-chunks.avi", Maker::avi, false},
                                           Clip{"h263-176x144.avi", Maker::video, false},  // short header
                                           Clip{"mp4-44k-faststart.mp4", Maker::mp4, true},
                                           Clip{"mp4-22k-bframes.mp4", Maker::mp4, true},  // B pictures, mono
                                           Clip{"mp4-video-only.mp4", Maker::mp4, false}),
                         [](const ::testing::TestParamInfo<Clip>& info) { return testName(info.param.name); });

// A movie whose encoder packs each reference with the B picture before it
// into one chunk (placeholders where the references are shown, empty chunks
// for its delay), with sound: zemb-play shows every picture once and in
// order, each at its own time (one picture time after the picture before
// it, the last one too), from the start and from the key picture after a
// seek, in AVI and in MP4 remuxed from it, with one or two B pictures
// between references, in open and closed groups. The key picture is the
// first one shown at or after the share. ffmpeg leaves out the B picture
// packed with the last reference; the player shows it. The same movie whose
// user data names a version the decoder does not know (503, in place of the
// encoder's own words) plays the same: it showed its first picture, then
// nothing but the sound, and said "first failure: none". (After a seek the
// key picture and the pictures after it came at the seek's time, all but
// the last of them never seen: 0, 0, 0, 40 ms; in open groups the seek
// went to the picture after the key picture before the share, and the
// last picture came a picture late where the file holds its pictures back
// by more than the encoder.)
TEST(ZembPlayPackedTest, EveryPictureOnceInOrderFromTheStartAndAfterASeek) {
    const std::string original = avi_test::moviePath("mp3-packed.avi");
    ASSERT_FALSE(original.empty());
    TempFolder folder;
    std::string renamed = avi_test::readFile(original);
    const size_t userData = renamed.find(std::string("\0\0\1\xB2", 4));
    const size_t end = renamed.find(std::string("\0\0\1", 3), userData + 4);
    ASSERT_NE(end, std::string::npos);
    const std::string version = "Zemb503";
    ASSERT_GE(end - userData - 4, version.size());
    renamed.replace(userData + 4, end - userData - 4, version + std::string(end - userData - 4 - version.size(), 'x'));
    const std::string unknownVersion = folder.write("version-503.avi", renamed);

    const std::vector<std::string> source = testPatternLuma(75);
    ASSERT_EQ(source.size(), 75u);

    // Key pictures: every 25th (closed groups), every 12th (open groups).
    const struct {
        std::string movie;
        const char* seek;
        int first;
    } cases[] = {{original, nullptr, 0},
                 {original, "50", 50},
                 {unknownVersion, nullptr, 0},
                 {playerMovie("packed-2b-g12.avi"), nullptr, 0},
                 {playerMovie("packed-2b-g12.avi"), "50", 36},
                 {playerMovie("packed-2b-g12.avi"), "75", 60},
                 {playerMovie("packed-1b-g12.avi"), "50", 48},
                 {playerMovie("packed-1b-g12.avi"), "75", 60},
                 {playerMovie("packed-2b-g25.avi"), "50", 50},
                 {playerMovie("packed-2b-g12.mp4"), nullptr, 0},
                 {playerMovie("packed-2b-g12.mp4"), "50", 36},
                 {playerMovie("packed-2b-g12.mp4"), "75", 60},
                 {playerMovie("packed-1b-g12.mp4"), "75", 60},
                 {playerMovie("packed-2b-g25.mp4"), "50", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.movie.c_str(), c.seek));
        ASSERT_FALSE(c.movie.empty());
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playPattern(c.movie, c.seek, source, folder, Sound::discarded, &play));
        SCOPED_TRACE(play.output);
        EXPECT_EQ(report(play.output)["opened"], "160x120, 3 s, with sound");
        ASSERT_NO_FATAL_FAILURE(expectInOrderFrom(play.pictures, {c.first, 0.0}));
        // Pictures the play thread dropped as late (on a loaded machine) are
        // the only ones of ffmpeg's decode missing; the one ffmpeg leaves out
        // may be shown besides.
        const long besides = expectFfmpegsPicturesButSkipped(c.movie == unknownVersion ? original : c.movie,
                                                             play.pictures.shown, c.first, source, play.skipped());
        EXPECT_LE(besides, 1);
    }
}

// Packed AVI files as other tools leave them: remuxed AVI to AVI (the
// placeholder after each key picture marked as a key frame too), and
// written without the empty chunks of the packing delay (the sound delayed
// instead, each picture at its own chunk). From the start and from seeks at
// several shares the key picture the seek chose comes first, then every
// picture once at its own time, each click of the sound where ffmpeg's
// decode puts it beside its picture. (A seek past the last key picture of
// the remux landed on its placeholder: a black picture, then smear. Without
// the empty chunks the first three pictures came at 0 ms and every picture
// after them 80 ms early, from the start and after every seek.)
TEST(ZembPlayPackedTest, RemuxesAndEncodesWithoutEmptyChunksPlayAsFfmpegTimesThem) {
    const std::vector<std::string> source = testPatternLuma(100);
    ASSERT_EQ(source.size(), 100u);
    const struct {
        const char* name;
        const char* seek;
        // The key picture shown first.
        int first;
    } cases[] = {{"packed-remux-1b-4s.avi", "50", 60},   {"packed-remux-1b-4s.avi", "90", 96},
                 {"packed-remux-1b-4s.avi", "99", 96},   {"packed-noempty-2b-4s.avi", nullptr, 0},
                 {"packed-noempty-2b-4s.avi", "30", 36}, {"packed-noempty-2b-4s.avi", "60", 60},
                 {"packed-noempty-2b-4s.avi", "90", 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.name, c.seek));
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playInOrder(movie, c.seek, source, {c.first, 0.0}, folder, &play));
        SCOPED_TRACE(play.output);
        expectFfmpegsPicturesButSkipped(movie, play.pictures.shown, c.first, source, play.skipped());
        expectClicksWithTheirFlashes(movie, play, pictureTime);
    }
}

// Without sound the last picture stands for its duration, as every picture
// before it stood until the next: a slide show of four pictures a second
// each plays four seconds, not three and a little, and a movie of one
// picture whose sample lasts 40 ms shows it that long.
TEST(ZembPlayTest, TheLastPictureOfASilentMovieStandsForItsDuration) {
    struct Case {
        const char* movie;
        double seconds;
    };
    for (const Case& c : {Case{"slides-4s.avi", 4.0}, Case{"one-picture.mp4", 0.04}}) {
        SCOPED_TRACE(c.movie);
        const std::string movie = playerMovie(c.movie);
        ASSERT_FALSE(movie.empty());
        std::string output;
        ASSERT_EQ(test_support::runProgram({toolPath(), "--no-video", movie}, &output), 0) << output;
        std::map<std::string, std::string> fields = report(output);
        const double played = std::strtod(fields["seconds played"].c_str(), nullptr);
        // Played at least that long, and not much longer (a loaded machine
        // ends a little late, never early).
        EXPECT_GE(played, c.seconds - 0.005) << output;
        EXPECT_LT(played, c.seconds + 0.5) << output;
        EXPECT_EQ(fields["first failure"], "none");
    }
}

// A movie with two sound streams (two languages) plays the first, as
// ffmpeg decodes it, and tells once that the others are left out. (Both
// were decoded as one stream: twice the sound, garbled.)
TEST(ZembPlayTest, OfTwoSoundStreamsTheFirstPlays) {
    const std::string movie = avi_test::moviePath("mp3-two-sounds.avi");
    ASSERT_FALSE(movie.empty());
    TempFolder folder;
    const std::string sound = folder.file("sound.pcm");
    std::string output;
    EXPECT_EQ(playToSoundFile(movie, sound, &output), 0);
    SCOPED_TRACE(output);
    std::map<std::string, std::string> fields = report(output);
    EXPECT_EQ(fields["opened"], "64x48, 2 s, with sound");
    EXPECT_EQ(fields["first failure"], "none");
    EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), probedPictures(movie));
    EXPECT_EQ(logLinesWith(output, "2 sound streams; the first is played"), 1);
    const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
    const std::vector<int16_t> expected = decoder_test::ffmpegPcm(movie);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(decoder_test::maxDifference(played, expected), 1);
    EXPECT_GE(decoder_test::maxDifference(played, expected), 0) << "lengths differ";
}

}  // namespace
