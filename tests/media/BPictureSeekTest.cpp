// A seek in a movie with B pictures, through the play model of its
// container, the decoder context and the core, with the sound through the
// MP3 decoder, as the playback facade wires them. The key picture of an
// open group comes before the B pictures shown ahead of it in the file, so
// its place in the file is not its place on screen: a seek to a share of
// the movie lands on the first key picture shown at or after that share;
// the first picture the play thread shows (the first at a time of 0 or
// later) is that key picture, at 0, and the pictures after it follow at
// their times; and the first sound sample heard is the one of the key
// picture's time, so sound and picture start together on one clock.
//
// An MP4 file without composition offsets (an AVI file remuxed, ffmpeg's
// other MPEG-4 encoder written straight to MP4) gives its pictures no times
// of their own: ffmpeg shows each one when the picture after it in the file
// is decoded, and its frame list gives the key picture's time. A packed
// stream's remux marks the placeholder after its last key picture as a key
// sample too: a seek past that key picture starts at the key picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "AviModelHarness.h"
#include "DecoderTestMedia.h"
#include "FixtureMedia.h"
#include "ReferencePictures.h"
#include "RunProgram.h"
#include "mp4/Mp4ModelHarness.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioFormat.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderInterface.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"

namespace {

constexpr double kSlot = 40.0;
// Pictures followed after the first one shown.
constexpr size_t kFollowed = 12;

struct Shown {
    std::string luma;
    double time = 0.0;
};

struct AfterSeek {
    bool opened = false;
    int32_t width = 0;
    int32_t height = 0;
    // The pictures the play thread shows, in order: those the decoder gives
    // at a time of 0 or later.
    std::vector<Shown> shown;
    // The sound's rate and channels as decoded, and every sample heard from
    // the seek to the end.
    uint32_t rate = 0;
    size_t channels = 0;
    std::vector<int16_t> heard;
};

// Opens the movie, seeks to the share as the progress bar does, then
// decodes the pictures (the first kFollowed shown) and the whole sound.
template <typename Media>
AfterSeek seekAndPlay(Media& media, const std::string& path, double percent) {
    AfterSeek after;
    if (media.context == nullptr || !media.open(path)) return after;
    MediaModelInterface* model = media.model();
    model->setVideoStream(0);
    model->setAudioStream(0);
    VideoFormat* format = model->getVideoFormat();
    if (format == nullptr || model->getAudioFormat() == nullptr) return after;
    AudioDecoderMp3Strategy sound;
    if (!sound.open(model->getAudioFormat())) return after;
    sound.setInputFilter(model->getAudioFilter());
    sound.setMemoryBufferPool(&media.pool.pool);
    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext context;
    context.setStrategy(&strategy);
    if (!context.open(format)) return after;
    format->setColorSpace(ColorSpace::YV12);
    format->setStride(format->getWidth());
    after.width = format->getWidth();
    after.height = format->getHeight();
    const size_t luma = static_cast<size_t>(after.width) * static_cast<size_t>(after.height);
    std::string picture(luma * 3 / 2, '\0');
    format->setFrameBuffer(reinterpret_cast<unsigned char*>(&picture[0]));
    context.setInputFilter(model->getVideoFilter());
    context.setMemoryBufferPool(&media.pool.pool);
    after.opened = context.setOutputFormat(ColorSpace::YV12) && model->prepare() == 0;
    context.setPostProcessingLevel(0);

    model->seek(percent);
    context.reset();
    sound.reset();
    for (int32_t call = 0; after.opened && call < 100 && after.shown.size() < kFollowed; ++call) {
        const int32_t answer = context.decode(format);
        if (answer == VideoDecoderInterface::noInput) break;
        // The play thread passes over what lies before 0.
        if (answer == VideoDecoderInterface::pictureDecoded && format->getFrameTime() > -0.5) {
            after.shown.push_back({picture.substr(0, luma), format->getFrameTime()});
        }
    }
    context.close();
    after.rate = sound.getOutputFormat()->getSamplesPerSecond();
    after.channels = sound.getOutputFormat()->getChannels();
    std::vector<unsigned char> buffer(8192);
    for (int32_t got = sound.decode(buffer.data(), 8192); got > 0; got = sound.decode(buffer.data(), 8192)) {
        const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
        after.heard.insert(after.heard.end(), samples, samples + got / 2);
    }
    return after;
}

// ffmpeg's decode of the sound on the movie's time: from its first sample
// for an AVI file (its empty chunks take no time), after the silence its
// start time puts before it in an MP4 file (whose edit list ffmpeg applies).
std::vector<int16_t> ffmpegSound(const std::string& path, bool mp4, uint32_t rate, size_t channels) {
    std::vector<int16_t> sound = decoder_test::ffmpegPcm(path);
    if (!mp4) return sound;
    std::string start;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                              "stream=start_time", "-of", "csv=p=0", path},
                             &start);
    const auto silence = static_cast<size_t>(std::max(0L, std::lround(std::stod(start) * rate)));
    sound.insert(sound.begin(), silence * channels, 0);
    return sound;
}

