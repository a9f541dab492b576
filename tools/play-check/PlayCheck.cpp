// play-check MOVIE [--no-sound] [--seconds S] [--render NAME]
//
// Plays an AVI movie through the player's pipeline into a window of its own:
// the play model of tests/media/avi-chain.xml, the video decoder context,
// the video render context (the XVideo renderer, else the X image renderer,
// or the one NAME forces) and its play thread; the sound through its
// decoder, the sound render context and the OSS renderer on the device of
// ZEMB_AUDIO_DEVICE, which is then the clock. Without sound (or with
// --no-sound, or when no sound device opens) the clock is the system clock.
//
// It prints the pictures shown and dropped, the worst distance between a
// picture's time and the clock when it went on show, when the last picture
// came against its own time, and the processor time of the process.
// Exit status 0 when it played to the end, 1 when it could not play or the
// play thread ended on a failure (printed with its text).
#include <X11/Xlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AviModelHarness.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "framework/ZembException.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioFormat.h"
#include "players/media/AudioRenderContext.h"
#include "players/media/SystemTimeBase.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoRenderContext.h"
#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"
#include "players/media/linux/LinuxDoubleBufferedYUVVideoRender.h"
#include "players/media/linux/LinuxSingleBufferedRGBVideoRender.h"

namespace {

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Stands where a renderer does and passes everything to it, noting for each
// picture put on show how far the clock was from the picture's time.
class ProbeRender : public VideoRenderInterface {
public:
    ProbeRender(VideoRenderInterface& inner, TimeBaseInterface*& clock) : inner_(inner), clock_(clock) {}
    bool open(VideoFormat* format) override { return inner_.open(format); }
    bool close() override { return inner_.close(); }
    void setVisible(bool visible) override { inner_.setVisible(visible); }
    bool redraw() override {
        forward();
        return inner_.redraw();
    }
    int32_t decodeNext() override {
        forward();
        const int32_t answer = inner_.decodeNext();
        if (answer != endOfStream) ++decoded;
        return answer;
    }
    void show() override {
        // As the put goes out: how long the X server then takes is its own.
        const double drift = clock_->getTime() - inner_.frameTime();
        inner_.show();
        if (std::getenv("PLAY_CHECK_TRACE")) std::fprintf(stderr, "show %.1f drift %.1f\n", inner_.frameTime(), drift);
        worstDrift = std::max(worstDrift.load(), std::abs(drift));
        if (std::abs(drift) > 40.0) ++beyond40;
        driftSum = driftSum.load() + std::abs(drift);
        lastFrameTime = inner_.frameTime();
        ++shown;
    }
    double frameTime() override { return inner_.frameTime(); }

    std::atomic<double> worstDrift{0.0};
    std::atomic<double> driftSum{0.0};
    std::atomic<int> beyond40{0};
    std::atomic<double> lastFrameTime{0.0};
    std::atomic<int> shown{0};
    std::atomic<int> decoded{0};

private:
    // The context sets the decoder, the aspect and full screen on the
    // renderer it holds, which is this one.
    void forward() {
        inner_.setDecoder(getDecoder());
        inner_.setAspectRatio(getAspectX(), getAspectY());
        inner_.setFullScreen(isFullScreen());
    }
    VideoRenderInterface& inner_;
    TimeBaseInterface*& clock_;
};

// The play thread ends either at the end of the stream or on a failure,
// which it reports with its text instead.
class EndListener : public Listener {
public:
    void propertyChange(Event event) override {
        if (event.getId() == VideoRenderContext::exceptionEventId) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The payload is the failure's text form; its message is what a user reads.
            std::istringstream text(event.getPayload());
            ZembException failure;
            text >> failure;
            failure_ = failure.getMessage();
            failed = true;
        }
        if (event.getId() == VideoRenderContext::stopEventId) ended = true;
    }
    bool over() const { return ended.load() || failed.load(); }
    std::string failure() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }
    std::atomic<bool> ended{false};
    std::atomic<bool> failed{false};

private:
    mutable std::mutex mutex_;
    std::string failure_;
};

// Counts the pictures the play thread drops.
class CountingDecoder : public VideoDecoderContextInterface {
public:
    explicit CountingDecoder(VideoDecoderContextInterface& inner) : inner_(inner) {}
    int32_t decode(VideoFormat* format) override { return inner_.decode(format); }
    int32_t skip() override {
        const int32_t answer = inner_.skip();
        if (answer != VideoDecoderInterface::noInput) ++skipped;
        return answer;
    }
    bool open(VideoFormat* format) override { return inner_.open(format); }
    bool close() override { return inner_.close(); }
    void setPostProcessingLevel(int32_t level) override { inner_.setPostProcessingLevel(level); }
    void setPictureSettings(int32_t b, int32_t c, int32_t s) override { inner_.setPictureSettings(b, c, s); }
    bool setOutputFormat(int32_t colorSpace) override { return inner_.setOutputFormat(colorSpace); }
    void reset() override { inner_.reset(); }
    void setMemoryBufferPool(ObjectPool* pool) override { inner_.setMemoryBufferPool(pool); }
    void setInputFilter(Filter* filter) override { inner_.setInputFilter(filter); }
    std::atomic<int> skipped{0};

private:
    VideoDecoderContextInterface& inner_;
};

