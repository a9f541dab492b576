// A player too slow for its movie: the play thread shows each late picture
// at once and drops those that fell into the delay, through the decoder's
// skip. Whatever it drops, the movie's last picture is what stands at the
// end (it was decoded in a skip and never shown, the one before standing),
// the pictures shown come in order, each once, and each picture of the movie is either
// shown or counted as dropped. Played through the real play models, the
// decoder and the play thread, on a clock that every decode moves on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AviModelHarness.h"
#include "FixtureMedia.h"
#include "ManualClock.h"
#include "ReferencePictures.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "RenderTestDoubles.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "mp4/Mp4ModelHarness.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/PlaybackObserver.h"
#include "players/media/SystemTimeBase.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoRenderContext.h"

using media_test::ManualClock;

namespace {

// Keeps the luma of every picture put on show; each decode costs the
// clock `decodeMilliseconds`, so the play thread falls behind.
class SlowKeepingRender : public render_test::RecordingRender {
public:
    SlowKeepingRender(ManualClock& clock, double decodeMilliseconds, size_t lumaBytes)
        : clock_(clock), decodeMilliseconds_(decodeMilliseconds), lumaBytes_(lumaBytes) {}
    bool open(VideoFormat* format) override {
        format_ = format;
        return RecordingRender::open(format);
    }
    int32_t decodeNext() override {
        const int32_t answer = RecordingRender::decodeNext();
        clock_.advanceMs(decodeMilliseconds_);
        return answer;
    }
    void show() override {
        RecordingRender::show();
        std::lock_guard<std::mutex> guard(lock_);
        lumas_.emplace_back(reinterpret_cast<const char*>(format_->getFrameBuffer()), lumaBytes_);
    }
    std::vector<std::string> lumas() {
        std::lock_guard<std::mutex> guard(lock_);
        return lumas_;
    }

private:
    ManualClock& clock_;
    double decodeMilliseconds_;
    size_t lumaBytes_;
    VideoFormat* format_ = nullptr;
    std::mutex lock_;
    std::vector<std::string> lumas_;
};

class EndListener : public Listener {
public:
    void propertyChange(Event event) override {
        if (event.getId() == VideoRenderContext::stopEventId) ended = true;
    }
    std::atomic<bool> ended{false};
};

class SkipCounter : public PlaybackObserver {
public:
    void frameShown(double, double, bool) override {}
    void frameSkipped() override { ++skipped; }
    void frameShownStill(bool) override {}
    std::atomic<int> skipped{0};
};

struct LatePlay {
    bool played = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::string> lumas;
    int skipped = 0;
};

// Plays the movie (from a share of it, after a seek, where one is given)
// through the play thread, each decode costing the clock that long.
template <typename Media>
LatePlay playLate(Media& media, const std::string& path, double decodeMilliseconds, double seekPercent) {
    LatePlay result;
    if (media.context == nullptr || !media.open(path)) return result;
    media.model()->setVideoStream(0);
    VideoFormat* format = media.model()->getVideoFormat();
    if (format == nullptr) return result;
    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext decoder;
    decoder.setStrategy(&strategy);
    if (!decoder.open(format)) return result;
    format->setColorSpace(ColorSpace::YV12);
    format->setStride(format->getWidth());
    result.width = format->getWidth();
    result.height = format->getHeight();
    const size_t luma = static_cast<size_t>(format->getWidth()) * static_cast<size_t>(format->getHeight());
    std::vector<unsigned char> picture(luma * 3 / 2);
    format->setFrameBuffer(picture.data());
    decoder.setInputFilter(media.model()->getVideoFilter());
    decoder.setMemoryBufferPool(&media.pool.pool);
    if (!decoder.setOutputFormat(ColorSpace::YV12) || media.model()->prepare() != 0) return result;
    decoder.setPostProcessingLevel(0);
    if (seekPercent >= 0.0) {
        media.model()->seek(seekPercent);
        decoder.reset();
    }

    ManualClock clock{0};
    SystemTimeBase timeBase{clock};
    SlowKeepingRender render(clock, decodeMilliseconds, luma);
    EventSupport events;
    EndListener listener;
    events.addListener(&listener);
    SkipCounter counter;
    VideoRenderContext context;
    context.addObjectPointer("singleBufferedRGBVideoRender", &render);
    context.addObjectPointer("controlEventSupport", &events);
    context.setSleeper([&clock](int ms) { clock.advanceMs(ms); });
    if (!context.open(format)) return result;
    context.setDecoder(&decoder);
    context.setTimeBase(&timeBase);
    context.setObserver(&counter);
    timeBase.start();
    if (!context.startPlayThread()) return result;
    // The clock is the test's: the play thread runs as fast as the machine
    // lets it, and the bound only guards against a hang.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!listener.ended && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.played = listener.ended;
    context.stopPlayThread();
    context.close();
    decoder.close();
    result.lumas = render.lumas();
    result.skipped = counter.skipped;
    return result;
}

struct LateCase {
    const char* name;
    double seekPercent;
};

// Every picture the movie holds, as ffmpeg decodes it. A packed stream
// cut after a packed frame (no placeholder follows the last) holds a B
// picture that ffmpeg's decode of the file keeps back and never gives,
// though the player shows it: there each picture of the stream, copied out
// as a raw stream, is decoded on its own.
std::vector<std::string> moviePictures(const std::string& name, const std::string& path, int32_t width,
                                       int32_t height) {
    if (name.rfind("packed-", 0) != 0) return test_support::ffmpegLuma(path, width, height);
    TempFolder folder;
    const std::string stream = folder.file("video.m4v");
    std::string raw;
    if (test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-c:v", "copy",
                                  "-f", "m4v", stream},
                                 nullptr) != 0 ||
        test_support::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-c:v", "mpeg4", "-f", "m4v", "-i", stream, "-f",
                                  "rawvideo", "-pix_fmt", "yuv420p", "-fps_mode", "passthrough", "-"},
                                 &raw) != 0) {
        return {};
    }
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<std::string> pictures;
    for (size_t at = 0; at + luma * 3 / 2 <= raw.size(); at += luma * 3 / 2) pictures.push_back(raw.substr(at, luma));
    return pictures;
}