// ffmpeg's frame list: the time of each picture in display order (ms).
std::vector<double> ffmpegFrameTimes(const std::string& path) {
    std::string list;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "frame=best_effort_timestamp_time", "-of", "csv=p=0", path},
                             &list);
    std::istringstream lines(list);
    std::vector<double> times;
    for (double seconds = 0.0; lines >> seconds;) times.push_back(seconds * 1000.0);
    return times;
}

double meanLuma(const std::string& plane) {
    double sum = 0.0;
    for (const char c : plane) sum += static_cast<unsigned char>(c);
    return plane.empty() ? 0.0 : sum / static_cast<double>(plane.size());
}

// When the movie shows its key pictures.
enum class KeyTimes {
    // At their place among the pictures (picture n at n x 40 ms): AVI
    // files, MP4 files with composition offsets and edit lists, packed
    // streams.
    place,
    // As ffmpeg's frame list gives them: MP4 files without composition
    // offsets.
    frameList,
};

struct SeekCase {
    const char* name;
    double percent;
    KeyTimes times = KeyTimes::place;
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name << " at " << c.percent << " %"; }

class BPictureSeek : public ::testing::TestWithParam<SeekCase> {};

}  // namespace

TEST_P(BPictureSeek, TheKeyPictureShownAtTheShareComesFirstWithItsSound) {
    const SeekCase& c = GetParam();
    const bool mp4 = std::string(c.name).find(".mp4") != std::string::npos;
    const std::string path = test_support::fixtureMedia("make-player-media.sh", "player", c.name);
    ASSERT_FALSE(path.empty());
    AfterSeek after;
    if (mp4) {
        mp4_model_test::Mp4Media media;
        after = seekAndPlay(media, path, c.percent);
    } else {
        avi_model_test::AviMedia media;
        after = seekAndPlay(media, path, c.percent);
    }
    ASSERT_TRUE(after.opened);
    const std::vector<std::string> reference = test_support::ffmpegLuma(path, after.width, after.height);
    const std::string types = test_support::ffmpegPictureTypes(path);
    std::vector<size_t> keys;
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == 'I') keys.push_back(i);
    }
    ASSERT_GE(reference.size(), 90u);
    ASSERT_GE(keys.size(), 2u);

    std::vector<double> keyTimes;
    for (size_t k = 0; k < reference.size(); ++k) keyTimes.push_back(kSlot * static_cast<double>(k));
    if (c.times == KeyTimes::frameList) keyTimes = ffmpegFrameTimes(path);
    ASSERT_EQ(keyTimes.size(), reference.size());

    // The first key picture shown at or after the share of the pictures.
    const auto share = static_cast<size_t>(static_cast<double>(reference.size()) * c.percent / 100.0);
    size_t key = keys.back();
    for (size_t k : keys) {
        if (std::lround(keyTimes[k] / kSlot) >= static_cast<long>(share)) {
            key = k;
            break;
        }
    }
    ASSERT_GE(after.shown.size(), kFollowed);
    // Decoding from a placeholder showed black (luma 0), then a smear.
    double darkest = 255.0;
    double darkestOfFfmpeg = 255.0;
    for (size_t n = 0; n < after.shown.size() && key + n < reference.size(); ++n) {
        darkest = std::min(darkest, meanLuma(after.shown[n].luma));
        darkestOfFfmpeg = std::min(darkestOfFfmpeg, meanLuma(reference[key + n]));
    }
    EXPECT_NEAR(darkest, darkestOfFfmpeg, 2.0) << "the darkest picture shown, against ffmpeg's of those pictures";
    for (size_t n = 0; n < after.shown.size(); ++n) {
        const test_support::Closest closest = test_support::closestPicture(after.shown[n].luma, reference);
        if (closest.best < 35.0) {
            ADD_FAILURE() << "shown " << n << " is no picture of the movie";
            break;
        }
        if (closest.index != key + n) {
            // The sound is told all the same.
            ADD_FAILURE() << "shown " << n << " is picture " << closest.index << " (the key picture shown at or after "
                          << "picture " << share << " is " << key << ")";
            break;
        }
        EXPECT_NEAR(after.shown[n].time, kSlot * static_cast<double>(n), 1.0) << "picture " << closest.index;
    }

    // The sound heard runs to the end of ffmpeg's: where it starts tells
    // where it was resumed. A picture is 1,764 samples at 44.1 kHz; the
    // sound resumes within a quarter of an MP3 frame of the key picture's
    // time.
    ASSERT_GT(after.rate, 0u);
    ASSERT_GT(after.channels, 0u);
    const std::vector<int16_t> sound = ffmpegSound(path, mp4, after.rate, after.channels);
    ASSERT_FALSE(after.heard.empty());
    ASSERT_LE(after.heard.size(), sound.size());
    const auto first = static_cast<int64_t>((sound.size() - after.heard.size()) / after.channels);
    const int64_t atKey = std::llround(keyTimes[key] / 1000.0 * after.rate);
    EXPECT_LE(std::abs(first - atKey), 1152 / 4)
        << "the sound starts " << (first - atKey) * 1000.0 / after.rate << " ms from the key picture's time";
    const std::vector<int16_t> expected(sound.begin() + first * static_cast<int64_t>(after.channels), sound.end());
    EXPECT_LE(decoder_test::maxDifference(after.heard, expected), 1);
}

