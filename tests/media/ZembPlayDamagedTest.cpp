// tools/zemb-play over damaged and hostile movies: a damaged chunk, an index
// or chunk headers that lie, a first layer header with a flipped bit, a
// download cut short or with a hole in it, and hand-built movies the player
// once mishandled each play as much of the movie as is there (each picture
// the one the whole movie shows there, the sound as ffmpeg decodes it), or
// end as the user expects, with no failure where none is due.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AviIndexDamage.h"
#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "MovieCuts.h"
#include "ReferencePictures.h"
#include "RiffWriter.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;

// A damaged picture chunk that the index steps over costs its own picture:
// the movie plays to its end with every other one.
TEST(ZembPlayTest, ADamagedChunkTheIndexStepsOverCostsOnlyItsPicture) {
    TempFolder folder;
    const std::string original = avi_test::moviePath("mp3-44k-stereo.avi");
    size_t at = 0;
    const std::string movie =
        folder.write("damaged.avi", withDamagedFirstPicture(avi_test::readFile(original), true, &at));
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    expectPlaysEveryPicture(movie, original);
}

// The damaged downloads of a movie whose index or chunk headers lie (see
// AviIndexDamage.h) play as the movie does: its length, every picture ffmpeg
// counts in it, its sound as ffmpeg decodes it, no failure; a seek to the
// middle shows the pictures from there that the movie's own seek shows.
class ZembPlayDamagedTest : public ::testing::TestWithParam<int> {};

TEST_P(ZembPlayDamagedTest, PlaysAsTheWholeMovie) {
    const std::string original = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(original.empty());
    const std::vector<avi_damage::Damage> cases = avi_damage::damagedMovies(avi_test::readFile(original));
    // A case added to the table without a name here would go untested.
    ASSERT_EQ(cases.size(), std::size(avi_damage::kDamageNames));
    const avi_damage::Damage& damage = cases.at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(damage.what);
    TempFolder folder;
    const std::string movie = folder.write("damaged.avi", damage.bytes);
    const std::string sound = folder.file("sound.pcm");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
    expectPlaysEveryPicture(movie, original);
    const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
    const std::vector<int16_t> expected = decoder_test::ffmpegPcm(original);
    ASSERT_FALSE(expected.empty());
    EXPECT_LE(decoder_test::maxDifference(played, expected), 1);
    EXPECT_GE(decoder_test::maxDifference(played, expected), 0) << "lengths differ";

    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    std::string whole;
    std::string seeking;
    ASSERT_EQ(test_support::runProgram({toolPath(), "--no-video", "--seek", "50", original}, &whole), 0);
    EXPECT_EQ(test_support::runProgram({toolPath(), "--no-video", "--seek", "50", movie}, &seeking), 0);
    SCOPED_TRACE(seeking);
    // A loaded machine may drop a late picture instead of showing it.
    const auto picturesOf = [](const std::string& text) {
        std::map<std::string, std::string> f = report(text);
        return std::stoll(f["frames shown"]) + std::stoll(f["frames skipped"]);
    };
    EXPECT_EQ(picturesOf(seeking), picturesOf(whole));
    EXPECT_EQ(report(seeking)["first failure"], "none");
}

std::string damageName(const ::testing::TestParamInfo<int>& info) { return avi_damage::kDamageNames[info.param]; }

INSTANTIATE_TEST_SUITE_P(Damages, ZembPlayDamagedTest,
                         ::testing::Range(0, static_cast<int>(std::size(avi_damage::kDamageNames))), damageName);

// The times of the movie's pictures (ms) as ffprobe gives the file's own.
std::vector<double> fileTimes(const std::string& movie) {
    std::string probed;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                              "-of", "csv=p=0", movie},
                             &probed);
    std::vector<double> places;
    std::istringstream text(probed);
    for (double time = 0.0; text >> time;) places.push_back(1000.0 * time);
    std::sort(places.begin(), places.end());
    return places;
}

