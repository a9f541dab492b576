// Every picture of a movie reaches the screen, through the play model of its
// container, the decoder context and the core, each at its own time: with B
// pictures the core holds each reference back a call, so the last one of the
// movie comes only when the player asks for it at the end of the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "AviIndexDamage.h"
#include "AviModelHarness.h"
#include "AviTestMedia.h"
#include "FixtureMedia.h"
#include "MovieCuts.h"
#include "ReferencePictures.h"
#include "TempFolder.h"
#include "mp4/Mp4ModelHarness.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderInterface.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"

namespace {

struct Shown {
    std::string luma;
    double time = 0.0;
};

struct Played {
    bool opened = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Shown> shown;
    // What decode answered after the end was reported once.
    int32_t afterTheEnd = -1;
};

// Decodes the movie's video stream as the play thread does, up to the end
// of the stream, with the model wired as the playback facade wires it.
// With a share of the movie, play starts there as after a seek by the bar.
template <typename Media>
Played play(Media& media, const std::string& path, double seekPercent = -1.0) {
    Played played;
    if (media.context == nullptr || !media.open(path)) return played;
    media.model()->setVideoStream(0);
    VideoFormat* format = media.model()->getVideoFormat();
    if (format == nullptr) return played;
    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext context;
    context.setStrategy(&strategy);
    if (!context.open(format)) return played;
    format->setColorSpace(ColorSpace::YV12);
    format->setStride(format->getWidth());
    played.width = format->getWidth();
    played.height = format->getHeight();
    const size_t luma = static_cast<size_t>(played.width) * static_cast<size_t>(played.height);
    std::string picture(luma * 3 / 2, '\0');
    format->setFrameBuffer(reinterpret_cast<unsigned char*>(&picture[0]));
    context.setInputFilter(media.model()->getVideoFilter());
    context.setMemoryBufferPool(&media.pool.pool);
    played.opened = context.setOutputFormat(ColorSpace::YV12) && media.model()->prepare() == 0;
    context.setPostProcessingLevel(0);
    if (seekPercent >= 0.0) {
        media.model()->seek(seekPercent);
        context.reset();
    }
    for (int32_t call = 0; played.opened && call < 2000; ++call) {
        const int32_t answer = context.decode(format);
        if (answer == VideoDecoderInterface::noInput) {
            played.afterTheEnd = context.decode(format);
            break;
        }
        if (answer == VideoDecoderInterface::pictureDecoded) {
            played.shown.push_back({picture.substr(0, luma), format->getFrameTime()});
        }
    }
    context.close();
    return played;
}

struct MovieCase {
    const char* script;
    const char* folder;
    const char* name;
    bool bPictures;
    // Where the first picture is shown a call early, while the core learns
    // the order: the time it has then (MP4 stamps it a slot before its own).
    double firstEarlyAt;
};

void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.name; }

// The movie of the case played through the play model of its container.
Played playCase(const MovieCase& c, const std::string& path, double seekPercent = -1.0) {
    if (std::string(c.name).find(".mp4") != std::string::npos) {
        mp4_model_test::Mp4Media media;
        return play(media, path, seekPercent);
    }
    avi_model_test::AviMedia media;
    return play(media, path, seekPercent);
}

class MoviePictures : public ::testing::TestWithParam<MovieCase> {};

}  // namespace

// The pictures shown are ffmpeg's, in display order, each once and at the
// time of its slot (25 a second), the movie's last picture included; only
// where the core learns the order of B pictures and showed the first before
// the movie's start (MP4 stamps it a slot early) does the first come twice.
// Without B pictures nothing more is shown than the movie holds. After the
// end the stream stays ended.
TEST_P(MoviePictures, EveryPictureIsShownAtItsTimeTheLastIncluded) {
    const MovieCase& c = GetParam();
    const std::string path = test_support::fixtureMedia(c.script, c.folder, c.name);
    ASSERT_FALSE(path.empty());
    const Played played = playCase(c, path);
    ASSERT_TRUE(played.opened);
    const std::vector<std::string> reference = test_support::ffmpegLuma(path, played.width, played.height);
    ASSERT_GT(reference.size(), 3u);
    constexpr double slot = 40.0;

    std::vector<size_t> order;
    for (size_t k = 0; k < played.shown.size(); ++k) {
        // The picture shown is the one of ffmpeg's near the place the
        // pictures before reached (the moving source makes every picture
        // unlike its neighbours).
        const size_t from = order.empty() ? 0 : order.back() - std::min<size_t>(order.back(), 1);
        const size_t to = (order.empty() ? 0 : order.back()) + 3;
        const test_support::Closest closest = test_support::closestPicture(played.shown[k].luma, reference, from, to);
        const size_t at = closest.index;
        ASSERT_GE(closest.best, 35.0) << "call " << k << " shows no picture near picture " << at;
        const bool firstAgain = c.bPictures && c.firstEarlyAt < 0.0 && k == 1 && at == 0;
        if (k > 0 && !firstAgain) {
            ASSERT_EQ(at, order.back() + 1) << "call " << k;
        }
        const double expected = k == 0 && c.bPictures ? c.firstEarlyAt : slot * static_cast<double>(at);
        EXPECT_NEAR(played.shown[k].time, expected, 1.0) << "picture " << at << " (call " << k << ")";
        order.push_back(at);
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), 0u);
    EXPECT_EQ(order.back(), reference.size() - 1) << "the movie's last picture is not shown";
    EXPECT_EQ(played.shown.size(), reference.size() + (c.bPictures && c.firstEarlyAt < 0.0 ? 1 : 0));
    EXPECT_EQ(played.afterTheEnd, VideoDecoderInterface::noInput);
}

