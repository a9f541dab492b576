// The video render context: which renderer it opens for the "render"
// setting and what it logs, the play thread's decisions against a clock
// moved by hand (waits, shows, pictures dropped after a late one), the end
// of the stream reported to the control, a stop delivered from within that
// report, a stop while a picture waits far ahead, a failure on the play
// thread, the clock started with the first picture that can be seen, and
// the last picture standing for its duration and for the sound after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ManualClock.h"
#include "RenderTestDoubles.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "framework/ZembException.h"
#include "http/RecordingLog.h"
#include "players/media/PlaybackObserver.h"
#include "players/media/PlaybackThread.h"
#include "players/media/SoundPlayedOutInterface.h"
#include "players/media/SystemTimeBase.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoRenderContext.h"

using media_test::ManualClock;
using render_test::RecordingRender;
using render_test::ScriptedVideo;

namespace {

template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Records the events it gets and runs `react` on each (on the firing
// thread, the source delivering synchronously).
class RecordingListener : public Listener {
public:
    void propertyChange(Event event) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ids_.push_back(event.getId());
        }
        if (react) react(event);
    }
    std::vector<int32_t> ids() {
        std::lock_guard<std::mutex> guard(lock_);
        return ids_;
    }
    std::function<void(const Event&)> react;

private:
    std::mutex lock_;
    std::vector<int32_t> ids_;
};

// What the context tells of the frames (read once the play thread has
// ended).
class CountingObserver : public PlaybackObserver {
public:
    void frameShown(double, double, bool) override { ++shown; }
    void frameSkipped() override { ++skipped; }
    void frameShownStill(bool newPicture) override { stills.push_back(newPicture); }

    std::atomic<int> shown{0};
    std::atomic<int> skipped{0};
    std::vector<bool> stills;
};

// The frame time and the clock reading of each picture put on show.
class ClockAtShowObserver : public PlaybackObserver {
public:
    void frameShown(double frameTime, double clockTime, bool) override {
        std::lock_guard<std::mutex> guard(lock_);
        shown_.emplace_back(frameTime, clockTime);
    }
    void frameSkipped() override {}
    void frameShownStill(bool) override {}
    std::vector<std::pair<double, double>> taken() {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::pair<double, double>> taken;
        taken.swap(shown_);
        return taken;
    }

private:
    std::mutex lock_;
    std::vector<std::pair<double, double>> shown_;
};

// A context with one recording renderer, a scripted decoder and a system
// clock on a hand-moved source; the play thread's waits move that source.
struct PlayRig {
    PlayRig() {
        context.addObjectPointer("singleBufferedRGBVideoRender", &render);
        context.addObjectPointer("controlEventSupport", &events);
        events.addListener(&listener);
        context.setSleeper([this](int ms) {
            slept += ms;
            clock.advanceMs(ms);
        });
        format.setWidth(320);
        format.setHeight(240);
    }
    bool open() {
        if (!context.open(&format)) return false;
        context.setDecoder(&video);
        context.setTimeBase(&timeBase);
        return true;
    }
    // Plays to the end of the stream, then stops as the control would.
    bool playToEnd() {
        timeBase.start();
        if (!context.startPlayThread()) return false;
        const bool ended = eventually([this] { return !listener.ids().empty(); });
        context.stopPlayThread();
        return ended;
    }

    ManualClock clock{0};
    SystemTimeBase timeBase{clock};
    std::atomic<int64_t> slept{0};
    RecordingRender render;
    ScriptedVideo video;
    EventSupport events;
    RecordingListener listener;
    VideoFormat format;
    VideoRenderContext context;
};

TEST(VideoRenderContext, ChoosesTheRendererByTheRenderSetting) {
    struct Case {
        const char* setting;
        bool yuvLinked, yuvOpens, rgbOpens;
        int active;  // 0 none, 1 YUV, 2 RGB
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"bestAvailable", true, true, true, 1, {"Using Double-Buffered YUV Render"}},
        {"bestAvailable", true, false, true, 2, {"Using Single-Buffered RGB Render"}},
        {"bestAvailable", false, false, true, 2, {"Using Single-Buffered RGB Render"}},
        {"bestAvailable", true, false, false, 0, {"Video Render could not be opened"}},
        {"doubleBufferedYUVVideoRender", true, true, true, 1, {"Using Double-Buffered YUV VideoRender"}},
        {"doubleBufferedYUVVideoRender", false, false, true, 0,
         {"Could not force Double-Buffered YUV VideoRender", "Video Render could not be opened"}},
        {"singleBufferedRGBVideoRender", true, true, true, 2, {"Using Single-Buffered RGB VideoRender"}},
        {"singleBufferedRGBVideoRender", true, true, false, 0,
         {"Could not force Single-Buffered RGB VideoRender", "Video Render could not be opened"}},
        {"singleBufferedYUVVideoRender", true, true, true, 0,
         {"Could not force Single-Buffered YUV VideoRender", "Video Render could not be opened"}},
        {"somethingElse", true, true, true, 0, {"Video Render could not be opened"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.active));
        RecordingLog log;
        RecordingRender yuv(c.yuvOpens), rgb(c.rgbOpens);
        VideoRenderContext context;
        EXPECT_EQ(context.getRender(), "bestAvailable");
        if (c.yuvLinked) context.addObjectPointer("doubleBufferedYUVVideoRender", &yuv);
        context.addObjectPointer("singleBufferedRGBVideoRender", &rgb);
        context.setRender(c.setting);
        VideoFormat format;
        EXPECT_EQ(context.open(&format), c.active != 0);
        VideoRenderInterface* expected = c.active == 1 ? &yuv : c.active == 2 ? &rgb : nullptr;
        EXPECT_EQ(context.getActive(), expected);
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(context.redraw(), c.active != 0);
        EXPECT_EQ(context.close(), c.active != 0);
        EXPECT_EQ(context.getActive(), nullptr);
    }
}

