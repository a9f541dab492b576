// tools/zemb-play over MP4 movies of the test pattern whose times a writer
// damaged, cut or joined: a movie header's time scale that lies, a time
// table of one duration that lies, sound timed apart from its frames, a
// movie cut without coding again, and one part joined to itself. Each picture is known by the source picture
// it shows, and each click of the sound is heard with its flash (picture
// 12 of each second), where the source puts it: ffmpeg's decode of a join
// plays every frame whole and hears the clicks after the first part late.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DecoderTestMedia.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;

// Clicks are heard within this of their flashes (ms): the click's onset
// in the decoded sound.
constexpr double kClickSlack = 3.0;

// The movie with the 32-bit word at `offset` of the payload of its first
// box of `type` written over with `value` (ffmpeg writes the video track
// first, so its time table is the first "stts").
std::string withPayloadWord(std::string movie, const char* type, size_t offset, uint32_t value) {
    const size_t at = movie.find(type);
    if (at == std::string::npos || at + 4 + offset + 4 > movie.size()) return {};
    for (int k = 0; k < 4; ++k) movie[at + 4 + offset + k] = static_cast<char>(value >> (24 - 8 * k));
    return movie;
}

// The length the player shows, in whole seconds ("opened: 160x120, 10 s").
int lengthShown(const std::string& output) {
    const size_t at = output.find("opened: ");
    const size_t comma = at == std::string::npos ? at : output.find(", ", at);
    return comma == std::string::npos ? -1 : std::atoi(output.c_str() + comma + 2);
}

// Where the movie stood as it ended ("movie position 9.96 s").
double endPosition(const std::string& output) {
    const size_t at = output.find("movie position ");
    return at == std::string::npos ? -1.0 : std::strtod(output.c_str() + at + 15, nullptr);
}

// Each flash shown hears its click at its own time, as the source has it;
// answers how many flashes were heard. `flash` tells which pictures shown
// are flashes.
size_t expectClicksAtTheirFlashes(const PatternPlay& play, const std::function<bool(size_t)>& flash) {
    const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(play.sound)));
    size_t flashes = 0;
    for (size_t i = 0; i < play.pictures.shown.size(); ++i) {
        if (!flash(i)) continue;
        const double at = play.pictures.times[i];
        double nearest = 1e9;
        for (const double click : heard) nearest = std::fabs(click - at) < std::fabs(nearest - at) ? click : nearest;
        EXPECT_NEAR(nearest - at, 0.0, kClickSlack) << "the flash of picture " << i << " shown at " << at << " ms";
        ++flashes;
    }
    expectClicksHeardButSkipped(heard.size(), flashes, play.skipped());
    return flashes;
}

bool isFlash(int picture) { return picture % 25 == 12; }

// A field of the movie's timing that lies: the movie header's time scale
// (1000 written), which the track and movie headers' lengths are counted
// in, so that they agree with each other; or the one duration of the video
// track's time table (512 units of 12,800 written), which its media header
// and the other headers contradict.
struct LyingField {
    const char* name;
    const char* type;
    size_t offset;
    uint32_t value;
};

std::ostream& operator<<(std::ostream& out, const LyingField& field) {
    return out << field.type << " word " << field.offset << " = " << field.value;
}

class ZembPlayLyingHeadersTest : public ::testing::TestWithParam<LyingField> {};