// The frames the file's video stream holds, empty ones included.
size_t framesInFile(const std::string& path) {
    std::string output;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                              "stream=nb_frames", "-of", "csv=p=0", path},
                             &output);
    return static_cast<size_t>(std::strtoul(output.c_str(), nullptr, 10));
}

// The empty frames the file's video stream holds (ffprobe lists only the
// others as packets).
size_t emptyFramesInFile(const std::string& path) {
    std::string output;
    test_support::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size", "-of",
                              "csv=p=0", path},
                             &output);
    const size_t others = static_cast<size_t>(std::count(output.begin(), output.end(), '\n'));
    const size_t frames = framesInFile(path);
    return frames > others ? frames - others : 0;
}

LatePlay playCase(const std::string& name, const std::string& path, double decodeMilliseconds, double seekPercent) {
    if (name.find(".mp4") != std::string::npos) {
        mp4_model_test::Mp4Media media;
        return playLate(media, path, decodeMilliseconds, seekPercent);
    }
    avi_model_test::AviMedia media;
    return playLate(media, path, decodeMilliseconds, seekPercent);
}

// One late play of a case: the pictures shown come in order, each once, and the
// movie's last one stands at the end; from the start, each picture is shown
// or counted as dropped, and none is both.
void checkLatePlay(const LateCase& c, const std::string& path, double decodeMilliseconds) {
    const LatePlay played = playCase(c.name, path, decodeMilliseconds, c.seekPercent);
    ASSERT_TRUE(played.played);
    ASSERT_FALSE(played.lumas.empty());
    const std::vector<std::string> reference = moviePictures(c.name, path, played.width, played.height);
    ASSERT_FALSE(reference.empty());
    std::vector<size_t> order;
    for (const std::string& luma : played.lumas) {
        const test_support::Closest closest = test_support::closestPicture(luma, reference);
        ASSERT_GE(closest.best, 35.0) << "show " << order.size();
        if (!order.empty()) {
            ASSERT_GT(closest.index, order.back()) << "show " << order.size();
        }
        order.push_back(closest.index);
    }
    EXPECT_EQ(order.back(), reference.size() - 1) << "the movie's last picture is not the one standing";
    if (c.seekPercent >= 0.0) return;
    // (A dropped frame may be an empty one, which holds no picture.)
    const size_t accounted = order.size() + static_cast<size_t>(played.skipped);
    EXPECT_GE(accounted, reference.size());
    EXPECT_LE(accounted, reference.size() + emptyFramesInFile(path));
}

// A movie played late, from the start and, where a share is given, also
// after a seek to that share of it.
struct LateMovie {
    const char* name;
    double seekPercent;
};

// (Names the row in the test's listing.)
void PrintTo(const LateMovie& movie, std::ostream* out) {
    *out << movie.name;
    if (movie.seekPercent >= 0.0) *out << ", and from " << movie.seekPercent << " %";
}