TEST(VideoRenderContext, ForwardsToTheActiveRendererOnly) {
    RecordingRender rgb;
    VideoRenderContext context;
    // Nothing active: nothing happens, the answers say so.
    context.setVisible(true);
    context.setFullScreen(true);
    context.setAspectRatio(16, 9);
    EXPECT_FALSE(context.redraw());
    EXPECT_FALSE(context.startPlayThread());
    EXPECT_FALSE(context.stopPlayThread());
    EXPECT_FALSE(context.showCurrentFrame());
    EXPECT_FALSE(rgb.isFullScreen());

    context.addObjectPointer("singleBufferedRGBVideoRender", &rgb);
    VideoFormat format;
    ASSERT_TRUE(context.open(&format));
    EXPECT_FALSE(context.showCurrentFrame()) << "no decoder yet";
    ScriptedVideo video;
    video.frames = {{40.0}, {80.0}};
    context.setDecoder(&video);
    context.setFullScreen(true);
    context.setAspectRatio(4, 3);
    context.setVisible(true);
    EXPECT_EQ(rgb.getDecoder(), &video);
    EXPECT_TRUE(rgb.isFullScreen());
    EXPECT_EQ(rgb.getAspectX(), 4);
    EXPECT_EQ(rgb.getAspectY(), 3);
    EXPECT_TRUE(rgb.isVisible());
    EXPECT_TRUE(context.showCurrentFrame());
    EXPECT_EQ(rgb.shown(), std::vector<double>{40.0});
    // Opening again closes the renderer of the movie before.
    EXPECT_TRUE(context.open(&format));
    EXPECT_EQ(rgb.closes.load(), 1);

    try {
        context.addObjectPointer("overlayVideoRender", &rgb);
        FAIL() << "an unknown link is refused";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(),
                  context.getName() + " ::addObjectPointer() :VideoRenderContext Unhandled object: overlayVideoRender");
    }
}

// The picture shown at a new position while the play thread stands is
// taken from the stream: the observer hears of it, and play goes on with
// the frame after it, so each frame is told once.
TEST(VideoRenderContext, AFrameShownWhileStoppedIsToldAndPlayGoesOnAfterIt) {
    PlayRig rig;
    for (int i = 0; i < 6; ++i) rig.video.frames.push_back({40.0 * i});
    rig.video.frames[1].answer = 1;  // nothing to show
    CountingObserver observer;
    rig.context.setObserver(&observer);
    ASSERT_TRUE(rig.open());
    EXPECT_TRUE(rig.context.showCurrentFrame());
    EXPECT_TRUE(rig.context.showCurrentFrame());
    EXPECT_EQ(observer.stills, (std::vector<bool>{true, false}));
    ASSERT_TRUE(rig.playToEnd());
    EXPECT_EQ(observer.shown + observer.skipped, 4);
    EXPECT_EQ(rig.video.decoded().size() + rig.video.skipped().size(), 6u);
    // At the end of the stream there is no frame to tell of.
    EXPECT_TRUE(rig.context.showCurrentFrame());
    EXPECT_EQ(observer.stills.size(), 2u);
}

TEST(VideoRenderContext, PlayThreadWaitsForEarlyPicturesAndDropsThoseALatePictureMissed) {
    PlayRig rig;
    for (int i = 0; i < 12; ++i) rig.video.frames.push_back({40.0 * (i + 1)});
    rig.video.frames[9].answer = 1;  // nothing to show, timed all the same
    // Decoding picture 4 (time 200) takes 100 ms: it comes 60 ms late,
    // 1.5 intervals, so two pictures are dropped.
    rig.video.onDecode = [&rig](size_t index) {
        if (index == 4) rig.clock.advanceMs(100);
    };
    ASSERT_TRUE(rig.open());
    ASSERT_TRUE(rig.playToEnd());
    EXPECT_EQ(rig.video.skipped(), (std::vector<size_t>{5, 6}));
    EXPECT_EQ(rig.video.decoded(), (std::vector<size_t>{0, 1, 2, 3, 4, 7, 8, 9, 10, 11}));
    EXPECT_EQ(rig.render.shown(), (std::vector<double>{40, 80, 120, 160, 200, 320, 360, 440, 480}));
    // It waited to each picture's time: up to 160, then from 260 to 480.
    EXPECT_EQ(rig.slept.load(), 160 + 220);
    EXPECT_EQ(rig.listener.ids(), std::vector<int32_t>{VideoRenderContext::stopEventId});
    EXPECT_EQ(rig.render.redraws.load(), 1);
    EXPECT_TRUE(rig.render.isVisible());
}