// Played from the start: the 250 pictures each at its own time, the last
// at 9.96 s, the length shown 10 s and the position ending there, each
// click with its flash. (A movie time scale of 1 showed 9,846 s, its first
// picture frozen, and never ended; 2024 showed 4 s and played the pictures
// in 4.9 s against 10 s of sound; 488 20 s, at half speed. A duration four
// times too long showed 40 s, the pictures 4x slow; 100 times, a slide
// show of 1,000 s; four bits flipped in it, 331 s.)
TEST_P(ZembPlayLyingHeadersTest, PlaysAtTheSourcesPace) {
    const LyingField& field = GetParam();
    const std::vector<std::string> source = testPatternLuma(250);
    ASSERT_EQ(source.size(), 250u);
    const std::string made = playerMovie("keys2s-10s.mp4");
    ASSERT_FALSE(made.empty());
    TempFolder folder;
    const std::string bytes = withPayloadWord(TempFolder::read(made), field.type, field.offset, field.value);
    ASSERT_FALSE(bytes.empty());
    const std::string movie = folder.write("lying.mp4", bytes);
    PatternPlay play;
    ASSERT_NO_FATAL_FAILURE(playPattern(movie, nullptr, source, folder, Sound::kept, &play));
    SCOPED_TRACE(play.output);
    EXPECT_EQ(lengthShown(play.output), 10);
    ASSERT_NO_FATAL_FAILURE(expectInOrderFrom(play.pictures, {0, 0.0}));
    EXPECT_EQ(play.pictures.shown.back(), 249);
    EXPECT_NEAR(endPosition(play.output), 9.96, 0.05);
    EXPECT_GT(expectClicksAtTheirFlashes(play, [&play](size_t i) { return isFlash(play.pictures.shown[i]); }), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fields, ZembPlayLyingHeadersTest,
                         ::testing::Values(LyingField{"MovieTimeScale1", "mvhd", 12, 1},
                                           LyingField{"MovieTimeScale2024", "mvhd", 12, 2024},
                                           LyingField{"MovieTimeScale488", "mvhd", 12, 488},
                                           LyingField{"OneDurationTimes4", "stts", 12, 2048},
                                           LyingField{"OneDurationTimes100", "stts", 12, 51200},
                                           LyingField{"OneDurationFourBitsFlipped", "stts", 12, 512 ^ 0x4043}),
                         [](const ::testing::TestParamInfo<LyingField>& info) { return std::string(info.param.name); });

// The movie cut with -ss 3.3 -map 0 -c copy (key pictures every 2 s): it
// holds pictures 50-249 of the source, and its edit lists start both
// tracks at 3.3 s, so it plays pictures 83-249 for 6.7 s. Each picture
// comes at its time after the edit, as the source has it: the first one
// (3.32 s in the source) 20 ms into the movie, its sound from the movie's
// start, and each click with its flash, played through and after a seek.
// A share is of the movie as it plays: 10 % (3.97 s of the source) lands
// on key picture 100, 50 % (6.65 s) on 200, and 90 % past the last key
// picture on 200 too; each plays on to the last picture, the length shown
// 6 s and the position ending with it at 6.66 s. (The first picture was
// shown at the movie's 0, so every click came 20 ms after its flash, from
// the start and after seeks; the share was taken over the media's 200
// pictures, those before the cut included: 50 % landed on key picture
// 150; the length shown was "8 s", and the position reached 7.96 s after
// 6.81 s.)
TEST(ZembPlayCutMovieTest, EachPictureAtItsTimeAfterTheCut) {
    const std::vector<std::string> source = testPatternLuma(250);
    ASSERT_EQ(source.size(), 250u);
    const std::string movie = playerMovie("keys2s-cut-7s.mp4");
    ASSERT_FALSE(movie.empty());
    const struct {
        const char* seek;
        FirstShown first;
    } cases[] = {{nullptr, {83, 20.0}}, {"10", {100, 0.0}}, {"50", {200, 0.0}}, {"90", {200, 0.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName("keys2s-cut-7s.mp4", c.seek));
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, c.seek, source, folder, Sound::kept, &play));
        SCOPED_TRACE(play.output);
        EXPECT_EQ(lengthShown(play.output), 6);
        ASSERT_NO_FATAL_FAILURE(expectInOrderFrom(play.pictures, c.first));
        EXPECT_EQ(play.pictures.shown.back(), 249);
        EXPECT_NEAR(endPosition(play.output), 6.66, 0.015);
        EXPECT_GT(expectClicksAtTheirFlashes(play, [&play](size_t i) { return isFlash(play.pictures.shown[i]); }), 0u);
    }
}

// MP4 sound whose writer times its MP3 frames (one a sample) apart from
// their length: without edit lists, a first sample that holds the time
// before the sound begins (the pictures' reordering delay less the
// encoder's, 1,811 units, or 0.2 s of pictures without sound and the
// encoder's delay beyond it, 8,867); and durations that jitter about the
// frame's (1,151, 2,074, 2,028, 1,143 ...), the first few a frame or two
// ahead. Each click is heard with its flash, where the source and ffmpeg
// by the file's times put it, played through and after seeks to 10, 50
// and 90 %; every picture once, in order. (The first sample was heard as
// one frame, the sound after it at once: its clicks came 14.9 and 174.9 ms
// early, from the start and after seeks. The jittered durations paired a
// seek's picture with the sound by the table's times, which the decoder,
// playing frame after frame from the start, does not keep: after a seek
// the clicks came 38-44 ms later than played through.)
TEST(ZembPlayWrittenSoundTimesTest, EachClickWithItsFlash) {
    const std::vector<std::string> source = testPatternLuma(100);
    ASSERT_EQ(source.size(), 100u);
    const struct {
        const char* name;
        const char* seek;
        FirstShown first;
        // How long the first picture lasts (ms): the pictures after it
        // come a picture time apart.
        double firstLasts = 40.0;
    } cases[] = {
        // With B pictures: the first picture is shown at its composition
        // time, and a share seek's key picture after its leading B pictures.
        {"no-edits-4s.mp4", nullptr, {0, 40.0}},
        {"no-edits-4s.mp4", "10", {27, 0.0}},
        {"no-edits-4s.mp4", "50", {51, 0.0}},
        {"late-sound-no-edits-4s.mp4", nullptr, {0, 0.0}},
        {"late-sound-no-edits-4s.mp4", "10", {25, 0.0}},
        {"late-sound-no-edits-4s.mp4", "50", {50, 0.0}},
        {"late-sound-no-edits-4s.mp4", "90", {75, 0.0}},
        // Without edit lists the muxer times the sound encoder's delay
        // into the first picture's sample where the sound begins with the
        // pictures: 833 units of 12,800 (65.078 ms as zemb-play writes it).
        {"jittered-sound-4s.mp4", nullptr, {0, 0.0}, 65.078},
        {"jittered-sound-4s.mp4", "10", {25, 0.0}},
        {"jittered-sound-4s.mp4", "50", {50, 0.0}},
        {"jittered-sound-4s.mp4", "90", {75, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.name, c.seek));
        const std::string movie = playerMovie(c.name);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, c.seek, source, folder, Sound::kept, &play));
        SCOPED_TRACE(play.output);
        const double firstLasts = c.firstLasts;
        const Places placeOf = [firstLasts](int n) { return n == 0 ? 0.0 : firstLasts + pictureTime(n - 1); };
        ASSERT_NO_FATAL_FAILURE(expectInOrderFrom(play.pictures, c.first, placeOf));
        EXPECT_EQ(play.pictures.shown.back(), 99);
        EXPECT_GT(expectClicksAtTheirFlashes(play, [&play](size_t i) { return isFlash(play.pictures.shown[i]); }), 0u);
    }
}

