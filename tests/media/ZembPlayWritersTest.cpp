// tools/zemb-play over movies as other writers make them: an index whose
// flags set other bits beside the key bit (GStreamer's muxer), ffmpeg's
// movies with B pictures whose pictures start after the sound (its sound at
// 22.05 or 8 kHz, whose encoder's delay is longer than a picture, or the
// pictures given a later start), mencoder's movies with B pictures (the
// sound delayed in its stream header; with the other encoder's library,
// packed, ending in a group it cannot pack), ffmpeg's movie of key pictures
// alone, the other encoder's packed movies whose sound's encoder delay
// starts the pictures after the sound, and an MP4 movie whose pictures are
// left out here and there (a variable rate); and movies the tests' RIFF writer lays out from ffmpeg's
// pictures and sound (AviWriterLayouts.h): mencoder's packed movie, which
// runs where mencoder is not installed, and sound stream headers that
// contradict their chunks. Their pictures show their number, so each
// picture shown is known for the source's, whatever ffmpeg makes of the
// file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "AviIndexDamage.h"
#include "AviTestMedia.h"
#include "AviWriterLayouts.h"
#include "DecoderTestMedia.h"
#include "FixtureMedia.h"
#include "ReferencePictures.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

constexpr size_t kWidth = 160;
constexpr size_t kHeight = 120;
constexpr double kPictureTime = 40.0;

std::string toolPath() { return std::string(ZEMB_BINARY_DIR) + "/tools/zemb-play/zemb-play"; }

std::vector<std::string> lumaPlanes(const std::string& raw) {
    std::vector<std::string> planes;
    for (size_t at = 0; at + kWidth * kHeight * 3 / 2 <= raw.size(); at += kWidth * kHeight * 3 / 2) {
        planes.push_back(raw.substr(at, kWidth * kHeight));
    }
    return planes;
}

// The source's pictures, as tests/fixtures/make-player-media.sh numbers
// them: the top 16 rows of picture n grey of luma 32 + 7 (n mod 28) over
// ffmpeg's test pattern.
const std::vector<std::string>& numberedSource() {
    static const std::vector<std::string> source = zemb_play::numberedPatternLuma(260);
    return source;
}

// Which source picture each picture is (-1 for none): the closest, and near
// enough that no neighbour could be taken for it.
std::vector<int> sourceNumbers(const std::vector<std::string>& pictures) {
    constexpr double nearEnough = 28.5;
    std::vector<int> numbers;
    for (const std::string& picture : pictures) {
        const test_support::Closest closest = test_support::closestPicture(picture, numberedSource());
        numbers.push_back(closest.best >= nearEnough ? static_cast<int>(closest.index) : -1);
    }
    return numbers;
}

// Milliseconds from the start of 16-bit sound to each click (a loud burst
// over the quiet tone), one per second at most.
std::vector<double> clickTimes(const std::vector<int16_t>& sound, int rate, int channels) {
    std::vector<double> clicks;
    for (size_t frame = 0; frame * channels < sound.size(); ++frame) {
        const double at = 1000.0 * static_cast<double>(frame) / rate;
        if (std::abs(sound[frame * channels]) > 3000 && (clicks.empty() || at - clicks.back() > 500.0)) {
            clicks.push_back(at);
        }
    }
    return clicks;
}

double nearest(const std::vector<double>& times, double to) {
    double best = 1e9;
    for (const double time : times) best = std::abs(time - to) < std::abs(best - to) ? time : best;
    return best;
}