// A movie cut after a key picture (an MP4 whose edit list starts its
// pictures later) decodes the pictures before its start to reach the
// first one, and shows none of them, playing or standing: the first
// picture seen is the one at the movie's time 0.
TEST(VideoRenderContext, PicturesBeforeTheMoviesStartAreDecodedButNotShown) {
    PlayRig rig;
    for (int i = -5; i < 4; ++i) rig.video.frames.push_back({40.0 * i});
    CountingObserver observer;
    rig.context.setObserver(&observer);
    ASSERT_TRUE(rig.open());
    ASSERT_TRUE(rig.playToEnd());
    EXPECT_EQ(rig.render.shown(), (std::vector<double>{0, 40, 80, 120}));
    EXPECT_EQ(rig.video.decoded().size(), 9u);
    // They are neither shown nor dropped for being late.
    EXPECT_EQ(observer.shown, 4);
    EXPECT_EQ(observer.skipped, 0);

    // Standing (an open or a seek to the start while paused), the picture
    // shown is the first at or after the start, and play goes on after it.
    PlayRig still;
    for (int i = -5; i < 4; ++i) still.video.frames.push_back({40.0 * i});
    ASSERT_TRUE(still.open());
    EXPECT_TRUE(still.context.showCurrentFrame());
    EXPECT_EQ(still.render.shown(), (std::vector<double>{0}));
    ASSERT_TRUE(still.playToEnd());
    EXPECT_EQ(still.render.shown(), (std::vector<double>{0, 40, 80, 120}));
}

TEST(VideoRenderContext, AStopFromWithinTheEndOfStreamReportDoesNotWaitForItself) {
    PlayRig rig;
    rig.video.frames = {{40.0}, {80.0}};
    std::atomic<bool> stopped{false};
    rig.listener.react = [&](const Event&) {
        rig.context.stopPlayThread();  // as the control stops playback, synchronously
        stopped = true;
    };
    ASSERT_TRUE(rig.open());
    ASSERT_TRUE(rig.playToEnd());
    EXPECT_TRUE(stopped.load());
    // Playback starts again from the top.
    rig.listener.react = nullptr;
    rig.video.frames.push_back({120.0});
    ASSERT_TRUE(rig.context.startPlayThread());
    EXPECT_TRUE(eventually([&] { return rig.listener.ids().size() == 2; }));
    rig.context.stopPlayThread();
    EXPECT_EQ(rig.render.shown(), (std::vector<double>{40, 80, 120}));
}

// The control stops playback from within the end of stream report (on the
// play thread) and goes on with its work there; a stop from elsewhere
// meanwhile (the facade closing the movie) waits until that report has
// returned, so nothing the report still uses is closed under it. (It
// returned at once: the play thread had marked itself stopped.)
TEST(VideoRenderContext, AStopFromElsewhereWaitsForTheEndOfStreamReport) {
    PlayRig rig;
    rig.video.frames = {{40.0}};
    std::atomic<int> report{0};
    rig.listener.react = [&](const Event&) {
        rig.context.stopPlayThread();
        report = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        report = 2;
    };
    ASSERT_TRUE(rig.open());
    rig.timeBase.start();
    ASSERT_TRUE(rig.context.startPlayThread());
    ASSERT_TRUE(eventually([&] { return report.load() > 0; }));
    EXPECT_TRUE(rig.context.stopPlayThread());
    EXPECT_EQ(report.load(), 2);
    EXPECT_FALSE(rig.context.stopPlayThread());
    EXPECT_TRUE(rig.context.close());
}

TEST(VideoRenderContext, StopDoesNotWaitForAPictureFarAhead) {
    // The picture it held goes on show as the thread ends (the still of a
    // pause, after which play goes on), but not as trick play ends: play
    // resumes with that key picture at its time, and shown at the stop it
    // came before its sound.
    for (const bool shownOnStop : {true, false}) {
        SCOPED_TRACE(shownOnStop);
        RecordingRender render;
        ScriptedVideo video;
        video.frames = {{1.0e8}};  // more than a day ahead
        SystemTimeBase timeBase;
        VideoRenderContext context;
        context.addObjectPointer("singleBufferedRGBVideoRender", &render);
        VideoFormat format;
        ASSERT_TRUE(context.open(&format));
        context.setDecoder(&video);
        context.setTimeBase(&timeBase);
        context.setShowHeldPictureOnStop(shownOnStop);
        timeBase.start();
        ASSERT_TRUE(context.startPlayThread());
        ASSERT_TRUE(eventually([&] { return video.decoded().size() == 1; }));
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(context.stopPlayThread());
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
        EXPECT_EQ(render.shown(), shownOnStop ? std::vector<double>{1.0e8} : std::vector<double>{});
    }
}

