// Movies through the whole pipeline as the playback facade wires it. The
// pictures of a generated 320x240 clip go through the decoder, the video
// render context's play thread and the X image renderer into a window,
// whose pixels equal the decode tool's RGB32 picture and stay within 2
// levels on average of ffmpeg's RGB decode. The sound of a movie goes
// through the decoder and the OSS renderer to the paced device writing a
// file: the file equals the decoded PCM byte for byte, and the sound clock
// keeps to the byte rate, on after the sound has run out. The pictures of
// a movie with sound go on show at their times on the sound clock. The
// platform class factory makes the renderers by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AviModelHarness.h"
#include "AviSound.h"
#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "ManualClock.h"
#include "TempFolder.h"
#include "XTestSupport.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "players/control/LinuxPlayerFactory.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioFormat.h"
#include "players/media/AudioRenderContext.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/SystemTimeBase.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoRenderContext.h"
#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"
#include "players/media/linux/LinuxDoubleBufferedYUVVideoRender.h"
#include "players/media/linux/LinuxSingleBufferedRGBVideoRender.h"
#include "players/media/linux/PacedOssDevice.h"

using avi_model_test::AviMedia;
using avi_model_test::AviSound;

namespace {

template <typename Condition>
bool eventually(Condition condition, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ends the stream after `frames` frames have been decoded or skipped, so the
// play thread leaves the last of them on the window.
class StopAfter : public VideoDecoderContextInterface {
public:
    StopAfter(VideoDecoderContextInterface& inner, int frames) : inner_(inner), frames_(frames) {}
    int32_t decode(VideoFormat* format) override {
        if (consumed_ >= frames_) return 2;
        ++consumed_;
        return inner_.decode(format);
    }
    int32_t skip() override {
        if (consumed_ >= frames_) return 2;
        ++consumed_;
        return inner_.skip();
    }
    bool open(VideoFormat* format) override { return inner_.open(format); }
    bool close() override { return inner_.close(); }
    void setPostProcessingLevel(int32_t level) override { inner_.setPostProcessingLevel(level); }
    void setPictureSettings(int32_t b, int32_t c, int32_t s) override { inner_.setPictureSettings(b, c, s); }
    bool setOutputFormat(int32_t colorSpace) override { return inner_.setOutputFormat(colorSpace); }
    void reset() override { inner_.reset(); }
    void setMemoryBufferPool(ObjectPool* pool) override { inner_.setMemoryBufferPool(pool); }
    void setInputFilter(Filter* filter) override { inner_.setInputFilter(filter); }

private:
    VideoDecoderContextInterface& inner_;
    const int frames_;
    std::atomic<int> consumed_{0};
};

class EndListener : public Listener {
public:
    void propertyChange(Event event) override {
        if (event.getId() == VideoRenderContext::stopEventId) ended = true;
    }
    std::atomic<bool> ended{false};
};

// ffmpeg's RGB decode of one picture of a clip of codec version 311.
std::string ffmpegRgb(const std::string& clip, int index) {
    std::string rgb;
    avi_test::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-c:v", "msmpeg4", "-i", clip, "-vf",
                          "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"},
                         &rgb);
    return rgb;
}