// How the movie is given to the player: as its fixture made it, or made
// from it by the tests' RIFF writer.
enum class Layout {
    asWritten,
    // 0x02 beside the key bit in every picture entry of the index.
    flagsBesideKeyBit,
    // mencoder's packed movie with MP3 at a constant rate (the fixture's
    // packed pictures, the click sound), and the same with an empty first
    // picture chunk.
    mencoderPacked,
    mencoderPackedFirstEmpty,
    // The click sound in chunks of 640 bytes wherever its frames fall,
    // under a stream header of sample size 0, scale 1 and rate 16000.
    byteRunChunks,
    // The click sound timed by its bytes, an ID3v2 tag of 4096 bytes
    // before its first frame.
    tagBeforeSound,
    // The movie's MPEG-2 sound (frames of 576 samples at 22.05 kHz) under
    // a stream header of scale 1152 over rate 22050.
    mpeg2Scale1152,
    // The click sound one frame a chunk, timed by its bytes at 15,911 a
    // second by its header where its frames run at 16,000 (VLC's muxer).
    byteRateBelowFrames,
};

// Whether the layout's sound is the fixture's bare click sound, which
// ffmpeg decodes alone as the reference (it loses the first frame after a
// tag in an AVI chunk).
bool soundOfItsOwn(Layout layout) {
    return layout == Layout::mencoderPacked || layout == Layout::mencoderPackedFirstEmpty ||
           layout == Layout::byteRunChunks || layout == Layout::tagBeforeSound ||
           layout == Layout::byteRateBelowFrames;
}

// How the movie's pictures stand: one a picture time after the other in
// the order ffmpeg decodes them (a picture an encoder left out takes no
// place); the same with the picture after the first one a picture time
// later (an empty chunk after it); at the source's own times from the
// first picture's place (MP4 movies that keep them through left-out
// pictures, and packed movies whose last group, which the encoder cannot
// pack, ffmpeg decodes out of order: ... 97 99 98).
enum class Places { decoded, gapAfterFirst, source };

struct WriterCase {
    // The fixture the movie is, or is made from.
    const char* movie;
    const char* seek;
    Layout layout;
    // The picture shown first, and when (ms).
    int first;
    double at;
    Places places;
    // Where the movie's first picture stands, and its sound's start (the
    // sound stream header's), in ms after the movie's start.
    double firstPlace;
    double soundStart;
    // The movie's last picture, which is shown last.
    int last;
    bool mencoder = false;
};

std::ostream& operator<<(std::ostream& out, const WriterCase& c) {
    return out << c.movie << (c.seek != nullptr ? std::string(" --seek ") + c.seek : std::string());
}

// The movie with 0x02 beside the key bit in every picture entry of its
// index, as GStreamer's muxer writes it (0x12 for key pictures).
std::string withFlagsBesideKeyBit(const std::string& avi) {
    std::vector<std::string> entries = avi_damage::indexEntries(avi);
    for (std::string& entry : entries) {
        if (avi_damage::isPicture(entry)) entry[4] = static_cast<char>(entry[4] | 0x02);
    }
    return avi_damage::withIndex(avi, entries);
}

bool mencoderInstalled() { return test_support::runProgram({"sh", "-c", "command -v mencoder"}, nullptr) == 0; }

const char* const kClicks = "numbered-clicks-128k-4s.mp3";

// The layout in a test's name.
const char* layoutName(Layout layout) {
    switch (layout) {
        case Layout::asWritten: return "";
        case Layout::flagsBesideKeyBit: return "Flags0x12";
        case Layout::mencoderPacked: return "MencoderLayout";
        case Layout::mencoderPackedFirstEmpty: return "MencoderLayoutFirstEmpty";
        case Layout::byteRunChunks: return "ByteRunChunks";
        case Layout::tagBeforeSound: return "Id3Tag";
        case Layout::mpeg2Scale1152: return "Scale1152";
        case Layout::byteRateBelowFrames: return "ByteRateBelowFrames";
    }
    return "";
}

