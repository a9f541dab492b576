// How much sound the writer keeps in its device: the base fill, more as
// soon as the machine shows it is busy (before the sound breaks), and
// slowly less again once it is quiet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "players/media/SoundFill.h"

namespace {

// 1000 bytes a second (a byte a millisecond), frames of 2 bytes: the base
// 60 ms, 200 ms while busy, 250 ms under the heaviest load, 300 ms at most.
SoundFill configured(int64_t now) {
    SoundFill fill;
    fill.configure({60, 200, 250, 300}, 1000, 2, now);
    return fill;
}

}  // namespace

TEST(SoundFill, GrowsWithTheWritersLatenessAtOnceAndShrinksSlowly) {
    int64_t now = 0;
    SoundFill fill = configured(now);
    EXPECT_EQ(fill.target(), 60);
    EXPECT_FALSE(fill.noteLateness(0, now += 1000));

    struct Step {
        int64_t lateMs;
        int64_t advanceMs;
        int64_t target;
    };
    const Step steps[] = {
        {2, 10, 60},       // a hiccup: the base holds
        {29, 10, 60},      // late once: twice that is below the base
        {20, 10, 200},     // late twice: the machine is busy
        {1, 10, 200},
        {120, 10, 240},    // twice the lateness
        {200, 10, 300},    // never beyond the most
        {0, 9000, 300},    // the same window
        {0, 2000, 300},    // the window before still counts
        {0, 9000, 300},
        {0, 9000, 300},
        {0, 80000, 300},   // and the windows of the last two minutes
        {0, 27000, 300},
        {0, 5000, 300},
        {0, 5000, 250},    // quiet: 10 ms less for each second since it was needed
        {0, 5000, 200},
        {0, 20000, 60},    // never below the base
    };
    for (const Step& step : steps) {
        fill.noteLateness(step.lateMs * 1000, now += step.advanceMs * 1000);
        EXPECT_EQ(fill.target(), step.target) << step.lateMs << " ms late after " << step.advanceMs << " ms";
    }
}

TEST(SoundFill, AMachineUnderPressureGetsTheBusyFillBeforeTheWriterIsLate) {
    int64_t now = 0;
    SoundFill fill = configured(now);
    EXPECT_FALSE(fill.notePressure(12.0, now += 1000)) << "a machine doing a little";
    EXPECT_FALSE(fill.notePressure(-1.0, now += 1000)) << "a system that does not tell";
    EXPECT_EQ(fill.target(), 60);
    // A build with a job per processor: 35-55 %.
    EXPECT_TRUE(fill.notePressure(40.0, now += 1000));
    EXPECT_EQ(fill.target(), 200);
    fill.noteLateness(3000, now += 1000);
    EXPECT_EQ(fill.target(), 200) << "a short lateness does not shrink it";
    // Quiet again: it stays a window, then shrinks by 10 ms a second.
    fill.notePressure(0.0, now += SoundFill::windowMicroseconds - 2000000);
    EXPECT_EQ(fill.target(), 200);
    fill.notePressure(0.0, now += 3000000);
    EXPECT_EQ(fill.target(), 170);
}

// Under the heaviest load (encodes on twice the processors) every
// processor stalls the writer and the sound server for a quarter of a
// second and more now and then: the heavy fill comes with the first look
// that sees that load, before the first such stall. Presumed from the
// ten-second average, it goes at once where the first look sees a load
// that is busy only.
TEST(SoundFill, TheHeaviestLoadGetsTheHeavyFillFromItsFirstLook) {
    int64_t now = 0;
    SoundFill fill = configured(now);
    EXPECT_TRUE(fill.notePressure(85.0, now += 1000));
    EXPECT_EQ(fill.target(), 250);
    fill.notePressure(50.0, now += 1000000);
    EXPECT_EQ(fill.target(), 250) << "held a window";
    fill.notePressure(50.0, now += SoundFill::windowMicroseconds - 2000000);
    EXPECT_EQ(fill.target(), 250);
    fill.notePressure(50.0, now += 3000000);
    EXPECT_EQ(fill.target(), 220) << "then 10 ms a second less, to the busy fill";

    const struct {
        const char* what;
        double look;
        int64_t target;
    } cases[] = {
        {"the heaviest load seen", 90.0, 250},
        {"a busy load seen", 50.0, 200},
        {"a quiet look", 5.0, 250},
    };
    for (const auto& c : cases) {
        SoundFill presumed = configured(0);
        presumed.startRun(90.0, -1.0, 1000);
        ASSERT_EQ(presumed.target(), 250) << c.what;
        presumed.notePressure(c.look, 101000);
        EXPECT_EQ(presumed.target(), c.target) << c.what;
    }
}