// A seek to the end starts at the movie's last key picture: from there on
// the pictures come in order up to the movie's last one, and nothing after
// it.
TEST_P(MoviePictures, ASeekToTheEndPlaysUpToTheLastPicture) {
    const MovieCase& c = GetParam();
    const std::string path = test_support::fixtureMedia(c.script, c.folder, c.name);
    ASSERT_FALSE(path.empty());
    const Played played = playCase(c, path, 100.0);
    ASSERT_TRUE(played.opened);
    const std::vector<std::string> reference = test_support::ffmpegLuma(path, played.width, played.height);
    ASSERT_GT(reference.size(), 3u);
    ASSERT_FALSE(played.shown.empty());
    std::vector<size_t> order;
    for (const Shown& shown : played.shown) {
        const test_support::Closest closest = test_support::closestPicture(shown.luma, reference);
        const size_t at = closest.index;
        ASSERT_GE(closest.best, 35.0);
        if (!order.empty()) {
            ASSERT_GE(at, order.back()) << "a picture before the one shown last";
        }
        order.push_back(at);
    }
    ASSERT_EQ(order.back(), reference.size() - 1) << "the movie's last picture is not shown";
    // Times count from the seek; the last picture comes a slot after the one
    // before it (unless it is the key picture itself, which stands in the
    // places of the B pictures that predict from before it).
    const size_t n = order.size();
    if (n > 1 && order[n - 2] + 1 == order[n - 1]) {
        EXPECT_NEAR(played.shown[n - 1].time - played.shown[n - 2].time, 40.0, 1.0);
    }
    EXPECT_EQ(played.afterTheEnd, VideoDecoderInterface::noInput);
}

INSTANTIATE_TEST_SUITE_P(
    Movies, MoviePictures,
    ::testing::Values(MovieCase{"make-player-media.sh", "player", "numbers-bf.avi", true, 0.0},
                      MovieCase{"make-player-media.sh", "player", "numbers-bf.mp4", true, -40.0},
                      MovieCase{"make-video.sh", "codec", "mpeg4-320x240-bframes.avi", true, 0.0},
                      MovieCase{"make-mp4.sh", "mp4", "mp4-22k-bframes.mp4", true, -40.0},
                      MovieCase{"make-video.sh", "codec", "mpeg4-176x144.avi", false, 0.0},
                      MovieCase{"make-mp4.sh", "mp4", "mp4-44k-faststart.mp4", false, 0.0}),
    [](const ::testing::TestParamInfo<MovieCase>& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
                        '_');
        return name;
    });