// The movie the case plays, written into `folder` where the RIFF writer
// makes it.
std::string movieOf(const WriterCase& c, const std::string& made, const TempFolder& folder) {
    if (c.layout == Layout::asWritten) return made;
    const std::string avi = avi_test::readFile(made);
    std::string sound;
    if (soundOfItsOwn(c.layout)) sound = avi_test::readFile(test_support::fixtureMedia("make-player-media.sh", "player", kClicks));
    switch (c.layout) {
        case Layout::asWritten: break;
        case Layout::flagsBesideKeyBit: return folder.write("flags.avi", withFlagsBesideKeyBit(avi));
        case Layout::mencoderPacked: return folder.write("mencoder.avi", avi_layouts::mencoderPacked(avi, sound));
        case Layout::mencoderPackedFirstEmpty:
            return folder.write("mencoder.avi", avi_layouts::mencoderPacked(avi, sound, true));
        case Layout::byteRunChunks: return folder.write("byte-runs.avi", avi_layouts::byteRunChunks(avi, sound));
        case Layout::tagBeforeSound: return folder.write("tagged.avi", avi_layouts::byteTimedWithTag(avi, sound));
        case Layout::mpeg2Scale1152: return folder.write("scale.avi", avi_layouts::withSoundScale(avi, 1152, 22050));
        case Layout::byteRateBelowFrames:
            return folder.write("byte-rate.avi", avi_layouts::byteTimedAtRate(avi, sound, 15911));
    }
    return made;
}

class ZembPlayWritersTest : public ::testing::TestWithParam<WriterCase> {};

// Each picture comes once, in order, the first the key picture of the
// share (or the movie's first, at its place), each at its place after it,
// the movie's last one last; every picture of ffmpeg's decode from the
// first on is shown but for those dropped as late; and each flash (picture
// 12 of a second) hears its click where the movie's sound, from its start
// in the stream header, puts it against the flash's place.
TEST_P(ZembPlayWritersTest, PicturesAtTheirPlacesWithTheirSound) {
    const WriterCase& c = GetParam();
    if (c.mencoder && !mencoderInstalled()) GTEST_SKIP() << "mencoder is not installed";
    const std::string made = test_support::fixtureMedia("make-player-media.sh", "player", c.movie);
    ASSERT_FALSE(made.empty());
    TempFolder folder;
    const std::string movie = movieOf(c, made, folder);
    ASSERT_FALSE(movie.empty());

    const std::vector<int> decoded = sourceNumbers(test_support::ffmpegLuma(movie, kWidth, kHeight));
    const auto placeOf = [&](int n) {
        if (c.places == Places::source) return c.firstPlace + kPictureTime * n;
        const auto at = std::find(decoded.begin(), decoded.end(), n);
        const double k = static_cast<double>(at - decoded.begin());
        return c.firstPlace + kPictureTime * (c.places == Places::gapAfterFirst && k > 0 ? k + 1 : k);
    };

    const std::string pictures = folder.file("pictures.yuv");
    const std::string sound = folder.file("sound.pcm");
    setenv("ZEMB_AUDIO_DEVICE", ("file:" + sound).c_str(), 1);
    // Every picture shown however late it comes: each is counted against
    // the movie's.
    std::vector<std::string> arguments = {toolPath(), "--no-video", "--keep-late", "--pictures", pictures};
    if (c.seek != nullptr) arguments.insert(arguments.end(), {"--seek", c.seek});
    arguments.push_back(movie);
    std::string output;
    ASSERT_EQ(test_support::runProgram(arguments, &output), 0);
    SCOPED_TRACE(output);
    std::map<std::string, std::string> report = test_support::reportFields(output);
    EXPECT_EQ(report["first failure"], "none");
    const long skipped = std::stol(report["frames skipped"]);

    const std::vector<int> shown = sourceNumbers(lumaPlanes(TempFolder::read(pictures)));
    std::vector<double> times;
    std::istringstream timesText(TempFolder::read(pictures + ".times"));
    for (double time = 0.0; timesText >> time;) times.push_back(time);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(times.size(), shown.size());
    EXPECT_EQ(shown[0], c.first);
    EXPECT_DOUBLE_EQ(times[0], c.at);
    for (size_t i = 1; i < shown.size(); ++i) {
        ASSERT_GE(shown[i], 0) << "picture " << i << " is no picture of the source";
        EXPECT_GT(shown[i], shown[i - 1]) << "picture " << i;
        EXPECT_NEAR(times[i] - times[0], placeOf(shown[i]) - placeOf(shown[0]), 0.5)
            << "picture " << i << ": " << shown[i];
    }
    EXPECT_EQ(shown.back(), c.last);
    const long missing = std::count_if(decoded.begin(), decoded.end(), [&](int n) {
        return n >= c.first && std::find(shown.begin(), shown.end(), n) == shown.end();
    });
    EXPECT_LE(missing, skipped);

    int rate = 0;
    int channels = 0;
    for (const auto& stream : avi_test::probeStreams(movie)) {
        if (stream.at("codec_type") != "audio") continue;
        rate = std::stoi(stream.at("sample_rate"));
        channels = std::stoi(stream.at("channels"));
    }
    ASSERT_GT(rate, 0);
    const std::string reference =
        soundOfItsOwn(c.layout) ? test_support::fixtureMedia("make-player-media.sh", "player", kClicks) : made;
    std::vector<double> written = clickTimes(decoder_test::ffmpegPcm(reference), rate, channels);
    for (double& click : written) click += c.soundStart;
    const std::vector<double> heard = clickTimes(decoder_test::samples(TempFolder::read(sound)), rate, channels);
    size_t flashes = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] % 25 != 12) continue;
        const double place = placeOf(shown[i]);
        EXPECT_NEAR(nearest(heard, times[i]) - times[i], nearest(written, place) - place, 2.0)
            << "the click against picture " << shown[i];
        ++flashes;
    }
    // Every flash from the first picture on but those dropped as late.
    const long due = std::count_if(decoded.begin(), decoded.end(), [&](int n) { return n >= c.first && n % 25 == 12; });
    EXPECT_GE(static_cast<long>(flashes) + skipped, due);
}