// A pause that comes before the run put its first picture on show (the
// clock waits for the window the view is about to map, or for the sound)
// still leaves a picture in the window: the first one, due at once, goes
// on show as the thread ends. It was left out, and a movie paused right
// after it opened stood black in every mode. Where a picture of the movie
// already stands (a resume paused at once), it stays, and the run's
// picture comes at its time after the next resume.
TEST(VideoRenderContext, APauseBeforeTheFirstPictureLeavesItOnShow) {
    for (const bool stillBefore : {false, true}) {
        SCOPED_TRACE(stillBefore ? "a picture already stands" : "nothing shown yet");
        PlayRig rig;
        CountingObserver observer;
        rig.context.setObserver(&observer);
        rig.video.frames = {{0.0}, {40.0}, {80.0}};
        // The window never shows: the clock waits for it, on the real
        // clock, until the stop.
        rig.render.windowAboutToShow = [] { return true; };
        rig.context.setSleeper(nullptr);
        ASSERT_TRUE(rig.open());
        if (stillBefore) ASSERT_TRUE(rig.context.showCurrentFrame());
        const size_t decodedBefore = rig.video.decoded().size();
        ASSERT_TRUE(rig.context.startPlayThread());
        ASSERT_TRUE(eventually([&] { return rig.video.decoded().size() == decodedBefore + 1; }));
        EXPECT_TRUE(rig.context.stopPlayThread());
        EXPECT_EQ(rig.render.shown(), std::vector<double>{0.0});
        EXPECT_EQ(observer.stills, std::vector<bool>{true});
    }
}

TEST(VideoRenderContext, AFailureOnThePlayThreadIsLoggedAndReported) {
    RecordingLog log;
    PlayRig rig;
    rig.video.frames = {{40.0}, {80.0}};
    rig.video.onDecode = [](size_t index) {
        if (index == 1) throw ExecutionException("the picture broke");
    };
    ASSERT_TRUE(rig.open());
    ASSERT_TRUE(rig.playToEnd());
    EXPECT_TRUE(log.mentions("Exception occurred in the VideoRenderContext play thread: the picture broke"));
    EXPECT_EQ(rig.listener.ids(), std::vector<int32_t>{VideoRenderContext::exceptionEventId});
    EXPECT_EQ(rig.render.shown(), std::vector<double>{40.0});
}