// AVI files as downloads and muxers leave them show the pictures they hold
// as ffmpeg decodes the whole movie, in order, each at its time, and a seek
// to the middle starts at the key picture at half the pictures: a movie
// without an index (it showed "1 s", and every seek started at the first
// picture), one with a hole over whole chunks (it stopped at the hole; now
// only the pictures in it are missing), the same without an index (the
// pictures after the hole come sooner by those it took, which nothing
// tells), and one whose video format carries bytes after its bitmap header
// that read as an interlaced video object layer (it was refused).
TEST(MoviePicturesOfDamagedFiles, ThePicturesLeftComeInOrder) {
    const std::string path = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(path.empty());
    const std::string avi = avi_test::readFile(path);
    const std::vector<avi_damage::PictureChunk> chunks = avi_damage::pictureChunks(avi);
    ASSERT_GT(chunks.size(), 30u);
    // The four pictures before the key picture in the middle, with their
    // sound.
    const int key = static_cast<int>(avi_damage::keyPictureFrom(avi, chunks.size() / 2));
    ASSERT_LT(key, static_cast<int>(chunks.size()));
    const std::string holed = avi_damage::withHoleBefore(
        avi, static_cast<size_t>(key), chunks[static_cast<size_t>(key)].position - chunks[static_cast<size_t>(key) - 4].position);
    // ffmpeg's picture of each chunk that holds one, and the slot it is
    // shown in, for a movie whose chunks [from, to) are lost; their slots
    // stay when `keepPlaces` (an index tells them), else the pictures after
    // them move up.
    const auto expectedOrder = [&chunks](int from, int to, bool keepPlaces) {
        std::vector<std::pair<int, int>> order;  // picture, slot
        int picture = 0;
        int lost = 0;
        for (int k = 0; k < static_cast<int>(chunks.size()); ++k) {
            const bool held = chunks[static_cast<size_t>(k)].size > 0;
            if (k >= from && k < to) {
                ++lost;
            } else if (held) {
                order.emplace_back(picture, keepPlaces ? k : k - lost);
            }
            picture += held ? 1 : 0;
        }
        return order;
    };
    // ffmpeg's picture that a seek to the middle starts with: the first key
    // picture at or after half the slots, where the empty chunks right after
    // the first picture (the pictures start after the sound) count as none.
    const auto middleKey = [&chunks](int from, int to, bool keepPlaces) {
        int lead = 0;
        while (1 + lead < static_cast<int>(chunks.size()) && chunks[static_cast<size_t>(1 + lead)].size == 0) ++lead;
        const int slots = static_cast<int>(chunks.size()) - (keepPlaces ? 0 : to - from) - lead;
        int picture = 0;
        int lost = 0;
        for (int k = 0; k < static_cast<int>(chunks.size()); ++k) {
            const avi_damage::PictureChunk& chunk = chunks[static_cast<size_t>(k)];
            if (k >= from && k < to) {
                ++lost;
            } else if (chunk.key && (keepPlaces ? k : k - lost) - (k > lead ? lead : 0) >= slots / 2) {
                return picture;
            }
            picture += chunk.size > 0 ? 1 : 0;
        }
        return -1;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::pair<int, int>> expected;
        int afterSeek;
    } cases[] = {
        {"no index", avi_damage::withoutIndex(avi), expectedOrder(0, 0, true), middleKey(0, 0, true)},
        {"a hole over the four pictures before a key picture, with the index", holed, expectedOrder(key - 4, key, true),
         middleKey(key - 4, key, true)},
        {"the same without an index", avi_damage::withoutIndex(holed), expectedOrder(key - 4, key, false),
         middleKey(key - 4, key, false)},
        {"bytes after the bitmap header that read as interlaced",
         test_support::withVideoFormatBytes(avi, std::string("\0\0\x01\x20", 4) + std::string(28, '\xFF')),
         expectedOrder(0, 0, true), middleKey(0, 0, true)},
    };
    avi_model_test::AviMedia whole;
    const Played wholeFromTheMiddle = play(whole, path, 50.0);
    ASSERT_TRUE(wholeFromTheMiddle.opened);
    ASSERT_FALSE(wholeFromTheMiddle.shown.empty());
    const std::vector<std::string> reference =
        test_support::ffmpegLuma(path, wholeFromTheMiddle.width, wholeFromTheMiddle.height);
    ASSERT_EQ(reference.size(), expectedOrder(0, 0, true).size());
    // The undamaged movie's own seek, as this test reckons it.
    EXPECT_GE(test_support::psnr(wholeFromTheMiddle.shown.front().luma,
                                 reference[static_cast<size_t>(middleKey(0, 0, true))]),
              35.0);
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string movie = folder.write("damaged.avi", c.bytes);
        avi_model_test::AviMedia media;
        const Played played = play(media, movie);
        ASSERT_TRUE(played.opened);
        ASSERT_EQ(played.shown.size(), c.expected.size());
        for (size_t k = 0; k < played.shown.size(); ++k) {
            // (Neighbouring pictures of the small moving source may be
            // alike: the picture is compared with the one expected.)
            const std::string& expected = reference[static_cast<size_t>(c.expected[k].first)];
            EXPECT_GE(test_support::psnr(played.shown[k].luma, expected), 35.0)
                << "call " << k << ", picture " << c.expected[k].first;
            EXPECT_NEAR(played.shown[k].time, 40.0 * c.expected[k].second, 1.0) << "call " << k;
        }
        avi_model_test::AviMedia again;
        const Played fromTheMiddle = play(again, movie, 50.0);
        ASSERT_FALSE(fromTheMiddle.shown.empty());
        ASSERT_GE(c.afterSeek, 0);
        EXPECT_GE(test_support::psnr(fromTheMiddle.shown.front().luma, reference[static_cast<size_t>(c.afterSeek)]),
                  35.0);
    }
}