// A part of 4 s joined to itself with -stream_loop 2 -c copy: three parts,
// each picture n of part k at k x 4,022.9 ms + 40 n ms, as the tables give
// them (the join leaves each part's last picture 62.9 ms), and the last
// sound sample of each part lasting one unit, though its frame sounds 1,152
// samples. The sound keeps the tables' times: each click with its flash,
// played through each join and after a seek to the join itself (30 %) and
// into the last part (70 %). (Played as whole frames, each click after a
// join came 26.1 ms later than the one before it; ffmpeg's decode does so
// too.) The same with B pictures, played through and after a seek into the
// middle part (40 %) and the last (a share seek shows the pictures from
// after the key picture's leading B pictures on): each part's last picture, a reference
// shown as the next part's key picture is decoded, at its composition time
// (it came at that key picture's decoding time, the join's 22.9 ms late).
// A share seek onto that last picture (a key picture, picture 99 of a
// part: 30 % and 66 %) shows it at 0 and the next part's key picture the
// join's 62.9 ms later, as played through and as ffmpeg shows them, with
// their sound (the next part's key picture came 40 ms after it).
TEST(ZembPlayLoopedJoinTest, EachPartAtItsTimeWithItsSound) {
    constexpr double kPartMs = 51493.0 / 12.8;
    const std::vector<std::string> source = testPatternLuma(100);
    ASSERT_EQ(source.size(), 100u);
    const struct {
        const char* movie;
        const char* seek;
        // The part and the picture of it shown first.
        int part;
        int first;
    } cases[] = {{"looped-12s.mp4", nullptr, 0, 0},    {"looped-12s.mp4", "30", 1, 0},
                 {"looped-12s.mp4", "70", 2, 25},      {"looped-bf-12s.mp4", nullptr, 0, 0},
                 {"looped-bf-12s.mp4", "40", 1, 27},    {"looped-bf-12s.mp4", "70", 2, 27},
                 {"looped-bf-12s.mp4", "30", 0, 99},    {"looped-bf-12s.mp4", "66", 1, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.movie, c.seek));
        const std::string movie = playerMovie(c.movie);
        ASSERT_FALSE(movie.empty());
        TempFolder folder;
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, c.seek, source, folder, Sound::kept, &play));
        SCOPED_TRACE(play.output);
        EXPECT_EQ(lengthShown(play.output), 12);
        const std::vector<int>& shown = play.pictures.shown;
        const std::vector<double>& times = play.pictures.times;
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(times.size(), shown.size());
        EXPECT_EQ(shown[0], c.first);
        EXPECT_DOUBLE_EQ(times[0], 0.0);
        // Each picture's part: the pictures start again at each join.
        std::vector<int> parts(shown.size(), c.part);
        for (size_t i = 1; i < shown.size(); ++i) {
            ASSERT_GE(shown[i], 0) << "picture " << i << " is no picture of the movie";
            parts[i] = parts[i - 1] + (shown[i] < shown[i - 1] ? 1 : 0);
        }
        const auto placeOf = [&](size_t i) { return parts[i] * kPartMs + pictureTime(shown[i]); };
        for (size_t i = 1; i < shown.size(); ++i) {
            EXPECT_NEAR(times[i] - times[0], placeOf(i) - placeOf(0), 0.5)
                << "picture " << i << ": " << shown[i] << " of part " << parts[i];
            if (parts[i] == parts[i - 1]) {
                EXPECT_GT(shown[i], shown[i - 1]) << "picture " << i;
            }
        }
        EXPECT_EQ(parts.back(), 2);
        EXPECT_EQ(shown.back(), 99);
        // Every picture from the first on, but those dropped as late.
        const long due = 100 * (2 - c.part) + 100 - c.first;
        EXPECT_GE(static_cast<long>(shown.size()) + play.skipped(), due);
        EXPECT_GT(expectClicksAtTheirFlashes(play, [&shown](size_t i) { return isFlash(shown[i]); }), 0u);
    }
}

}  // namespace