// Played as the position thread starts it: a first open pays for setting
// up the decoder and the renderer (here the first decode takes 300 ms),
// and the view maps the video window only as play begins. The clock, which
// the sound follows, starts once the first picture is decoded and its
// window shows it, so that picture and every one after it come at their
// times, none dropped as late and none put where nobody sees it. A window
// that stays hidden inside one on the screen holds play back 2 s at most;
// one that no window on the screen holds (inside a hidden window, a hidden
// player) is not waited for: it cost every start of play those 2 s.
TEST(VideoRenderContext, TheClockStartsOnceTheFirstPictureCanBeSeen) {
    struct Case {
        const char* what;
        // Until when (ms since play began) the window is about to show.
        double aboutToShowUntil;
        // When the sound starts, and the first picture is seen.
        double firstShownFrom, firstShownTo;
    } cases[] = {
        {"the view maps the window 20 ms after the first picture is decoded", 320.0, 320.0, 320.0},
        {"the window stays hidden in one on the screen", 1e9, 2280.0, 2300.0},
        {"no window on the screen holds the window", 0.0, 300.0, 300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayRig rig;
        for (int i = 0; i < 6; ++i) rig.video.frames.push_back({40.0 * i});
        rig.video.onDecode = [&rig](size_t index) {
            if (index == 0) rig.clock.advanceMs(300);
        };
        const auto wall = [&rig] { return static_cast<double>(rig.clock.nowMicroseconds()) / 1000.0; };
        rig.render.wallClock = wall;
        rig.render.windowAboutToShow = [wall, until = c.aboutToShowUntil] { return wall() < until; };
        ASSERT_TRUE(rig.open());
        PlaybackThread positions;
        positions.setSleeper([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        positions.setup(nullptr, &rig.context, &rig.timeBase);
        positions.start();
        ASSERT_TRUE(eventually([&] { return !rig.listener.ids().empty(); }));
        positions.pause();
        EXPECT_TRUE(rig.video.skipped().empty());
        EXPECT_EQ(rig.render.shown(), (std::vector<double>{0, 40, 80, 120, 160, 200}));
        // Where the clock started, and the sound with it.
        const double soundStart = wall() - rig.timeBase.getTime();
        EXPECT_GE(soundStart, c.firstShownFrom);
        EXPECT_LE(soundStart, c.firstShownTo);
        const std::vector<double> seen = rig.render.shownAt();
        ASSERT_EQ(seen.size(), 6u);
        // The first picture as soon as the clock moves, the others at their
        // times.
        EXPECT_GE(seen[0], soundStart);
        EXPECT_LE(seen[0], soundStart + 1.0);
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_DOUBLE_EQ(seen[i], soundStart + 40.0 * i) << "picture " << i;
    }
}

// A sound device plays nothing for a while after its clock starts (a sound
// server sets up its stream for 20-60 ms after a restart or a resume): the
// clock stands at its start meanwhile. The run's first picture, due at
// once, waits until the clock moves, so it is seen with its sound, and the
// pictures after it keep their pace. It was shown at once, ahead of its
// sound; a clock that stands for good holds it back a second and a half at most.
TEST(VideoRenderContext, TheFirstPictureWaitsForTheSoundToStart) {
    // The clock of a device that starts `silentMs` after the writer did.
    class LateSound : public TimeBaseInterface {
    public:
        LateSound(TimeBaseInterface& base, double silentMs) : base_(base), silentMs_(silentMs) {}
        void start() override {}
        void pause() override {}
        double getTime() override { return std::max(base_.getTime() - silentMs_, 0.0); }
        void reset() override {}

    private:
        TimeBaseInterface& base_;
        double silentMs_;
    };
    class ClockAtShow : public PlaybackObserver {
    public:
        void frameShown(double frameTime, double clockTime, bool) override {
            std::lock_guard<std::mutex> guard(lock);
            shown.emplace_back(frameTime, clockTime);
        }
        void frameSkipped() override {}
        void frameShownStill(bool) override {}
        std::mutex lock;
        std::vector<std::pair<double, double>> shown;
    };
    struct Case {
        double silentMs;
        // The clock reading when the first picture is shown, and the wall
        // time slept before it.
        double firstAt;
        int64_t sleptBefore;
    };
    for (const Case& c : {Case{35.0, 1.0, 36}, Case{0.0, 1.0, 1}, Case{5000.0, 0.0, 1500}}) {
        SCOPED_TRACE(c.silentMs);
        PlayRig rig;
        for (int i = 0; i < 4; ++i) rig.video.frames.push_back({40.0 * i});
        LateSound late(rig.timeBase, c.silentMs);
        ClockAtShow observer;
        rig.context.setObserver(&observer);
        std::atomic<int64_t> sleptBefore{-1};
        rig.video.onDecode = [&](size_t index) {
            if (index == 1) sleptBefore = rig.slept.load();
        };
        ASSERT_TRUE(rig.open());
        rig.context.setTimeBase(&late);
        ASSERT_TRUE(rig.playToEnd());
        EXPECT_EQ(rig.render.shown(), (std::vector<double>{0, 40, 80, 120}));
        ASSERT_EQ(observer.shown.size(), 4u);
        EXPECT_DOUBLE_EQ(observer.shown[0].second, c.firstAt);
        EXPECT_EQ(sleptBefore.load(), c.sleptBefore);
        if (c.silentMs < 1000.0) {
            for (size_t i = 1; i < observer.shown.size(); ++i) {
                EXPECT_DOUBLE_EQ(observer.shown[i].second, observer.shown[i].first) << "picture " << i;
            }
        }
    }
}

// At the end of the stream the last picture stands for its duration, as
// the file tells it, before the end is reported (a slide show's last
// picture a second, a movie of one picture 40 ms); a frame whose duration
// is unknown ends at once, and a claim beyond reason is cut to a minute.
TEST(VideoRenderContext, TheLastPictureStandsForItsDuration) {
    struct Case {
        const char* movie;
        std::vector<ScriptedVideo::Frame> frames;
        int64_t slept;
    };
    const Case cases[] = {
        {"four pictures a second each", {{0, 0, 1000}, {1000, 0, 1000}, {2000, 0, 1000}, {3000, 0, 1000}}, 4000},
        {"one picture of 40 ms", {{0, 0, 40}}, 40},
        {"the last frame empty", {{0, 0, 40}, {40, 1, 40}}, 80},
        {"no duration told", {{0}, {40}}, 40},
        {"a picture claiming a day", {{0, 0, 86400000.0}}, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        PlayRig rig;
        rig.video.frames = c.frames;
        double endedAt = -1.0;
        rig.listener.react = [&](const Event&) { endedAt = rig.timeBase.getTime(); };
        ASSERT_TRUE(rig.open());
        ASSERT_TRUE(rig.playToEnd());
        EXPECT_EQ(rig.slept.load(), c.slept);
        EXPECT_DOUBLE_EQ(endedAt, static_cast<double>(c.slept));
        EXPECT_EQ(rig.listener.ids(), std::vector<int32_t>{VideoRenderContext::stopEventId});
    }
}

// A movie's sound may go on after its last picture; the end of the
// pictures stops playback, sound and all. So the last picture stands, after
// its duration, until the sound clock says its sound has been heard (the
// end was reported as the picture's time ran out, and the player's stop cut
// the sound off there), and a sound that never says so holds it a minute.
TEST(VideoRenderContext, TheLastPictureStandsUntilTheSoundHasBeenHeard) {
    // A sound clock whose sound has been heard once it reads `endMs`.
    class SoundToAnEnd : public TimeBaseInterface, public SoundPlayedOutInterface {
    public:
        SoundToAnEnd(TimeBaseInterface& base, double endMs) : base_(base), endMs_(endMs) {}
        void start() override {}
        void pause() override {}
        double getTime() override { return base_.getTime(); }
        void reset() override {}
        bool isSoundPlayedOut() override { return base_.getTime() >= endMs_; }

    private:
        TimeBaseInterface& base_;
        double endMs_;
    };
    struct Case {
        const char* sound;
        double endMs;
        int64_t endedAt;
    };
    const Case cases[] = {
        {"sound 600 ms longer than the pictures", 680.0, 680},
        {"sound as long as the pictures", 80.0, 80},
        {"sound shorter than the pictures", 20.0, 80},
        {"sound that never ends", 1e12, 80 + 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        PlayRig rig;
        rig.video.frames = {{0, 0, 40}, {40, 0, 40}};
        SoundToAnEnd sound(rig.timeBase, c.endMs);
        double endedAt = -1.0;
        rig.listener.react = [&](const Event&) { endedAt = rig.timeBase.getTime(); };
        ASSERT_TRUE(rig.open());
        rig.context.setTimeBase(&sound);
        ASSERT_TRUE(rig.playToEnd());
        EXPECT_DOUBLE_EQ(endedAt, static_cast<double>(c.endedAt));
        EXPECT_EQ(rig.render.shown(), (std::vector<double>{0, 40}));
    }
}

// A sound clock on the rig's hand-moved source: paused, it runs on until
// its device has played out the `heldMs` it holds, then stands; started
// again it goes on from there. Its sound has all been heard once it reads
// `endMs`.
class HeldSound : public TimeBaseInterface, public SoundPlayedOutInterface {
public:
    HeldSound(ManualClock& clock, double heldMs, double endMs = 1e12) : clock_(clock), heldMs_(heldMs), endMs_(endMs) {}
    void start() override {
        std::lock_guard<std::mutex> guard(lock_);
        if (running_ && resting_ < 0.0) return;
        base_ = now();
        since_ = ms();
        running_ = true;
        resting_ = -1.0;
    }
    void pause() override {
        std::lock_guard<std::mutex> guard(lock_);
        if (!running_ || resting_ >= 0.0) return;
        resting_ = now() + heldMs_;
    }
    double getTime() override {
        std::lock_guard<std::mutex> guard(lock_);
        return now();
    }
    void reset() override {}
    bool isSoundPlayedOut() override {
        std::lock_guard<std::mutex> guard(lock_);
        return now() >= endMs_;
    }
    double restingTime() override {
        std::lock_guard<std::mutex> guard(lock_);
        return resting_;
    }

private:
    double ms() const { return static_cast<double>(clock_.nowMicroseconds()) / 1000.0; }
    double now() const {
        if (!running_) return base_;
        const double t = base_ + ms() - since_;
        return resting_ >= 0.0 ? std::min(t, resting_) : t;
    }
    std::mutex lock_;
    ManualClock& clock_;
    double heldMs_;
    double endMs_;
    bool running_ = false;
    double base_ = 0.0;
    double since_ = 0.0;
    double resting_ = -1.0;
};

// The user's pause, asked from a thread of its own as the player asks it,
// once the play thread's waits have moved the rig's clock `afterMs` on from
// where it stands now; the play thread goes on only once the stop has been
// asked. `answered` waits until the pause has returned.
class PauseAt {
public:
    PauseAt(PlayRig& rig, double afterMs) : rig_(rig), at_(rig.clock.nowMicroseconds() + static_cast<int64_t>(afterMs * 1000)) {
        rig_.context.setSleeper([this](int ms) { step(ms); });
    }
    ~PauseAt() {
        if (pauser_.joinable()) pauser_.join();
    }
    bool answered() {
        if (!eventually([this] { return asked_.load(); })) return false;
        pauser_.join();
        return true;
    }

private:
    void step(int ms) {
        rig_.clock.advanceMs(ms);
        if (asked_.load() || rig_.clock.nowMicroseconds() < at_) return;
        // As the player's pause does, once the start has returned.
        ASSERT_TRUE(eventually([this] { return rig_.context.isPlayThreadRunning(); }));
        pauser_ = std::thread([this] { rig_.context.stopPlayThreadWithTheSound(); });
        asked_ = true;  // the thread made: the test may join it
        ASSERT_TRUE(eventually([this] { return rig_.context.isStoppingWithTheSound(); }));
    }
    PlayRig& rig_;
    int64_t at_;
    std::thread pauser_;
    std::atomic<bool> asked_{false};
};

// The user's pause stops the picture where the sound stops: the sound the
// device holds (100 ms here) plays out after the command, and the pictures
// due before it ends still come at their times; the one after waits for
// the resume, which goes on with it at its time, nothing passed over and
// nothing stale. No picture due after the sound's resting moment is shown
// during the pause, also where the next one is due later than one picture
// time after the last (pictures left out of an MP4: the one after the gap
// was shown while the sound stood 30 ms before it), and where the thread
// was waiting for it when the pause came. (The picture froze at the
// command, and the resume showed the next one late and dropped those the
// sound had run on to.) A clock that comes to rest at once and tells no
// resting moment (no sound) stops at once, the picture it waited for shown
// as the still.
TEST(VideoRenderContext, TheUsersPauseStopsThePictureWhereTheSoundStops) {
    std::vector<double> steady;
    for (int i = 0; i < 12; ++i) steady.push_back(40.0 * i);
    // Picture 200 left out: 160 is followed by 240.
    std::vector<double> gap = steady;
    gap.erase(gap.begin() + 5);
    struct Case {
        const char* clock;
        std::vector<double> times;  // each told to last one picture time
        double heldMs;
        bool soundClock;
        std::vector<double> shownAtPause;
    };
    const Case cases[] = {
        {"100 ms of sound held", steady, 100.0, true, {0, 40, 80, 120, 160, 200}},
        {"no sound held", steady, 0.0, true, {0, 40, 80}},
        {"a gap in the pictures' times", gap, 100.0, true, {0, 40, 80, 120, 160}},
        {"the system clock", steady, 0.0, false, {0, 40, 80, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        PlayRig rig;
        for (double time : c.times) rig.video.frames.push_back({time, 0, 40.0});
        HeldSound sound(rig.clock, c.heldMs);
        ClockAtShowObserver observer;
        rig.context.setObserver(&observer);
        // The pause comes 110 ms into play, while picture 120 waits for its
        // time.
        PauseAt pause(rig, 110.0);
        ASSERT_TRUE(rig.open());
        if (c.soundClock) rig.context.setTimeBase(&sound);
        if (!c.soundClock) rig.timeBase.start();
        ASSERT_TRUE(rig.context.startPlayThread());
        ASSERT_TRUE(pause.answered());
        EXPECT_FALSE(rig.context.isPlayThreadRunning());
        EXPECT_EQ(rig.render.shown(), c.shownAtPause);
        // Each at its time, the last one included.
        for (const auto& shown : observer.taken()) EXPECT_NEAR(shown.second, shown.first, 1.0) << shown.first;
        if (!c.soundClock) continue;
        // The resume: the next picture (decoded during the pause, kept for
        // it) at its time, and on.
        EXPECT_EQ(rig.video.decoded().size(), c.shownAtPause.size() + 1);
        rig.context.setSleeper([&](int ms) { rig.clock.advanceMs(ms); });
        ASSERT_TRUE(rig.context.startPlayThread());
        ASSERT_TRUE(eventually([&] { return !rig.listener.ids().empty(); }));
        rig.context.stopPlayThread();
        EXPECT_EQ(rig.render.shown(), c.times);
        EXPECT_EQ(rig.video.decoded().size(), c.times.size());
        EXPECT_TRUE(rig.video.skipped().empty());
        for (const auto& shown : observer.taken()) EXPECT_NEAR(shown.second, shown.first, 1.0) << shown.first;
    }
}

// The pause is answered once the sound has come to rest: the picture due
// after that moment, decoded, is kept for the resume at once, not waited
// for. Waited for, the thread slept toward it on a clock that had stopped
// short of it, and the pause was answered up to a picture time late, and a
// second late across a gap of a second in the pictures. The rig's clock
// moves only as the play thread waits, so where it stands when the pause
// has been answered is how long the thread took.
TEST(VideoRenderContext, ThePauseIsAnsweredWithoutWaitingForThePictureAfterTheSound) {
    struct Case {
        const char* movie;
        std::vector<double> times;
        std::vector<double> shownAtPause;
    };
    const Case cases[] = {
        {"25 pictures a second", {0, 40, 80, 120, 160, 200, 240, 280}, {0, 40, 80, 120, 160, 200}},
        {"a second without pictures", {0, 40, 80, 120, 160, 1160, 1200}, {0, 40, 80, 120, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        PlayRig rig;
        for (double time : c.times) rig.video.frames.push_back({time, 0, 40.0});
        // The pause comes 110 ms into play, while picture 120 waits for its
        // time; the device holds 100 ms, so the sound comes to rest at 220.
        HeldSound sound(rig.clock, 100.0);
        PauseAt pause(rig, 110.0);
        ASSERT_TRUE(rig.open());
        rig.context.setTimeBase(&sound);
        ASSERT_TRUE(rig.context.startPlayThread());
        ASSERT_TRUE(pause.answered());
        EXPECT_EQ(rig.render.shown(), c.shownAtPause);
        EXPECT_DOUBLE_EQ(sound.restingTime(), 220.0);
        EXPECT_LE(static_cast<double>(rig.clock.nowMicroseconds()) / 1000.0, sound.restingTime())
            << "the play thread waited on past the sound's resting moment before the pause was answered";
    }
}

// A pause after the last picture, while the movie's sound plays on or the
// last picture stands for its own time, is answered as any pause: the play
// thread stops there without reporting the end, and the resume plays the
// rest (the sound to its end, the rest of the picture's time) before the
// end is reported. The thread went on waiting for the sound while the
// pause waited out its bound of a second, and the resume reported the end
// at once, the rest of the sound never heard.
TEST(VideoRenderContext, APauseAfterTheLastPictureLeavesTheRestForTheResume) {
    struct Case {
        const char* movie;
        std::vector<ScriptedVideo::Frame> frames;
        double soundEndMs;  // below 0: no sound, the system clock
        double pauseAtMs;
        double endedAtMs;
    };
    const Case cases[] = {
        {"sound 640 ms after the last picture", {{0, 0, 40}, {40, 0, 40}}, 680.0, 300.0, 680.0},
        {"a last picture of a second, no sound", {{0, 0, 40}, {40, 0, 1000}}, -1.0, 500.0, 1040.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        PlayRig rig;
        rig.video.frames = c.frames;
        HeldSound sound(rig.clock, 100.0, c.soundEndMs);
        TimeBaseInterface& clock = c.soundEndMs >= 0.0 ? static_cast<TimeBaseInterface&>(sound) : rig.timeBase;
        double endedAt = -1.0;
        rig.listener.react = [&](const Event&) { endedAt = clock.getTime(); };
        PauseAt pause(rig, c.pauseAtMs);
        ASSERT_TRUE(rig.open());
        rig.context.setTimeBase(&clock);
        if (c.soundEndMs < 0.0) rig.timeBase.start();
        ASSERT_TRUE(rig.context.startPlayThread());
        ASSERT_TRUE(pause.answered());
        EXPECT_FALSE(rig.context.isPlayThreadRunning());
        EXPECT_TRUE(rig.listener.ids().empty()) << "the end was reported at the pause, its clock at " << endedAt;
        const double pausedAt = clock.getTime();
        EXPECT_LT(pausedAt, c.endedAtMs);

        rig.context.setSleeper([&](int ms) { rig.clock.advanceMs(ms); });
        ASSERT_TRUE(rig.context.startPlayThread());
        ASSERT_TRUE(eventually([&] { return !rig.listener.ids().empty(); }));
        rig.context.stopPlayThread();
        EXPECT_EQ(rig.listener.ids(), std::vector<int32_t>{VideoRenderContext::stopEventId});
        EXPECT_NEAR(endedAt, c.endedAtMs, 10.0);
        EXPECT_EQ(rig.render.shown(), (std::vector<double>{0, 40}));
    }
}

// A pause that comes while the run's first picture waits for its window
// stops there: the clock of the run is never started.
TEST(VideoRenderContext, TheUsersPauseBeforeTheClockStartsLeavesItStopped) {
    PlayRig rig;
    rig.video.frames = {{0.0}, {40.0}};
    HeldSound sound(rig.clock, 100.0);
    rig.render.windowAboutToShow = [] { return true; };
    rig.context.setSleeper(nullptr);
    ASSERT_TRUE(rig.open());
    rig.context.setTimeBase(&sound);
    ASSERT_TRUE(rig.context.startPlayThread());
    ASSERT_TRUE(eventually([&] { return rig.video.decoded().size() == 1; }));
    EXPECT_TRUE(rig.context.stopPlayThreadWithTheSound());
    EXPECT_LT(sound.restingTime(), 0.0);  // never started, so never paused
    EXPECT_EQ(rig.render.shown(), std::vector<double>{0.0});
}

TEST(VideoRenderContext, ThePlayThreadNeedsRendererDecoderAndClock) {
    PlayRig rig;
    rig.video.frames = {{40.0}};
    ASSERT_TRUE(rig.context.open(&rig.format));
    rig.context.setDecoder(&rig.video);
    ASSERT_TRUE(rig.context.startPlayThread());  // no clock: it ends at once
    rig.context.stopPlayThread();
    EXPECT_TRUE(rig.video.decoded().empty());
    EXPECT_TRUE(rig.listener.ids().empty());
}

}  // namespace