// A long play on a machine that stalls every processor for about 100 ms
// every half minute to a minute and more (seen under builds, between
// bursts of load in which the processor's pressure looks low): each stall
// must find the fill at twice it, or the sound breaks. Two minutes without
// one, and the fill goes back to the base, slowly.
TEST(SoundFill, TheWritersLatenessKeepsTheFillUpForTwoMinutes) {
    int64_t now = 0;
    SoundFill fill = configured(now);
    const int64_t stallsAtSeconds[] = {5, 40, 115, 150};
    int64_t second = 0;
    for (const int64_t stall : stallsAtSeconds) {
        for (; second < stall; ++second) {
            fill.notePressure(10.0, now += 1000000);
            fill.noteLateness(1000, now);
            if (second > stallsAtSeconds[0]) {
                EXPECT_GE(fill.target(), 200) << "before the stall at " << stall << " s";
            }
        }
        fill.noteLateness(100000, now += 1000);
        EXPECT_EQ(fill.target(), 200) << "twice the stall";
    }
    // Quiet after the last stall: held for two minutes, then down by 10 ms
    // a second, to the base.
    for (int quiet = 0; quiet < 120; ++quiet) fill.notePressure(10.0, now += 1000000);
    EXPECT_EQ(fill.target(), 200);
    for (int quiet = 0; quiet < 30; ++quiet) fill.notePressure(10.0, now += 1000000);
    EXPECT_EQ(fill.target(), 60);
}

namespace {

// A pressure file as Linux writes it, in a file of the test's own.
class PressureFile {
public:
    explicit PressureFile(const std::string& text) {
        char name[] = "/tmp/sound-fill-pressure-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            const ssize_t written = write(fd, text.data(), text.size());
            (void)written;
            close(fd);
        }
    }
    ~PressureFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace

TEST(SoundFill, ARunStartsBusyWhereTheProcessorsAveragePressureIsHigh) {
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file
        int64_t target;
    };
    const Case cases[] = {
        {"a machine under the heaviest load for a while",
         "some avg10=82.00 avg60=84.47 avg300=77.34 total=6016037736\n"
         "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
         250},
        {"a machine busy for a while", "some avg10=52.00 avg60=40.00 avg300=20.00 total=6016037736\n", 200},
        {"at the bound", "some avg10=25.00 avg60=10.00 avg300=2.00 total=100\n", 200},
        {"a machine doing a little", "some avg10=12.40 avg60=30.00 avg300=77.00 total=6016037736\n", 60},
        {"an idle machine", "some avg10=0.00 avg60=0.00 avg300=0.00 total=15\n", 60},
        {"no such file", nullptr, 60},
        {"not a pressure file", "cpu 1 2 3 4\n", 60},
        {"an average beyond a share", "some avg10=900.00 avg60=0.00 avg300=0.00 total=15\n", 60},
    };
    for (const Case& c : cases) {
        PressureFile file(c.text != nullptr ? c.text : "");
        const SoundFill::ProcessorPressure pressure =
            SoundFill::readProcessorPressure(c.text != nullptr ? file.path() : "/nonexistent/pressure/cpu");
        SoundFill fill = configured(0);
        fill.startRun(pressure.average10, -1.0, 1000);
        EXPECT_EQ(fill.target(), c.target) << c.what << ": the first write's fill";
    }
    PressureFile file("some avg10=1.50 avg60=0.00 avg300=0.00 total=6016037736\n");
    EXPECT_EQ(SoundFill::readProcessorPressure(file.path()).stallMicroseconds, 6016037736);
}

// A build with a job per processor takes every processor while the
// processor's pressure stays near 0 (no task waits long for one), and still
// stalls the writer for up to a tenth of a second: a run starts busy there,
// and a look that finds every processor taken counts as busy.
TEST(SoundFill, EveryProcessorTakenCountsAsBusy) {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    ASSERT_GT(processors, 0);
    const std::string before = "9.12 8.40 6.02 ";
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        bool taken;
    };
    const Case cases[] = {
        {"a task for each processor besides the reader", before + std::to_string(processors + 1) + "/812 40211\n", true},
        {"more tasks than processors", before + std::to_string(processors + 5) + "/812 40211\n", true},
        {"one processor free", before + std::to_string(processors) + "/812 40211\n", false},
        {"only the reader", before + "1/812 40211\n", false},
        {"no count", "9.12 8.40 6.02\n", false},
        {"no such file", "", false},
    };
    for (const Case& c : cases) {
        PressureFile file(c.text);
        EXPECT_EQ(SoundFill::everyProcessorTaken(c.text.empty() ? "/nonexistent/loadavg" : file.path()), c.taken)
            << c.what;
    }
    // A build's pressure: near 0, or not known at all; busy either way.
    for (const double stalls : {1.0, -1.0}) {
        SoundFill fill = configured(0);
        fill.startRun(2.0, SoundFill::pressureOrOccupancy(stalls, true), 1000);
        EXPECT_EQ(fill.target(), 200) << "a run's first write, the pressure " << stalls;
        SoundFill looking = configured(0);
        looking.startRun(2.0, 1.0, 1000);
        EXPECT_EQ(looking.target(), 60);
        looking.notePressure(SoundFill::pressureOrOccupancy(stalls, true), 300000);
        EXPECT_EQ(looking.target(), 200) << "a look, the pressure " << stalls;
    }
    // Where the processors are not all taken, the pressure alone decides.
    EXPECT_EQ(SoundFill::pressureOrOccupancy(12.0, false), 12.0);
    EXPECT_EQ(SoundFill::pressureOrOccupancy(-1.0, false), -1.0);
    EXPECT_EQ(SoundFill::pressureOrOccupancy(90.0, true), 90.0);
}