TEST(PlaybackPipeline, APlayedPictureOnTheWindowEqualsTheDecodeTool) {
    const std::string clip = decoder_test::clipPath("v311-320x240.avi");
    ASSERT_FALSE(clip.empty());
    constexpr int kWidth = 320, kHeight = 240, kChosen = 4;
    const std::vector<std::string> tool = decoder_test::toolPictures(clip, 5, kWidth, kHeight, 40);
    ASSERT_GT(tool.size(), size_t{kChosen});

    x_test::ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    x_test::TestWindow window(kWidth, kHeight);

    AviMedia media;
    ASSERT_TRUE(media.open(clip));
    media.model()->setVideoStream(0);
    VideoFormat* format = media.model()->getVideoFormat();
    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext decoder;
    decoder.setStrategy(&strategy);
    ASSERT_TRUE(decoder.open(format));
    format->setWindowId(window.windowId());
    format->setDisplayX(0);
    format->setDisplayY(0);
    format->setDisplayWidth(kWidth);
    format->setDisplayHeight(kHeight);

    LinuxSingleBufferedRGBVideoRender rgb;
    EventSupport events;
    EndListener listener;
    events.addListener(&listener);
    VideoRenderContext context;
    context.addObjectPointer("singleBufferedRGBVideoRender", &rgb);
    context.addObjectPointer("controlEventSupport", &events);
    ASSERT_TRUE(context.open(format));
    ASSERT_EQ(format->getColorSpace(), ColorSpace::RGB32);
    ASSERT_TRUE(decoder.setOutputFormat(format->getColorSpace()));
    decoder.setInputFilter(media.model()->getVideoFilter());
    decoder.setMemoryBufferPool(&media.pool.pool);
    decoder.setPostProcessingLevel(4);

    StopAfter stopAfter(decoder, kChosen + 1);
    context.setDecoder(&stopAfter);
    // The clock moves only while the play thread waits, so no picture comes
    // late and none is dropped, however slowly this build decodes.
    media_test::ManualClock wall;
    SystemTimeBase clock(wall);
    context.setSleeper([&wall](int ms) { wall.advanceMs(ms); });
    context.setTimeBase(&clock);
    clock.start();
    ASSERT_TRUE(context.startPlayThread());
    ASSERT_TRUE(eventually([&] { return listener.ended.load(); }));
    context.stopPlayThread();

    // The window as the server holds it, and the tool's BGRX picture.
    std::vector<uint8_t> shot;
    const std::string& expected = tool[kChosen];
    auto matches = [&] {
        for (int i = 0; i < kWidth * kHeight; ++i) {
            if (shot[i * 3] != uint8_t(expected[i * 4 + 2]) || shot[i * 3 + 1] != uint8_t(expected[i * 4 + 1]) ||
                shot[i * 3 + 2] != uint8_t(expected[i * 4])) {
                return false;
            }
        }
        return true;
    };
    for (int tries = 0; tries < 400; ++tries) {
        shot = window.rgb(kWidth, kHeight);
        if (matches()) break;
        usleep(5000);
    }
    EXPECT_TRUE(matches()) << "the window differs from the decode tool's picture " << kChosen;

    const std::string reference = ffmpegRgb(clip, kChosen);
    ASSERT_EQ(reference.size(), shot.size());
    double sum = 0.0;
    for (size_t i = 0; i < shot.size(); ++i) sum += std::abs(int(shot[i]) - int(uint8_t(reference[i])));
    const double mean = sum / static_cast<double>(shot.size());
    std::printf("window against ffmpeg's RGB decode: mean difference %.3f levels\n", mean);
    EXPECT_LE(mean, 2.0);
    context.close();
}