// What zemb-play showed of a movie: the luma planes, and each picture known
// by its time among the file's own.
struct PlayedAtFileTimes {
    std::vector<std::string> luma;
    ShownPictures pictures;
};

// zemb-play's play of a movie that opens as `opened` without a failure:
// from its first picture to its last (at `places`), each once, in order, at
// its time, but those dropped as late.
PlayedAtFileTimes playAtFileTimes(const std::string& path, const std::vector<double>& places,
                                  const std::string& pictures, const std::string& opened, size_t width,
                                  size_t height) {
    std::string output;
    EXPECT_EQ(playKeepingPictures(path, nullptr, pictures, &output), 0);
    SCOPED_TRACE(output);
    EXPECT_EQ(report(output)["opened"], opened);
    EXPECT_EQ(report(output)["first failure"], "none");
    PlayedAtFileTimes played;
    played.luma = lumaPlanes(TempFolder::read(pictures), width, height);
    std::istringstream timesText(TempFolder::read(pictures + ".times"));
    for (double time = 0.0; timesText >> time;) {
        const auto at =
            std::find_if(places.begin(), places.end(), [time](double place) { return std::abs(place - time) < 0.5; });
        played.pictures.times.push_back(time);
        played.pictures.shown.push_back(at != places.end() ? static_cast<int>(at - places.begin()) : -1);
    }
    EXPECT_EQ(played.luma.size(), played.pictures.shown.size());
    const std::vector<int> every = picturesFromTo(0, static_cast<int>(places.size()));
    EXPECT_NO_FATAL_FAILURE(expectSuccessionButSkipped(played.pictures, every, places, skippedPictures(output)));
    EXPECT_TRUE(!played.pictures.shown.empty() && played.pictures.shown.front() == 0);
    return played;
}

// Each picture shown the one the whole movie shows at its time (where the
// whole movie's play did not drop its own as late).
void expectTheWholeMoviesPictures(const PlayedAtFileTimes& shown, const PlayedAtFileTimes& whole) {
    const std::vector<int>& wholes = whole.pictures.shown;
    for (size_t i = 0; i < shown.luma.size() && i < shown.pictures.shown.size(); ++i) {
        const auto at = std::find(wholes.begin(), wholes.end(), shown.pictures.shown[i]);
        if (at == wholes.end() || static_cast<size_t>(at - wholes.begin()) >= whole.luma.size()) continue;
        EXPECT_TRUE(shown.luma[i] == whole.luma[static_cast<size_t>(at - wholes.begin())])
            << "picture " << shown.pictures.shown[i];
    }
}

// A first layer header damaged to say 8191 x 8191 refused the movie ("the
// stream's own headers give pictures of 8191 x 8191 ... a size the video
// decoder does not take"), though every later key picture carries a good
// one; then it played from the second key picture on, as ffmpeg's decode
// does. The damaged header is now passed over for the second key
// picture's, which decodes the first pictures too: every picture plays,
// each the one the whole movie shows there.
TEST(ZembPlayTest, ADamagedFirstLayerHeaderGivesWayToTheNextKeyPictures) {
    const std::string original = avi_test::moviePath("key-headers.avi");
    ASSERT_FALSE(original.empty());
    const std::string avi = test_support::withDamagedLayerSize(avi_test::readFile(original), 64, 48, 1);
    ASSERT_FALSE(avi.empty());
    TempFolder folder;
    const std::string movie = folder.write("damaged.avi", avi);
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const std::vector<double> places = fileTimes(original);
    ASSERT_EQ(places.size(), 100u);
    const PlayedAtFileTimes whole = playAtFileTimes(original, places, folder.file("whole.yuv"), "64x48, 4 s, with sound",
                                                    64, 48);
    expectTheWholeMoviesPictures(
        playAtFileTimes(movie, places, folder.file("damaged.yuv"), "64x48, 4 s, with sound", 64, 48), whole);
    // ffmpeg's decode of the damaged movie starts at the second key picture.
    const std::vector<std::string> theirs = test_support::ffmpegLuma(movie, 64, 48);
    EXPECT_EQ(theirs.size(), 74u);
}