struct Options {
    std::string movie;
    bool sound = true;
    double seconds = 0.0;  // 0: to the end
    std::string render = "bestAvailable";
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-sound") {
            options.sound = false;
        } else if (arg == "--seconds" && i + 1 < argc) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--render" && i + 1 < argc) {
            options.render = argv[++i];
        } else if (options.movie.empty() && arg.rfind("--", 0) != 0) {
            options.movie = arg;
        } else {
            return false;
        }
    }
    return !options.movie.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: play-check MOVIE [--no-sound] [--seconds S] [--render NAME]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "play-check: no X display\n");
        return 1;
    }

    avi_model_test::AviMedia media;
    if (!media.open(options.movie) || media.model()->getVideoFormatCount() == 0) {
        std::fprintf(stderr, "play-check: %s does not open as a movie with pictures\n", options.movie.c_str());
        return 1;
    }
    MediaModelInterface* model = media.model();
    model->setVideoStream(0);
    VideoFormat* format = model->getVideoFormat();
    const int width = format->getWidth(), height = format->getHeight();

    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                              BlackPixel(display, screen));
    XMapWindow(display, window);
    XSync(display, False);

    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext videoDecoder;
    videoDecoder.setStrategy(&strategy);
    if (!videoDecoder.open(format)) {
        std::fprintf(stderr, "play-check: the video decoder does not take %s\n", format->getFourCC());
        return 1;
    }
    format->setWindowId(static_cast<int32_t>(window));
    format->setDisplayX(0);
    format->setDisplayY(0);
    format->setDisplayWidth(width);
    format->setDisplayHeight(height);

    TimeBaseInterface* clock = nullptr;
    LinuxDoubleBufferedYUVVideoRender yuv;
    LinuxSingleBufferedRGBVideoRender rgb;
    ProbeRender yuvProbe(yuv, clock), rgbProbe(rgb, clock);
    EventSupport events;
    EndListener listener;
    events.addListener(&listener);
    VideoRenderContext renderContext;
    renderContext.addObjectPointer("doubleBufferedYUVVideoRender", &yuvProbe);
    renderContext.addObjectPointer("singleBufferedRGBVideoRender", &rgbProbe);
    renderContext.addObjectPointer("controlEventSupport", &events);
    renderContext.setRender(options.render);
    if (!renderContext.open(format)) {
        std::fprintf(stderr, "play-check: no video renderer opens\n");
        return 1;
    }
    ProbeRender& probe = renderContext.getActive() == &yuvProbe ? yuvProbe : rgbProbe;
    videoDecoder.setOutputFormat(format->getColorSpace());
    videoDecoder.setInputFilter(model->getVideoFilter());
    videoDecoder.setMemoryBufferPool(&media.pool.pool);
    CountingDecoder counting(videoDecoder);
    renderContext.setDecoder(&counting);

    // The sound, when there is some and a device opens; else the system
    // clock, as the facade falls back.
    AudioDecoderMp3Strategy mp3;
    AudioDecoderContext soundDecoder;
    LinuxAudioRenderOSSStrategy oss;
    AudioRenderContext soundContext;
    SystemTimeBase systemClock;
    clock = &systemClock;
    bool withSound = false;
    if (options.sound && model->getAudioFormatCount() > 0) {
        model->setAudioStream(0);
        soundDecoder.setMp3Strategy(&mp3);
        soundContext.addObjectPointer("audioRenderOSS", &oss);
        if (soundDecoder.open(model->getAudioFormat())) {
            soundDecoder.setInputFilter(model->getAudioFilter());
            soundDecoder.setMemoryBufferPool(&media.pool.pool);
            if (soundContext.open(soundDecoder.getOutputFormat())) {
                soundContext.setAudioSource(&soundDecoder);
                clock = &soundContext;
                withSound = true;
            } else {
                soundDecoder.close();
                std::fprintf(stderr, "play-check: no sound device; the system clock times the pictures\n");
            }
        }
    }
    renderContext.setTimeBase(clock);

    const double cpuBefore = processorSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    clock->start();
    renderContext.startPlayThread();
    while (!listener.over()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        if (options.seconds > 0.0 && wall >= options.seconds) break;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const bool ended = listener.ended.load();
    renderContext.stopPlayThread();
    clock->pause();
    const double cpu = processorSeconds() - cpuBefore;
    const double lastTime = probe.lastFrameTime.load() / 1000.0;

    std::printf("movie     %s, %dx%d, %s, clock: %s, render: %s\n", options.movie.c_str(), width, height,
                withSound ? "with sound" : "without sound", withSound ? "sound played" : "system",
                renderContext.getActive() == &yuvProbe ? "XVideo" : "X image");
    std::printf("pictures  %d shown, %d dropped\n", probe.shown.load(), counting.skipped.load());
    std::printf("drift     worst %.1f ms between a picture's time and the clock at its show, mean %.2f ms, "
                "%d pictures beyond 40 ms\n",
                probe.worstDrift.load(), probe.shown.load() > 0 ? probe.driftSum.load() / probe.shown.load() : 0.0,
                probe.beyond40.load());
    if (listener.failed.load()) {
        std::printf("end       failed after %.3f s: %s\n", wall, listener.failure().c_str());
    } else if (ended) {
        std::printf("end       after %.3f s; last picture's time %.3f s (%+.2f%%)\n", wall, lastTime,
                    lastTime > 0 ? (wall - lastTime) / lastTime * 100.0 : 0.0);
    } else {
        std::printf("end       stopped after %.3f s\n", wall);
    }
    std::printf("processor %.3f s\n", cpu);

    renderContext.close();
    soundContext.close();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return !listener.failed.load() && (ended || options.seconds > 0.0) ? 0 : 1;
}