// The movie's sound played through the writer onto a paced device that
// keeps what it plays in a file, on a clock the test moves.
struct SoundOnPacedFile {
    explicit SoundOnPacedFile(const std::string& movie) : pcm(AviSound(movie).decodeAll()), sound(movie) {
        oss.setClockSource(wall);
        // The device is timed by hand: the fill stays the base whatever the machine's load.
        oss.setAdaptiveFill(false);
        oss.setDeviceFactory([this] {
            std::unique_ptr<PacedOssDevice> made = PacedOssDevice::toFile(file, wall);
            device = made.get();
            return made;
        });
        context.addObjectPointer("audioRenderOSS", &oss);
    }
    // False unless the movie's sound decodes to more than a second and the
    // writer opens.
    bool open() {
        if (pcm.size() <= 176400 || !sound.opened || !context.open(sound.context.getOutputFormat())) return false;
        context.setAudioSource(&sound.context);
        return true;
    }
    // Waits until the writer has filled the device again, or has written
    // everything and found the source dry once the device had room.
    bool filled(size_t total) {
        return eventually([&] {
            return device->held() > oss.getFillBytes() - oss.getTopUpBytes() ||
                   (oss.getBytesWritten() == static_cast<int64_t>(total) && oss.playedClock().isStarved());
        });
    }
    std::string played() const {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The movie's whole sound, decoded straight.
    const std::string pcm;
    TempFolder folder;
    const std::string file = folder.path() + "/played.pcm";
    media_test::ManualClock wall;
    PacedOssDevice* device = nullptr;
    AviSound sound;  // outlives the writer that reads it
    LinuxAudioRenderOSSStrategy oss;
    AudioRenderContext context;
};

TEST(PlaybackPipeline, SoundWrittenToTheDeviceEqualsTheDecodedPcmAndTheClockKeepsTheByteRate) {
    SoundOnPacedFile played(avi_test::moviePath("mp3-44k-stereo.avi"));
    ASSERT_TRUE(played.open());
    const std::string& pcm = played.pcm;
    AudioRenderContext& context = played.context;
    media_test::ManualClock& wall = played.wall;
    const double byteRate = 176400.0;
    context.start();
    double worst = 0.0;
    // Time moves 10 ms at a step once the writer has filled the device
    // again; the clock must read the time elapsed (a second past the end
    // of the sound as well, where it runs on by itself).
    const int steps = static_cast<int>(pcm.size() / byteRate * 100) + 100;
    for (int step = 1; step <= steps; ++step) {
        // Once all is written, the writer finds the source dry as soon as
        // the device has room for a chunk.
        ASSERT_TRUE(played.filled(pcm.size()));
        wall.advanceMs(10);
        const double elapsed = step * 10.0;
        const double reading = context.getTime();
        worst = std::max(worst, std::abs(reading - elapsed) / elapsed);
        ASSERT_NEAR(reading, elapsed, elapsed * 0.01) << "at step " << step;
    }
    context.pause();
    context.close();
    std::printf("sound clock against the byte rate: worst deviation %.4f%%\n", worst * 100.0);
    const std::string written = played.played();
    EXPECT_EQ(written.size(), pcm.size());
    EXPECT_TRUE(written == pcm) << "the device got other bytes than the decoder gave";
}

// Pausing lets the device play out what it holds, and the clock with it;
// resuming goes on with the next sound, so across pauses the device gets
// the decoded sound once, whole, and the clock neither jumps nor stands
// beyond the pause.
TEST(PlaybackPipeline, PauseAndResumeNeitherRepeatNorDropSound) {
    SoundOnPacedFile played(avi_test::moviePath("mp3-44k-stereo.avi"));
    ASSERT_TRUE(played.open());
    const std::string& pcm = played.pcm;
    AudioRenderContext& context = played.context;
    LinuxAudioRenderOSSStrategy& oss = played.oss;
    media_test::ManualClock& wall = played.wall;

    const auto filled = [&] { return played.filled(pcm.size()); };
    context.start();
    double heard = 0.0;  // ms the device has played
    for (int round = 0; round < 3 && oss.getBytesWritten() < static_cast<int64_t>(pcm.size()); ++round) {
        for (int step = 0; step < 20; ++step) {
            ASSERT_TRUE(filled());
            wall.advanceMs(10);
            heard += 10.0;
        }
        EXPECT_NEAR(context.getTime(), heard, 0.01) << "round " << round;
        context.pause();
        // Paused for a second: the device plays out what it held.
        const double held = static_cast<double>(played.device->held()) * 1000.0 / 176400.0;
        wall.advanceMs(1000);
        heard += held;
        EXPECT_EQ(played.device->held(), 0);
        EXPECT_NEAR(context.getTime(), heard, 0.01) << "the play-out counts, the silence after it does not";
        context.start();
        EXPECT_NEAR(context.getTime(), heard, 0.01) << "resuming does not move the clock";
    }
    while (oss.getBytesWritten() < static_cast<int64_t>(pcm.size()) || played.device->held() > 0) {
        ASSERT_TRUE(filled());
        wall.advanceMs(50);
    }
    context.pause();
    context.close();
    const std::string written = played.played();
    EXPECT_EQ(written.size(), pcm.size());
    EXPECT_TRUE(written == pcm) << "sound was repeated or dropped across the pauses";
}

// Stands where the X image renderer does and passes everything to it,
// noting the clock and the picture's time at each show.
class ShowProbe : public VideoRenderInterface {
public:
    ShowProbe(VideoRenderInterface& inner, TimeBaseInterface& clock) : inner_(inner), clock_(clock) {}
    bool open(VideoFormat* format) override { return inner_.open(format); }
    bool close() override { return inner_.close(); }
    void setVisible(bool visible) override { inner_.setVisible(visible); }
    bool redraw() override { return inner_.redraw(); }
    int32_t decodeNext() override {
        inner_.setDecoder(getDecoder());
        return inner_.decodeNext();
    }
    void show() override {
        const double now = clock_.getTime();
        std::lock_guard<std::mutex> guard(lock_);
        shows.push_back({inner_.frameTime(), now});
        inner_.show();
    }
    double frameTime() override { return inner_.frameTime(); }