// A bit flipped in the first layer header where the size it gives still
// passes (65 x 48, 64 x 49, 64 x 32), or in a flag or field beside it: the
// movie opened at the damaged size and showed the first group of pictures
// (broken), then every later picture was counted as shown and gave none;
// an interlace flag refused the movie; a quantiser type, object type or
// time resolution spoilt the first group. Every later key picture carries
// the good header, which the file's size agrees with: the damaged one is
// passed over for it, and every picture plays as the undamaged movie's
// does.
TEST(ZembPlayTest, AFirstLayerHeaderWithAFlippedBitGivesWayToTheKeyPicturesAfterIt) {
    const std::string original = avi_test::moviePath("key-headers.avi");
    ASSERT_FALSE(original.empty());
    using test_support::LayerField;
    const struct {
        const char* what;
        LayerField field;
        int bit;
    } cases[] = {
        {"width bit 0", LayerField::width, 0},       {"width bit 3", LayerField::width, 3},
        {"height bit 0", LayerField::height, 0},     {"height bit 4", LayerField::height, 4},
        {"interlaced", LayerField::interlaced, 0},   {"quantiser type", LayerField::quantType, 0},
        {"object type", LayerField::objectType, 2},  {"time resolution bit 3", LayerField::timeResolution, 3},
    };
    TempFolder folder;
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const auto play = [&folder](const std::string& path, const std::vector<double>& places, const char* name) {
        return playAtFileTimes(path, places, folder.file(name), "64x48, 4 s, with sound", 64, 48);
    };
    const std::vector<double> places = fileTimes(original);
    ASSERT_EQ(places.size(), 100u);
    const PlayedAtFileTimes whole = play(original, places, "whole.yuv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string avi = test_support::withLayerBitFlipped(avi_test::readFile(original), c.field, c.bit);
        ASSERT_FALSE(avi.empty());
        const std::string movie = folder.write("damaged.avi", avi);
        expectTheWholeMoviesPictures(play(movie, places, "damaged.yuv"), whole);
    }
}