class LatePlayOfMovie : public ::testing::TestWithParam<LateMovie> {};

}  // namespace

// Movies without B pictures, with them (the core holds each reference back
// a call), packed (the last frame a placeholder that shows the reference
// before it, or cut after a packed frame whose reference the decoder gives
// at the end), of one picture, and with B pictures whose first picture
// empty chunks follow (their start after the sound's), in AVI and MP4, from
// the start and after a seek near the end; each decode costs 1.2 to 3.7
// picture times. A row a movie, so that each stays well within the test's
// time under the sanitizers.
TEST_P(LatePlayOfMovie, TheMoviesLastPictureStandsAtTheEndWhateverWasDropped) {
    const LateMovie& movie = GetParam();
    const std::string path = test_support::fixtureMedia("make-player-media.sh", "player", movie.name);
    ASSERT_FALSE(path.empty()) << movie.name;
    std::vector<LateCase> cases = {{movie.name, -1.0}};
    if (movie.seekPercent >= 0.0) cases.push_back({movie.name, movie.seekPercent});
    const bool onePicture = std::string(movie.name) == "one-picture.mp4";
    const double decodeCosts[] = {50.0, 90.0, 110.0, 150.0};
    for (const LateCase& c : cases) {
        for (const double cost : decodeCosts) {
            if (onePicture && cost != decodeCosts[0]) continue;
            SCOPED_TRACE(std::string(c.name) + (c.seekPercent >= 0.0 ? " from " + std::to_string(c.seekPercent) + " %" : "") +
                         ", each decode " + std::to_string(cost) + " ms");
            checkLatePlay(c, path, cost);
        }
    }
}

const LateMovie lateMovies[] = {
    {"controls-8s.avi", 95.0},  {"numbers-bf.avi", -1.0},    {"numbers-bf.mp4", 95.0},
    {"packed-2b-g12.avi", 90.0}, {"packed-2b-g12.mp4", -1.0}, {"packed-1b-g12.avi", -1.0},
    {"packed-2b-g25.avi", -1.0}, {"one-picture.mp4", -1.0},   {"numbered-bf-late-4s.avi", -1.0},
};

INSTANTIATE_TEST_SUITE_P(Movies, LatePlayOfMovie, ::testing::ValuesIn(lateMovies),
                         [](const ::testing::TestParamInfo<LateMovie>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// zemb-play on a machine too slow for the movie (every decode takes 110 ms
// more, 2.75 picture times): the last picture it writes is the movie's last,
// without B pictures and packed, and the frames it reports shown and
// skipped add up to no more than the file holds (the last picture, shown,
// was also counted as dropped).
TEST(LatePlay, ZembPlayTooSlowForTheMovieEndsOnItsLastPicture) {
    for (const char* name : {"tones-3s.avi", "packed-2b-g12.avi"}) {
        SCOPED_TRACE(name);
        const std::string path = test_support::fixtureMedia("make-player-media.sh", "player", name);
        ASSERT_FALSE(path.empty());
        TempFolder folder;
        const std::string pictures = folder.file("pictures.yuv");
        setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
        std::string output;
        const int status = test_support::runProgram({std::string(ZEMB_BINARY_DIR) + "/tools/zemb-play/zemb-play",
                                                     "--no-video", "--slow", "110", "--pictures", pictures, path},
                                                    &output);
        SCOPED_TRACE(output);
        ASSERT_EQ(status, 0);
        const std::map<std::string, std::string> fields = test_support::reportFields(output);
        const std::string raw = TempFolder::read(pictures);
        constexpr size_t width = 160;
        constexpr size_t height = 120;
        const size_t pictureBytes = width * height * 3 / 2;
        ASSERT_GE(raw.size(), pictureBytes);
        const std::vector<std::string> reference = test_support::ffmpegLuma(path, width, height);
        ASSERT_FALSE(reference.empty());
        const test_support::Closest last =
            test_support::closestPicture(raw.substr(raw.size() - pictureBytes, width * height), reference);
        // (The player post-processes what ffmpeg's decode does not.)
        EXPECT_GE(last.best, 25.0);
        EXPECT_EQ(last.index, reference.size() - 1) << "the movie's last picture is not the one standing";
        ASSERT_TRUE(fields.count("frames shown") && fields.count("frames skipped"));
        EXPECT_GT(std::stoul(fields.at("frames skipped")), 0u) << "the player was not late";
        EXPECT_LE(std::stoul(fields.at("frames shown")) + std::stoul(fields.at("frames skipped")), framesInFile(path));
    }
}