// Before: every seek of the movie with flags 0x12 landed on its first
// picture; a seek to the last key picture, whose leading B pictures end the
// movie, showed nothing; the first picture of the movies whose pictures
// start after the sound came at 0 (and stood until the second); mencoder's
// pictures came 40 ms before their places, with the sound from 0, its
// variable-rate sound 12 ms before ffmpeg's; its packed movie ended 97 99
// 98 99; the movie of key pictures landed a picture before the share; the
// last picture of the MP4 movie came with the one before it, 1.16 s early.
// The RIFF writer's movies: mencoder's packed movie with an empty first
// picture chunk played its sound from 0, each click 14.9 ms before its
// flash (the sound's start in its header was not applied); after a seek,
// the sound in chunks of 640 bytes under a sample size of 0 played 31 ms
// and then nothing, the sound after an ID3v2 tag came 256 ms late, and the
// MPEG-2 sound under a scale of 1152 came 18.7 ms late at 50 % (at half
// its time: 441 ms early or 559 ms late at 10 %). The sound timed by its
// bytes at the header's 15,911 a second, its frames' 16,000, came late
// after the seek to 50 %. The other encoder's
// packed movies with sound at 22.05 or 8 kHz showed their first picture at
// 0, every empty chunk before the first packed frame taken for the
// packing's: each click came 50.2 or 138.2 ms after its flash.
// Cut before the input, the packed movie played its sound 120 ms (80 ms
// with one B picture) before its pictures: -102.3 and -77.2 ms. Cut after
// it, the key picture came at 280 ms and stood 560, the pictures after it
// 120 ms late (each click 85.1 ms before its flash), and 160 ms early
// after a seek (194.9 ms after it). The cuts
// of ffmpeg's movie with B pictures showed their key picture three times
// from the start (at 0, 0 and 40 ms before the cut before the input, where
// it is due at 80).
INSTANTIATE_TEST_SUITE_P(
    Writers, ZembPlayWritersTest,
    ::testing::Values(
        WriterCase{"numbered-bf-4s.avi", "50", Layout::flagsBesideKeyBit, 51, 0.0, Places::decoded, 0.0, 0.0, 99},
        WriterCase{"numbered-bf-4s.avi", "90", Layout::asWritten, 99, 0.0, Places::decoded, 0.0, 0.0, 99},
        // ffmpeg starts the pictures a picture time (an empty chunk) after
        // the sound, whose encoder's delay (1105 samples, 50.1 ms) holds
        // the click that long after its place in the source: heard 10.1 ms
        // after its flash, from the start as after a seek.
        WriterCase{"numbered-bf-22k-4s.avi", nullptr, Layout::asWritten, 0, 40.0, Places::decoded, 40.0, 0.0, 99},
        WriterCase{"numbered-bf-22k-4s.avi", "60", Layout::asWritten, 75, 0.0, Places::decoded, 40.0, 0.0, 99},
        // The same in stereo at 64 kbit/s.
        WriterCase{"numbered-bf-22k-stereo-4s.avi", nullptr, Layout::asWritten, 0, 40.0, Places::decoded, 40.0, 0.0, 99},
        WriterCase{"numbered-bf-22k-stereo-4s.avi", "60", Layout::asWritten, 75, 0.0, Places::decoded, 40.0, 0.0, 99},
        WriterCase{"numbered-bf-8k-4s.avi", nullptr, Layout::asWritten, 0, 120.0, Places::decoded, 120.0, 0.0, 99},
        WriterCase{"numbered-bf-late-4s.avi", nullptr, Layout::asWritten, 0, 600.0, Places::decoded, 600.0, 0.0, 84},
        WriterCase{"numbered-keys-4s.avi", "50", Layout::asWritten, 50, 0.0, Places::gapAfterFirst, 0.0, 0.0, 99},
        WriterCase{"numbered-mencoder-bf-4s.avi", nullptr, Layout::asWritten, 0, 40.0, Places::decoded, 40.0, 40.0,
                   99, true},
        WriterCase{"numbered-mencoder-other-4s.avi", "50", Layout::asWritten, 51, 0.0, Places::decoded, 40.0, 52.245,
                   99, true},
        WriterCase{"numbered-mencoder-packed-4s.avi", nullptr, Layout::asWritten, 0, 40.0, Places::decoded, 40.0,
                   40.0, 99, true},
        // Packed with one B picture at a fixed quantizer: picture 22,
        // which mencoder leaves out, takes no place in the file, so the
        // pictures after it come a picture time earlier against their
        // sound than the source has them (each click 65.1 ms after its
        // flash where the source has 25.1), as the file's chunks and
        // ffmpeg put them, from the start as after seeks. The source's
        // last picture is not in the file (ffmpeg's decode ends at 98).
        WriterCase{"numbered-mencoder-packed-1b-4s.avi", nullptr, Layout::asWritten, 0, 40.0, Places::decoded, 40.0,
                   40.0, 98, true},
        WriterCase{"numbered-mencoder-packed-1b-4s.avi", "10", Layout::asWritten, 26, 0.0, Places::decoded, 40.0,
                   40.0, 98, true},
        WriterCase{"numbered-mencoder-packed-1b-4s.avi", "50", Layout::asWritten, 51, 0.0, Places::decoded, 40.0,
                   40.0, 98, true},
        WriterCase{"numbered-mencoder-packed-1b-4s.avi", "90", Layout::asWritten, 76, 0.0, Places::decoded, 40.0,
                   40.0, 98, true},
        // mencoder's packed layout where mencoder is not installed: its
        // sound starts a picture time late in its header, for the picture
        // the packing holds back, and each picture stands a picture later
        // to meet it (the click 25.1 ms after its flash, the encoder's
        // delay; 65.1 ms without the picture's shift).
        WriterCase{"numbered-packed-1b-4s.avi", nullptr, Layout::mencoderPacked, 0, 40.0, Places::source, 40.0, 40.0,
                   99},
        WriterCase{"numbered-packed-1b-4s.avi", "50", Layout::mencoderPacked, 50, 0.0, Places::source, 40.0, 40.0,
                   99},
        // A first chunk left empty holds the pictures back: only the
        // sound's start applies.
        WriterCase{"numbered-packed-1b-4s.avi", nullptr, Layout::mencoderPackedFirstEmpty, 0, 40.0, Places::source,
                   40.0, 40.0, 99},
        // The other encoder's packed movie with that sound: the muxer's
        // picture times after the sound come as more empty chunks beside
        // the packing's delay; the pictures start as ffmpeg's own
        // encoder's do (the click 10.1 ms after its flash at 22.05 kHz,
        // 18.1 ms at 8 kHz), from the start as after a seek.
        WriterCase{"numbered-packed-22k-4s.avi", nullptr, Layout::asWritten, 0, 40.0, Places::source, 40.0, 0.0, 99},
        WriterCase{"numbered-packed-22k-4s.avi", "50", Layout::asWritten, 50, 0.0, Places::source, 40.0, 0.0, 99},
        WriterCase{"numbered-packed-8k-4s.avi", nullptr, Layout::asWritten, 0, 120.0, Places::source, 120.0, 0.0, 99},
        // Those movies remuxed to MP4 (-c copy): the empty chunks become the
        // first sample's duration, the muxer's start among them, and play
        // as the AVIs do (they played 40 and 120 ms later: +50.2 and
        // +138.2 ms, from the start as after seeks).
        WriterCase{"numbered-packed-22k-4s.mp4", nullptr, Layout::asWritten, 0, 40.0, Places::source, 40.0, 0.0, 99},
        WriterCase{"numbered-packed-22k-4s.mp4", "50", Layout::asWritten, 50, 0.0, Places::source, 40.0, 0.0, 99},
        WriterCase{"numbered-packed-8k-4s.mp4", nullptr, Layout::asWritten, 0, 120.0, Places::source, 120.0, 0.0, 99},
        WriterCase{"numbered-packed-8k-4s.mp4", "10", Layout::asWritten, 25, 0.0, Places::source, 120.0, 0.0, 99},
        // ffmpeg's movie with B pictures cut at the key picture of an open
        // group, before its input and after it (empty chunks for the
        // pictures left out, then the B pictures shown before the key
        // picture, which lack their reference): the key picture comes once,
        // at its place after those B pictures' places, as ffmpeg shows it.
        WriterCase{"numbered-bf-cut-4s.avi", nullptr, Layout::asWritten, 99, 80.0, Places::decoded, 80.0, 0.0, 199},
        WriterCase{"numbered-bf-cut-after-4s.avi", nullptr, Layout::asWritten, 123, 600.0, Places::decoded, 600.0, 0.0,
                   199},
        WriterCase{"numbered-bf-cut-after-4s.avi", "50", Layout::asWritten, 171, 0.0, Places::decoded, 600.0, 0.0, 199},
        // The same encoder's movie cut before its input (-ss 4.3 -i): it
        // starts at the key picture of 4 s, whose chunk stands the
        // packing's delay after its place (two B pictures and the muxer's
        // one: 120 ms; one B picture: 80 ms), with the sound of that
        // chunk's time, and no empty chunk tells it. The pictures keep
        // their chunks and the sound starts that much later, as the file's
        // stamps have it (the click 17.8 ms after its flash, 2.8 ms at
        // 22.05 kHz).
        WriterCase{"numbered-packed-cut-2b-4s.avi", nullptr, Layout::asWritten, 100, 0.0, Places::source, -4000.0, 120.0,
                   199},
        WriterCase{"numbered-packed-cut-2b-4s.avi", "50", Layout::asWritten, 150, 0.0, Places::source, -4000.0, 120.0,
                   199},
        WriterCase{"numbered-packed-cut-22k-4s.avi", nullptr, Layout::asWritten, 100, 0.0, Places::source, -4000.0, 80.0,
                   199},
        // That cut remuxed to MP4 plays as the AVI (its sound ran 120 ms
        // ahead: each click 102.3 ms before its flash).
        WriterCase{"numbered-packed-cut-2b-4s.mp4", nullptr, Layout::asWritten, 100, 0.0, Places::source, -4000.0, 120.0,
                   199},
        WriterCase{"numbered-packed-cut-2b-4s.mp4", "50", Layout::asWritten, 150, 0.0, Places::source, -4000.0, 120.0,
                   199},
        // Cut after its input (-i ... -ss 4.3 -c copy): the key picture of
        // 5 s in the first chunk, 20 empty chunks where the cut left out
        // the pictures before it, then the packed frames three chunks
        // after their places. Of those empty chunks, all but the packing's
        // three are the movie's start: the key picture comes at 680 ms, a
        // picture time before the next, and each click 34.9 ms after its
        // flash, from the start as after a seek, as the file's chunks put
        // the pictures (the source has +25.1: the chunks round the cut to
        // a picture time; ffmpeg's frame list moves by as much).
        WriterCase{"numbered-packed-cut-after-2b-4s.avi", nullptr, Layout::asWritten, 125, 680.0, Places::source,
                   -4320.0, 0.0, 199},
        WriterCase{"numbered-packed-cut-after-2b-4s.avi", "10", Layout::asWritten, 150, 0.0, Places::source, -4320.0,
                   0.0, 199},
        WriterCase{"numbered-packed-cut-after-2b-4s.avi", "50", Layout::asWritten, 175, 0.0, Places::source, -4320.0,
                   0.0, 199},
        // That cut remuxed to MP4: the empty chunks become the key
        // picture's sample's duration, and it plays as the AVI (the key
        // picture came at 160 ms and the pictures after it up to the
        // second packed sample in the 280 ms after it, 520 ms early).
        WriterCase{"numbered-packed-cut-after-2b-4s.mp4", nullptr, Layout::asWritten, 125, 680.0, Places::source,
                   -4320.0, 0.0, 199},
        WriterCase{"numbered-packed-cut-after-2b-4s.mp4", "50", Layout::asWritten, 175, 0.0, Places::source, -4320.0,
                   0.0, 199},
        WriterCase{"numbered-bf-4s.avi", "50", Layout::byteRunChunks, 51, 0.0, Places::decoded, 0.0, 0.0, 99},
        WriterCase{"numbered-bf-4s.avi", "50", Layout::tagBeforeSound, 51, 0.0, Places::decoded, 0.0, 0.0, 99},
        WriterCase{"numbered-bf-22k-4s.avi", "50", Layout::mpeg2Scale1152, 51, 0.0, Places::decoded, 40.0, 0.0, 99},
        WriterCase{"numbered-bf-4s.avi", nullptr, Layout::byteRateBelowFrames, 0, 0.0, Places::decoded, 0.0, 0.0, 99},
        WriterCase{"numbered-bf-4s.avi", "50", Layout::byteRateBelowFrames, 51, 0.0, Places::decoded, 0.0, 0.0, 99},
        WriterCase{"numbered-vfr-bf-10s.mp4", nullptr, Layout::asWritten, 0, 0.0, Places::source, 0.0, 0.0, 249}),
    [](const ::testing::TestParamInfo<WriterCase>& info) {
        std::string name;
        const char* ch = info.param.movie;
        for (; *ch != '\0' && *ch != '.'; ++ch) {
            if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
        }
        // An MP4 made from an AVI fixture keeps its name.
        if (std::string(ch) == ".mp4") name += "Mp4";
        name += layoutName(info.param.layout);
        return name + (info.param.seek != nullptr ? std::string("Seek") + info.param.seek : std::string());
    });

}  // namespace