// The same in MP4, where the first layer header stands twice: in the decoder
// configuration and at the start of the first key sample. A bit flipped in
// the configuration's size (177 x 144, 176 x 128) garbled every picture (9-12
// dB against the undamaged movie), an interlace flag refused the movie; one
// flipped in the first key sample's header spoilt the pictures up to the
// next key. Each is put to the vote of the later key samples, the track's
// size a witness; where no key sample carries a header (ffmpeg's own
// encoder writes it in the configuration alone), a size a flipped bit from
// the track's is read as the track's. Every picture plays as the undamaged
// movie's does.
TEST(ZembPlayTest, AnMp4FirstLayerHeaderWithAFlippedBitGivesWayToTheTracksOwn) {
    using test_support::LayerField;
    enum class Where { configuration, firstKey, both };
    const struct {
        const char* what;
        const char* clip;
        Where where;
        LayerField field;
        int bit;
    } cases[] = {
        {"configuration width bit 0", "mp4-key-headers.mp4", Where::configuration, LayerField::width, 0},
        {"configuration height bit 4", "mp4-key-headers.mp4", Where::configuration, LayerField::height, 4},
        {"configuration interlaced", "mp4-key-headers.mp4", Where::configuration, LayerField::interlaced, 0},
        {"first key height bit 0", "mp4-key-headers.mp4", Where::firstKey, LayerField::height, 0},
        {"first key interlaced", "mp4-key-headers.mp4", Where::firstKey, LayerField::interlaced, 0},
        {"both width bit 3", "mp4-key-headers.mp4", Where::both, LayerField::width, 3},
        {"configuration alone, width bit 0", "mp4-44k-faststart.mp4", Where::configuration, LayerField::width, 0},
        {"configuration alone, height bit 4", "mp4-44k-faststart.mp4", Where::configuration, LayerField::height, 4},
    };
    TempFolder folder;
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    const auto play = [&folder](const std::string& path, const std::vector<double>& places, const char* name) {
        return playAtFileTimes(path, places, folder.file(name), "176x144, 1 s, with sound", 176, 144);
    };
    // The header in the decoder configuration: the first after "esds".
    const auto inConfiguration = [](const std::string& movie, LayerField field, int bit) {
        const size_t esds = movie.find("esds");
        if (esds == std::string::npos) return std::string();
        const std::string rest = test_support::withLayerBitFlipped(movie.substr(esds), field, bit);
        return rest.empty() ? rest : movie.substr(0, esds) + rest;
    };
    std::map<std::string, PlayedAtFileTimes> wholes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = clipPath(Clip{c.clip, Maker::mp4, true});
        ASSERT_FALSE(original.empty());
        const std::vector<double> places = fileTimes(original);
        ASSERT_EQ(places.size(), 25u);
        if (wholes.count(c.clip) == 0) wholes[c.clip] = play(original, places, "whole.yuv");
        const PlayedAtFileTimes& whole = wholes[c.clip];
        const std::string bytes = avi_test::readFile(original);
        // The movie box comes last in the one, first in the other: the
        // first header of the file is the first key sample's where it
        // carries one.
        std::string damaged = c.where == Where::firstKey ? test_support::withLayerBitFlipped(bytes, c.field, c.bit)
                                                         : inConfiguration(bytes, c.field, c.bit);
        if (c.where == Where::both) damaged = test_support::withLayerBitFlipped(damaged, c.field, c.bit);
        ASSERT_FALSE(damaged.empty());
        ASSERT_NE(damaged, bytes);
        const std::string movie = folder.write("damaged.mp4", damaged);
        expectTheWholeMoviesPictures(play(movie, places, "damaged.yuv"), whole);
    }
}

// A download cut short is a condition the player handles, not a failure:
// the log tells where the movie data ends, and nothing of a seek that could
// not be done (a line of a refused seek was logged first, and read as the
// failure of the movie).
TEST(ZembPlayTest, ACutMovieLogsNoFailure) {
    const std::string avi = avi_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    ASSERT_FALSE(avi.empty());
    TempFolder folder;
    const std::string movie = folder.write("cut.avi", test_support::cutAviInsidePicture(avi, 30));
    std::string output;
    EXPECT_EQ(playToSoundFile(movie, folder.file("sound.pcm"), &output), 0);
    SCOPED_TRACE(output);
    EXPECT_EQ(report(output)["first failure"], "none");
    EXPECT_EQ(logLinesWith(output, "out of readLimit range"), 0);
    EXPECT_GE(logLinesWith(output, "the file is cut short"), 2);
}

