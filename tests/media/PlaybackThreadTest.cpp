// The position thread on a clock of the test's: each change of the whole
// second reaches the view soon after it happens, also when the play thread
// stalls and then catches up with the playback clock, without a wake-up
// every 50 ms in normal play.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ManualClock.h"
#include "framework/Event.h"
#include "framework/EventSupport.h"
#include "framework/Listener.h"
#include "players/media/MediaModelContextInterface.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/PlaybackThread.h"
#include "players/media/TimeBaseInterface.h"

namespace {

using media_test::ManualClock;
using Position = std::function<double(double wallSeconds)>;

constexpr int64_t clockStart = 1000000;

double since(ManualClock& clock) { return static_cast<double>(clock.nowMicroseconds() - clockStart) / 1e6; }

// 25 pictures a second: the position moves in steps of 40 ms.
double pictures(double seconds) { return std::floor(seconds * 25.0) / 25.0; }

// A movie whose position is a function of the test's clock.
class TimedModel : public MediaModelInterface {
public:
    TimedModel(ManualClock& clock, Position position) : clock_(clock), position_(std::move(position)) {}
    bool open(const std::string&, int32_t, MediaModelInterface*, int32_t) override { return true; }
    bool close() override { return true; }
    void seekToFrame(int32_t) override {}
    void seek(double) override {}
    int32_t currentFrame(int32_t) override { return 0; }
    double timeSeconds(int32_t) override { return position_(since(clock_)); }
    double duration(int32_t) override { return 0.0; }

private:
    ManualClock& clock_;
    Position position_;
};

// A playback clock whose time is a function of the test's clock.
class ScriptedTimeBase : public TimeBaseInterface {
public:
    ScriptedTimeBase(ManualClock& clock, Position time) : clock_(clock), time_(std::move(time)) {}
    void start() override {}
    void pause() override {}
    double getTime() override { return time_(since(clock_)) * 1000.0; }
    void reset() override {}

private:
    ManualClock& clock_;
    Position time_;
};

class OneModel : public MediaModelContextInterface {
public:
    explicit OneModel(MediaModelInterface& model) : model_(model) {}
    bool open(const MediaOpenRequest&, ObjectPool*) override { return true; }
    bool close() override { return true; }
    bool play() override { return false; }
    bool trickPlay(int32_t) override { return false; }
    int32_t getMode() override { return 1; }
    MediaModelInterface* getCurrentModel() override { return &model_; }
    bool seek(double) override { return false; }

private:
    MediaModelInterface& model_;
};

struct Report {
    int64_t second;
    double at;  // seconds of the test's clock
};

class Reports : public Listener {
public:
    explicit Reports(ManualClock& clock) : clock_(clock) {}
    void propertyChange(Event event) override {
        if (event.getId() == PlaybackThread::currentTimeEventId) {
            reports.push_back({std::stoll(event.getPayload()), since(clock_)});
        }
    }
    std::vector<Report> reports;  // read once the thread has stopped

private:
    ManualClock& clock_;
};

struct Played {
    std::vector<Report> reports;
    std::vector<int> waits;
};

// Plays until the test's clock has run that long; every wait of the thread
// moves the clock on by as much. The playback clock runs as `playback` says,
// or (without one) as the test's clock.
Played play(const Position& position, double seconds, const Position& playback = nullptr) {
    ManualClock clock(clockStart);
    TimedModel model(clock, position);
    ScriptedTimeBase timeBase(clock, playback);
    OneModel models(model);
    EventSupport view;
    Reports reports(clock);
    view.addListener(&reports);
    PlaybackThread thread;
    thread.addObjectPointer("viewEventSupport", &view);
    thread.setup(&models, nullptr, playback ? &timeBase : nullptr);
    thread.setClockSource(clock);

    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    Played run;
    thread.setSleeper([&](int milliseconds) {
        std::unique_lock<std::mutex> guard(lock);
        if (done) {
            // Keep the thread from spinning until the test stops it.
            ended.wait_for(guard, std::chrono::milliseconds(1));
            return;
        }
        run.waits.push_back(milliseconds);
        clock.advanceMs(milliseconds);
        if (since(clock) >= seconds) {
            done = true;
            ended.notify_all();
        }
    });
    thread.start();
    {
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_TRUE(ended.wait_for(guard, std::chrono::seconds(60), [&] { return done; }));
    }
    thread.pause();
    run.reports = reports.reports;
    return run;
}

// When the position first reaches that second (1 ms steps), or -1.
double reached(const Position& position, int64_t second, double seconds) {
    // The last wait may reach past the end of the run.
    for (int ms = 0; ms <= static_cast<int>((seconds + 2.0) * 1000.0); ++ms) {
        if (position(ms / 1000.0) >= static_cast<double>(second)) return ms / 1000.0;
    }
    return -1.0;
}

TEST(PlaybackThreadTest, EverySecondReachesTheViewSoonAfterItChanges) {
    struct Case {
        const char* name;
        Position position;
        // The playback clock; the test's clock when none.
        Position playback;
        // Seconds in which the position lags its clock: it may catch up at
        // any moment, so it is read every 50 ms.
        double lagging;
    };
    // The play thread stands from `from` to `to` while the clock runs on,
    // then drops pictures and is in step again at once.
    const auto stalled = [](double from, double to) {
        return [from, to](double t) { return t >= from && t < to ? pictures(from) : pictures(t); };
    };
    const std::vector<Case> cases = {
        {"normal play", pictures, nullptr, 0.0},
        {"clock and pictures stalled from 3.5 s to 5.5 s",
         [](double t) { return pictures(t < 3.5 ? t : t < 5.5 ? 3.5 : t - 2.0); },
         [](double t) { return t < 3.5 ? t : t < 5.5 ? 3.5 : t - 2.0; }, 0.0},
        {"from 7.99 s", [](double t) { return 7.99 + pictures(t); }, nullptr, 0.0},
        {"a clock slower than the monotonic one", [](double t) { return pictures(t * 0.7); },
         [](double t) { return t * 0.7; }, 0.0},
        {"play thread stalled from 3.5 s to 4.3 s", stalled(3.5, 4.3), nullptr, 0.8},
        {"play thread stalled from 5.8 s to 6.3 s", stalled(5.8, 6.3), nullptr, 0.5},
        {"play thread stalled from 2.1 s to 3.95 s", stalled(2.1, 3.95), nullptr, 1.9},
        {"play thread catching up at twice the pace",
         [](double t) {
             if (t < 3.3) return pictures(t);
             return t < 4.0 ? pictures(3.3) : std::min(pictures(t), pictures(3.3 + 2.0 * (t - 4.0)));
         },
         nullptr, 1.4},
    };
    constexpr double seconds = 12.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played run = play(c.position, seconds, c.playback);
        ASSERT_FALSE(run.reports.empty());
        // The first report comes after the first wait of 50 ms.
        EXPECT_EQ(run.waits.front(), PlaybackThread::pollMilliseconds);
        EXPECT_EQ(run.reports.front().second, static_cast<int64_t>(c.position(0.05)));
        for (size_t i = 1; i < run.reports.size(); ++i) {
            const Report& report = run.reports[i];
            EXPECT_EQ(report.second, run.reports[i - 1].second + 1);
            const double change = reached(c.position, report.second, seconds);
            EXPECT_LE(report.at - change, 0.050 + 0.011) << "second " << report.second;
        }
        EXPECT_GE(run.reports.back().second, static_cast<int64_t>(c.position(seconds - 0.1)));
        // A few wake-ups a second of play, not twenty, but while the
        // position lags.
        EXPECT_LE(run.waits.size(), static_cast<size_t>(3 * seconds + 20 * c.lagging)) << run.waits.size();
    }
}

TEST(PlaybackThreadTest, APositionInTrickPlayIsReadEvery50Milliseconds) {
    const std::vector<std::pair<const char*, Position>> cases = {
        {"fast forward", [](double t) { return 10.0 * pictures(t); }},
        {"rewind", [](double t) { return std::max(0.0, 100.0 - 10.0 * pictures(t)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Played run = play(c.second, 5.0);
        for (int wait : run.waits) EXPECT_EQ(wait, PlaybackThread::pollMilliseconds);
        EXPECT_GE(run.reports.size(), 40u);
    }
}

}  // namespace