// numbers-bf: 250 pictures, key pictures shown at 0, 27, 51, 75, ... and
// stored two pictures earlier in the file. 20 % is picture 50 (the key
// picture shown at 51 lies at 49 in the file), 30 % picture 75 (at 73),
// 50 % picture 125, after which the key pictures of both orders are the
// same (147).
//
// Without composition offsets (4 s): the key picture of an open group
// stood for 4 picture times, 120 ms before the sound of its time (2 and
// 40 ms in a closed group). The packed remux (5 s): 95 % lies past its last
// key picture (100), and the seek started from the placeholder after it.
// Without offsets the key picture 27, stored at sample 25 before the two B
// pictures it leads, is shown with the reference after them, in the place
// of picture 28: 28 % is its share, not the next key picture's (51).
INSTANTIATE_TEST_SUITE_P(
    Movies, BPictureSeek,
    ::testing::Values(SeekCase{"numbers-bf.avi", 20.0}, SeekCase{"numbers-bf.avi", 30.0},
                      SeekCase{"numbers-bf.avi", 50.0}, SeekCase{"numbers-bf.mp4", 20.0},
                      SeekCase{"numbers-bf.mp4", 30.0}, SeekCase{"numbers-bf.mp4", 50.0},
                      SeekCase{"remux-bf-4s.mp4", 20.0, KeyTimes::frameList},
                      SeekCase{"remux-bf-4s.mp4", 50.0, KeyTimes::frameList},
                      SeekCase{"remux-bf-closed-4s.mp4", 50.0, KeyTimes::frameList},
                      SeekCase{"remux-bf-4s.mp4", 28.0, KeyTimes::frameList},
                      SeekCase{"other-bf2-4s.mp4", 30.0, KeyTimes::frameList},
                      SeekCase{"other-bf2-4s.mp4", 50.0, KeyTimes::frameList},
                      SeekCase{"packed-1b-g100-5s.mp4", 95.0}),
    [](const ::testing::TestParamInfo<SeekCase>& info) {
        std::string name;
        for (const char c : std::string(info.param.name)) {
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        }
        return name + "At" + std::to_string(static_cast<int>(info.param.percent));
    });

// The last key picture (99) of a movie with B pictures is followed in the
// file only by the B pictures it leads, which cannot be decoded after a
// seek. With composition offsets nothing showed it (every picture came
// before 0); without them it stood for 3 picture times. It is shown once,
// at 0.
TEST(BPictureSeekTest, AKeyPictureAmongTheLastPicturesIsShownOnce) {
    for (const char* name : {"bf-4s.mp4", "remux-bf-4s.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = test_support::fixtureMedia("make-player-media.sh", "player", name);
        ASSERT_FALSE(path.empty());
        mp4_model_test::Mp4Media media;
        const AfterSeek after = seekAndPlay(media, path, 95.0);
        ASSERT_TRUE(after.opened);
        const std::vector<std::string> reference = test_support::ffmpegLuma(path, after.width, after.height);
        ASSERT_EQ(reference.size(), 100u);
        ASSERT_EQ(test_support::ffmpegPictureTypes(path)[99], 'I');
        EXPECT_EQ(after.shown.size(), 1u);
        if (after.shown.empty()) continue;
        EXPECT_EQ(test_support::closestPicture(after.shown[0].luma, reference).index, 99u);
        EXPECT_NEAR(after.shown[0].time, 0.0, 1.0);
    }
}