// A download with a hole of 4 KB of zeros in the movie data, up to a key
// picture, plays to its end: the log tells what was skipped, every picture
// the hole left whole is shown (with an index, the lost ones keep their
// places), and the sound is ffmpeg's decode of the file but for the frames
// just after the hole, which draw on sound the hole took. With an index the
// time of the sound chunks lost plays as silence, so the sound after the
// hole keeps its place against the pictures; ffmpeg's decode leaves it out.
// (It stopped at the hole with "Unrecognized header found in AVI file
// before the index chunk.", or, without an index, was refused.)
TEST(ZembPlayTest, AHoleInTheMovieDataCostsWhatItHeld) {
    const std::string original = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(original.empty());
    const std::string avi = avi_test::readFile(original);
    constexpr size_t kHole = 4096;
    const std::vector<size_t> pictures = avi_damage::picturePositions(avi);
    const size_t key = avi_damage::keyPictureFrom(avi, pictures.size() / 2);
    ASSERT_LT(key, pictures.size());
    const std::string holed = avi_damage::withHoleBefore(avi, key, kHole);
    // The picture chunks whose header lies in the hole.
    int lost = 0;
    for (size_t position : pictures) lost += position + 8 > pictures[key] - kHole && position < pictures[key] ? 1 : 0;
    ASSERT_GT(lost, 1);
    // The sound chunks (one MP3 frame each) the index names in the hole.
    const size_t moviFourCC = avi.find("movi");
    size_t lostSound = 0;
    for (const std::string& entry : avi_damage::indexEntries(avi)) {
        const size_t position = moviFourCC + avi_damage::read32(entry, 8);
        lostSound += entry[2] == 'w' && entry[3] == 'b' && avi_damage::read32(entry, 12) > 0 &&
                             position + 8 > pictures[key] - kHole && position < pictures[key]
                         ? 1
                         : 0;
    }
    ASSERT_GT(lostSound, 1u);
    TempFolder folder;
    const struct {
        const char* what;
        std::string bytes;
        long long pictures;
        // Samples of silence played for the sound lost.
        size_t silence;
    } cases[] = {
        {"with its index", holed, probedPictures(original), lostSound * 1152 * 2},
        {"without an index", avi_damage::withoutIndex(holed), probedPictures(original) - lost, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string movie = folder.write("holed.avi", c.bytes);
        const std::string sound = folder.file(std::string(c.what) + ".pcm");
        std::string output;
        EXPECT_EQ(playToSoundFile(movie, sound, &output), 0);
        SCOPED_TRACE(output);
        std::map<std::string, std::string> fields = report(output);
        // The length of the pictures shown: without an index those after
        // the hole come sooner, in the place of the lost ones.
        EXPECT_EQ(fields["opened"], "64x48, " + std::to_string(c.pictures / 25) + " s, with sound");
        EXPECT_EQ(fields["first failure"], "none");
        EXPECT_EQ(std::stoll(fields["frames shown"]) + std::stoll(fields["frames skipped"]), c.pictures);
        // Once a pass (the opening pass and playing), with the extent of
        // the hole: it was told once per chunk in it.
        EXPECT_GE(logLinesWith(output, "skipped to the next"), 1);
        EXPECT_LE(logLinesWith(output, "skipped to the next"), 2);
        if (c.silence > 0) {
            EXPECT_GE(logLinesWith(output, "chunks from byte"), 1);
        }
        const std::vector<int16_t> played = decoder_test::samples(TempFolder::read(sound));
        const std::vector<int16_t> expected = decoder_test::ffmpegPcm(movie);
        ASSERT_EQ(played.size(), expected.size() + c.silence);
        // A sample is like ffmpeg's where it matches its own before the
        // hole or, after it, the one the silence puts it at.
        size_t unlike = 0;
        for (size_t i = 0; i < played.size(); ++i) {
            const bool before = i < expected.size() && std::abs(played[i] - expected[i]) <= 1;
            const bool after = i >= c.silence && std::abs(played[i] - expected[i - c.silence]) <= 1;
            unlike += before || after ? 0 : 1;
        }
        // The silence and four MP3 frames of 1152 samples in two channels.
        EXPECT_LE(unlike, c.silence + 4u * 1152u * 2u);
    }
}

// Hand-built movies the player once mishandled end as the user expects: a
// movie of nothing but 20000 empty pieces of sound is refused, for it holds
// no picture (it took hundreds of MB on the way, then opened as 0 s long
// and showed nothing, as if it had played), and so is one whose pictures
// lie 136 years apart, with the reason (it opened as 0 s long and never
// ended).
TEST(ZembPlayHostileTest, EndsAsTheUserExpects) {
    riff_test::AviLayout emptySound;
    emptySound.withAudio = true;
    emptySound.movi.assign(20000, {"01wb", "", 0x10});
    riff_test::AviLayout farApart = riff_test::plainMovie(3, 24, 12, 1, 16);
    farApart.video.scale = 0xFFFFFFFFu;
    farApart.video.rate = 1;
    struct Case {
        const char* what;
        riff_test::AviLayout layout;
        int status;
        const char* opened;
        const char* failure;
    };
    const Case cases[] = {
        {"empty sound", emptySound, 1, "no", "the file holds no pictures"},
        {"pictures 136 years apart", farApart, 1, "no",
         "its header puts its pictures 4294967295 seconds apart, and a picture may stand for a day at most"},
    };
    TempFolder folder;
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string movie = folder.write("hostile.avi", riff_test::buildAvi(c.layout).bytes);
        std::string output;
        const int status = test_support::runProgram({toolPath(), "--no-video", movie}, &output);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, c.status);
        std::map<std::string, std::string> fields = report(output);
        EXPECT_EQ(fields["opened"], c.opened);
        EXPECT_NE(fields["first failure"].find(c.failure), std::string::npos);
    }
}

}  // namespace