TEST(SoundFill, ThePressureSinceTheLastLookDecidesARunsStartWhereItIsKnown) {
    struct Case {
        const char* what;
        double average;
        double recent;
        int64_t target;
    };
    const Case cases[] = {
        {"the heaviest load, just begun", 5.0, 95.0, 250},
        {"a build, just begun", 5.0, 50.0, 200},
        {"a load that has just ended", 80.0, 10.0, 60},
        {"the heaviest load for a while", 85.0, 90.0, 250},
        {"the heaviest load easing", 85.0, 50.0, 200},
        {"idle for a while", 2.0, 3.0, 60},
    };
    for (const Case& c : cases) {
        SoundFill fill = configured(0);
        fill.startRun(c.average, c.recent, 1000);
        EXPECT_EQ(fill.target(), c.target) << c.what;
    }
    // What earlier runs found counts only where nothing newer is known.
    int64_t now = 0;
    SoundFill fill = configured(now);
    fill.notePressure(90.0, now += 1000000);
    for (int second = 0; second < 30; ++second) fill.notePressure(0.0, now += 1000000);
    fill.startRun(5.0, 4.0, now += 1000);
    EXPECT_EQ(fill.target(), 60) << "idle over the pause";
}

TEST(SoundFill, ARunRemembersTheLoadEarlierRunsOfTheProcessFound) {
    int64_t now = 0;
    SoundFill fill = configured(now);
    fill.startRun(5.0, -1.0, now += 1000);
    EXPECT_EQ(fill.target(), 60) << "nothing known yet, the machine idle";
    fill.notePressure(50.0, now += 1000000);
    EXPECT_EQ(fill.target(), 200);
    // Quiet for 30 s: back at the base, then paused and resumed, or a new
    // movie opened (its own format), while the averages still look idle.
    for (int second = 0; second < 30; ++second) fill.notePressure(0.0, now += 1000000);
    EXPECT_EQ(fill.target(), 60);
    fill.configure({120, 400, 500, 600}, 2000, 4, now += 1000);
    EXPECT_EQ(fill.target(), 120) << "a new movie's base";
    EXPECT_TRUE(fill.startRun(5.0, -1.0, now += 1000));
    EXPECT_EQ(fill.target(), 400) << "busy less than a minute ago: busy from the first write";
    // Long after the machine was last busy, a run starts at the base; the
    // runs that started busy on that memory do not stretch it.
    now += SoundFill::memoryMicroseconds;
    fill.startRun(5.0, -1.0, now);
    for (int second = 0; second < 40; ++second) fill.notePressure(0.0, now += 1000000);
    fill.startRun(5.0, -1.0, now += 1000);
    EXPECT_EQ(fill.target(), 120);
    fill.forget(now);
    fill.startRun(5.0, -1.0, now += 1000);
    EXPECT_EQ(fill.target(), 120);
}

// A busy start that the average or the memory presumed is taken back by a
// quiet stretch of looks, not by the first quiet one: a build has lulls of
// a quarter of a second between its jobs, and a run whose first look fell
// into one went back to the base and broke 1.4 s later, before the next
// busy look (the sound server's sink with rewinds, a build with a job per
// processor).
TEST(SoundFill, AQuietStretchTakesBackABusyStartThatTheAverageOrTheMemoryPresumed) {
    struct Case {
        const char* what;
        std::vector<double> looks;  // a tenth of a second apart
        int64_t target;
    };
    const std::vector<double> quietTwoSeconds(21, 5.0);
    std::vector<double> lullThenBusy(5, 5.0);
    lullThenBusy.push_back(60.0);
    lullThenBusy.insert(lullThenBusy.end(), 20, 5.0);
    const Case cases[] = {
        {"a load that has ended: back to the base after two quiet seconds", quietTwoSeconds, 60},
        {"one quiet look", {5.0}, 200},
        {"a lull, then the load again: busy", lullThenBusy, 200},
        {"the load goes on", {60.0}, 200},
        {"a system that does not tell: the presumption stands", {-1.0, -1.0}, 200},
    };
    for (const Case& c : cases) {
        SoundFill fill = configured(0);
        fill.startRun(60.0, -1.0, 1000);
        ASSERT_EQ(fill.target(), 200) << c.what;
        int64_t now = 1000;
        for (const double look : c.looks) fill.notePressure(look, now += 100000);
        EXPECT_EQ(fill.target(), c.target) << c.what;
    }
}