    struct Show {
        double frameTime, clock;
    };
    std::mutex lock_;
    std::vector<Show> shows;

private:
    VideoRenderInterface& inner_;
    TimeBaseInterface& clock_;
};

TEST(PlaybackPipeline, PicturesOfAMovieWithSoundKeepToTheSoundClock) {
    const std::string movie = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(movie.empty());
    x_test::ScopedXServer server("640x480x24");
    ASSERT_TRUE(server.running());
    x_test::TestWindow window(64, 48);

    AviMedia media;
    ASSERT_TRUE(media.open(movie));
    MediaModelInterface* model = media.model();
    model->setVideoStream(0);
    model->setAudioStream(0);

    // The sound on the paced device, whose time moves only when the play
    // thread waits.
    media_test::ManualClock wall;
    PacedOssDevice* device = nullptr;
    LinuxAudioRenderOSSStrategy oss;
    oss.setClockSource(wall);
    oss.setAdaptiveFill(false);
    oss.setDeviceFactory([&] {
        auto made = std::make_unique<PacedOssDevice>(wall);
        device = made.get();
        return made;
    });
    AudioRenderContext sound;
    sound.addObjectPointer("audioRenderOSS", &oss);
    AudioDecoderMp3Strategy mp3;
    AudioDecoderContext soundDecoder;
    soundDecoder.setMp3Strategy(&mp3);
    ASSERT_TRUE(soundDecoder.open(model->getAudioFormat()));
    soundDecoder.setInputFilter(model->getAudioFilter());
    soundDecoder.setMemoryBufferPool(&media.pool.pool);
    ASSERT_TRUE(sound.open(soundDecoder.getOutputFormat()));
    sound.setAudioSource(&soundDecoder);

    VideoFormat* format = model->getVideoFormat();
    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext videoDecoder;
    videoDecoder.setStrategy(&strategy);
    ASSERT_TRUE(videoDecoder.open(format));
    format->setWindowId(window.windowId());
    format->setDisplayWidth(format->getWidth());
    format->setDisplayHeight(format->getHeight());
    LinuxSingleBufferedRGBVideoRender rgb;
    ShowProbe probe(rgb, sound);
    EventSupport events;
    EndListener listener;
    events.addListener(&listener);
    VideoRenderContext pictures;
    pictures.addObjectPointer("singleBufferedRGBVideoRender", &probe);
    pictures.addObjectPointer("controlEventSupport", &events);
    ASSERT_TRUE(pictures.open(format));
    ASSERT_TRUE(videoDecoder.setOutputFormat(format->getColorSpace()));
    videoDecoder.setInputFilter(model->getVideoFilter());
    videoDecoder.setMemoryBufferPool(&media.pool.pool);
    pictures.setDecoder(&videoDecoder);
    pictures.setTimeBase(&sound);
    // Each wait of the play thread lets the time pass once the writer has
    // filled the device again (or found the sound at its end).
    std::atomic<bool> writerKeptUp{true};
    pictures.setSleeper([&](int ms) {
        if (!eventually([&] {
                return device->held() > oss.getFillBytes() - oss.getTopUpBytes() ||
                       oss.playedClock().isStarved();
            })) {
            writerKeptUp = false;
        }
        wall.advanceMs(ms);
    });

    sound.start();
    ASSERT_TRUE(pictures.startPlayThread());
    ASSERT_TRUE(eventually([&] { return listener.ended.load(); }, 60));
    pictures.stopPlayThread();
    sound.pause();
    EXPECT_TRUE(writerKeptUp.load());

    std::lock_guard<std::mutex> guard(probe.lock_);
    ASSERT_EQ(probe.shows.size(), 50u) << "every picture shown, none dropped";
    double worst = 0.0;
    for (const ShowProbe::Show& show : probe.shows) {
        worst = std::max(worst, std::abs(show.clock - show.frameTime));
        // The first picture waits until the device plays its sound, which
        // the clock tells within the play thread's wait of 1 ms.
        const double lateBy = &show == &probe.shows.front() ? 1.0 : 0.0;
        EXPECT_LE(show.clock, show.frameTime + lateBy) << "shown after its time " << show.frameTime;
        EXPECT_GT(show.clock, show.frameTime - 1.0) << "shown early " << show.frameTime;
    }
    std::printf("2 s with sound: worst distance of a picture from the sound clock %.3f ms\n", worst);
    pictures.close();
    sound.close();
}

TEST(PlaybackPipeline, ThePlatformFactoryMakesTheRenderersByExactName) {
    LinuxPlayerFactory factory;
    std::unique_ptr<GraphNodePattern> yuv(factory.create("LinuxDoubleBufferedYUVVideoRender"));
    std::unique_ptr<GraphNodePattern> rgb(factory.create("LinuxSingleBufferedRGBVideoRender"));
    std::unique_ptr<GraphNodePattern> oss(factory.create("LinuxAudioRenderOSSStrategy"));
    EXPECT_NE(dynamic_cast<LinuxDoubleBufferedYUVVideoRender*>(yuv.get()), nullptr);
    EXPECT_NE(dynamic_cast<LinuxSingleBufferedRGBVideoRender*>(rgb.get()), nullptr);
    EXPECT_NE(dynamic_cast<LinuxAudioRenderOSSStrategy*>(oss.get()), nullptr);
    ASSERT_NE(oss, nullptr);
    EXPECT_EQ(oss->getClassType(), "LinuxAudioRenderOSSStrategy");
    for (const char* name : {"linuxAudioRenderOSSStrategy", "LinuxAudioRenderOSSStrategy ", "VideoRenderContext", ""}) {
        EXPECT_EQ(factory.create(name), nullptr) << name;
    }
}

}  // namespace