namespace {

// Where a movie whose first `zeros` bytes are zeros starts to play: the
// first key picture after them that opens with its stream headers (the
// pictures before it cannot be decoded without them), shown after the B
// pictures that follow it in the file but belong before it (their other
// reference lies in the zeros): its place among the picture chunks, each
// a picture time. -1 where none is left.
int firstPlayable(const std::string& avi, size_t zeros) {
    const std::vector<avi_damage::PictureChunk> pictures = avi_damage::pictureChunks(avi);
    for (size_t k = 0; k < pictures.size(); ++k) {
        const std::string payload = avi.substr(pictures[k].position + 8, pictures[k].size);
        if (pictures[k].position < zeros || payload.find(std::string("\0\0\x01\x20", 4)) == std::string::npos) continue;
        size_t leading = 0;
        while (k + 1 + leading < pictures.size()) {
            const std::string next = avi.substr(pictures[k + 1 + leading].position + 8, 64);
            const size_t header = next.find(std::string("\0\0\x01\xb6", 4));
            if (header == std::string::npos || header + 4 >= next.size() ||
                (static_cast<unsigned char>(next[header + 4]) >> 6) != 2) {
                break;
            }
            ++leading;
        }
        return static_cast<int>(k + leading);
    }
    return -1;
}

}  // namespace