// A stall the writer meets in a run that started busy on a presumption
// is evidence of its own: the quiet looks after it take back the
// presumption, not the busy fill the stall asked for, as in a run that
// started at the base.
TEST(SoundFill, AStallInAPresumedBusyStartKeepsTheBusyFill) {
    const struct {
        const char* what;
        double average;  // the start's ten-second average
    } cases[] = {
        {"a start presumed busy", 60.0},
        {"a start at the base", 5.0},
    };
    for (const auto& c : cases) {
        int64_t now = 1000;
        SoundFill fill = configured(0);
        fill.startRun(c.average, -1.0, now);
        fill.notePressure(5.0, now += 100000);
        fill.noteLateness(60000, now += 100000);
        EXPECT_EQ(fill.target(), 200) << c.what << ": the stall";
        for (int look = 0; look < 22; ++look) fill.notePressure(5.0, now += 100000);
        EXPECT_EQ(fill.target(), 200) << c.what << ": 2.2 s of quiet looks after the stall";
    }
}

// One return late beyond any scheduling hiccup tells of a machine that will
// stall the writer again: under a build with a job per processor it came
// back 75-115 ms late now and then while the processor's pressure stayed
// below what counts as busy. Shorter ones count only twice in a window.
// Each case on a fill of its own, so no rule stands in for another.
TEST(SoundFill, OneLongLatenessOrTwoShortOnesMakeTheMachineBusy) {
    const int64_t stall = SoundFill::stallLateMicroseconds;
    const int64_t late = SoundFill::busyLateMicroseconds;
    const struct {
        const char* what;
        std::vector<int64_t> lates;  // a second apart
        int64_t target;
    } cases[] = {
        {"one stall beyond the bound: busy", {stall + 1000}, 200},
        {"one at the bound: twice the lateness, not busy", {stall}, 80},
        {"one short lateness: the base", {late + 1000}, 60},
        {"two short ones: busy", {late + 1000, late + 1000}, 200},
        {"two at their bound: the base", {late, late}, 60},
    };
    for (const auto& c : cases) {
        int64_t now = 0;
        SoundFill fill = configured(now);
        for (const int64_t lateness : c.lates) fill.noteLateness(lateness, now += 1000000);
        EXPECT_EQ(fill.target(), c.target) << c.what;
        // Busy stands for a window at least, the lateness remembered beside.
        fill.noteLateness(0, now += SoundFill::windowMicroseconds - 10000);
        EXPECT_EQ(fill.target(), c.target) << c.what << ", a window later";
    }
}

// The log tells of the fill: every growth (it tells of load), and the slow
// shrink after it only each 50 ms down and back at the base. A shrink told
// at every change wrote a line at nearly every write, about 1 MB of the
// log in a 12-minute play on a busy machine.
TEST(SoundFill, TheLogTellsEachGrowthAndTheShrinkInSteps) {
    const struct {
        int64_t told;
        int64_t now;
        bool tells;
    } cases[] = {
        {-1, 50, true},    // nothing told yet
        {50, 250, true},   // growth
        {250, 251, true},  // growth, however small
        {250, 250, false},
        {250, 249, false},  // a shrink of a millisecond
        {250, 201, false},
        {250, 200, true},  // 50 ms down
        {80, 60, true},    // back at the base
        {60, 60, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundFill::worthTelling(c.told, c.now, 60), c.tells) << c.told << " -> " << c.now;
    }

    // A whole shrink from the most to the base, as the writer sees it.
    int64_t now = 0;
    SoundFill fill = configured(now);
    fill.noteLateness(200 * 1000, now += 1000);
    fill.noteLateness(200 * 1000, now += 1000);
    ASSERT_EQ(fill.target(), 300);
    int64_t told = fill.target();
    int changes = 0;
    int lines = 0;
    for (int step = 0; step < 4000 && fill.target() > fill.base(); ++step) {
        if (!fill.noteLateness(0, now += 100 * 1000)) continue;
        ++changes;
        if (SoundFill::worthTelling(told, fill.target(), fill.base())) {
            told = fill.target();
            ++lines;
        }
    }
    EXPECT_EQ(fill.target(), fill.base());
    EXPECT_GT(changes, 20);
    EXPECT_LE(lines, 6) << changes << " changes";
    EXPECT_EQ(told, fill.base());
}