// A disk or download fault that writes zeros over the first 64-256 KB of an
// AVI file takes its header and the movie data there; the rest of the movie
// data and the index survive. The movie plays from the first key picture
// after the zeros that carries its stream headers, every picture from there
// to the end once, in order, at its time, with its sound in step, its
// length that of what plays, and the user is told what was lost. (It was refused as
// "not an AVI or MP4 file (it starts with the bytes 00 00 ...)".)
TEST(ZembPlayTest, AStartLostToZerosPlaysWhatFollowsIt) {
    enum class Index { kept, lost };
    const struct {
        const char* movie;
        size_t zeros;
        Index index;
    } cases[] = {
        {"numbered-bf-4s.avi", 64 * 1024, Index::kept},    {"numbered-bf-4s.avi", 128 * 1024, Index::kept},
        {"numbered-bf-4s.avi", 256 * 1024, Index::kept},   {"numbered-keys-4s.avi", 64 * 1024, Index::kept},
        {"numbered-keys-4s.avi", 128 * 1024, Index::kept}, {"numbered-keys-4s.avi", 256 * 1024, Index::kept},
        // Without the index the pictures lost are not known.
        {"numbered-bf-4s.avi", 128 * 1024, Index::lost},
    };
    // Where each click is heard against its flash in the whole movie.
    std::map<std::string, std::map<int, double>> heardInWhole;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + ", the first " + std::to_string(c.zeros / 1024) + " KB zeros" +
                     (c.index == Index::lost ? ", no index" : ""));
        const std::string original = playerMovie(c.movie);
        ASSERT_FALSE(original.empty());
        std::string avi = avi_test::readFile(original);
        const int total = static_cast<int>(avi_damage::pictureChunks(avi).size());
        const int first = firstPlayable(avi, c.zeros);
        ASSERT_GT(first, 0);
        if (c.index == Index::lost) avi = avi_damage::withoutIndex(avi);
        std::fill(avi.begin(), avi.begin() + static_cast<std::ptrdiff_t>(c.zeros), '\0');
        TempFolder folder;
        const std::string movie = folder.write("zeroed.avi", avi);
        PatternPlay play;
        ASSERT_NO_FATAL_FAILURE(playPattern(movie, nullptr, numberedPatternLuma(total), folder, Sound::kept, &play));
        SCOPED_TRACE(play.output);
        // An empty chunk holds the picture before it for its time: the
        // pictures are numbered without them.
        const std::vector<avi_damage::PictureChunk> chunks = avi_damage::pictureChunks(avi_test::readFile(original));
        const auto empty = [](const avi_damage::PictureChunk& chunk) { return chunk.size == 0; };
        const int emptyBefore = static_cast<int>(std::count_if(chunks.begin(), chunks.begin() + first, empty));
        const int pictures = total - static_cast<int>(std::count_if(chunks.begin(), chunks.end(), empty));
        ASSERT_NO_FATAL_FAILURE(expectInOrderFrom(play.pictures, {first - emptyBefore, 0.0}));
        EXPECT_EQ(play.pictures.shown.size(), static_cast<size_t>(pictures - (first - emptyBefore)));
        EXPECT_EQ(play.pictures.shown.back(), pictures - 1);
        // Each click is heard against its flash where the whole movie puts
        // it, within half an MP3 frame (13 ms): the sound before the first
        // picture kept is left out chunk by chunk.
        if (heardInWhole.count(c.movie) == 0) {
            const TempFolder wholeFolder;
            PatternPlay whole;
            ASSERT_NO_FATAL_FAILURE(
                playPattern(original, nullptr, numberedPatternLuma(total), wholeFolder, Sound::kept, &whole));
            heardInWhole[c.movie] = clicksAgainstFlashes(
                whole.pictures.shown, whole.pictures.times, clickTimes(decoder_test::samples(TempFolder::read(whole.sound))));
        }
        const std::map<int, double> heard = clicksAgainstFlashes(
            play.pictures.shown, play.pictures.times, clickTimes(decoder_test::samples(TempFolder::read(play.sound))));
        EXPECT_FALSE(heard.empty());
        for (const auto& [second, offset] : heard) {
            // The click of a second whose flash was lost is heard nowhere
            // near a flash, and one in the first MP3 frames played is not
            // heard whole: they draw on the frames before them, lost.
            const auto flash =
                std::find(play.pictures.shown.begin(), play.pictures.shown.end(), second * 25 + 12);
            if (flash == play.pictures.shown.end() ||
                play.pictures.times[static_cast<size_t>(flash - play.pictures.shown.begin())] < 100.0) {
                continue;
            }
            EXPECT_NEAR(offset, heardInWhole[c.movie][second], 14.0) << "the flash of second " << second;
        }
        std::map<std::string, std::string> fields = report(play.output);
        EXPECT_EQ(fields["opened"], "160x120, " + std::to_string((total - first) / 25) + " s, with sound");
        char lost[96];
        std::snprintf(lost, sizeof lost, "the first %.2f s of the movie (%d pictures)", first / 25.0, first);
        char note[192];
        std::snprintf(note, sizeof note, ": its first %zu KB are zeros: its header and %s are lost and left out; the %.2f s after them play.",
                      c.zeros / 1024, c.index == Index::kept ? lost : "the pictures that stood there",
                      (total - first) / 25.0);
        EXPECT_EQ(fields["note"], movie + note);
    }
}
