#ifndef ZEMB_PLAYERS_MEDIA_SOUNDFILL_H
#define ZEMB_PLAYERS_MEDIA_SOUNDFILL_H

#include <array>
#include <cstddef>
#include <cstdint>

// How much sound the writer keeps in its device. Little, so that what is
// written is heard soon (a volume change, the end of the sound at a pause),
// and more on a busy machine, where the writer (and a sound server's
// threads, which a busy machine delays alike) may come back late: a device
// that runs dry stutters, and through a sound server a stream that runs dry
// loses sound when it starts again.
//
// The fill grows before the sound breaks, not after: on a busy machine the
// writer comes back a little late often long before it comes back very late
// once, and the processor's pressure tells of the machine's load from the
// start. So the fill is at least `busyBytes` while the machine is busy (the
// processor's pressure at `busyPressure` or more, or the writer more than
// `busyLateMicroseconds` late twice within a window or more than
// `stallLateMicroseconds` late once) and for a window after, and at least
// twice the most the writer was late within about the last two minutes;
// never below the base nor above the most. Under the heaviest load (the
// processor's pressure at `heavyPressure` or more) it keeps its heavy fill
// from the first look: there every processor stalls the writer, the sound
// server's threads and the OSS library's for a quarter of a second and
// more now and then, well beyond the busy fill, and the first such stall
// broke the sound before the lateness could tell of it. It grows at once and shrinks
// slowly, by a hundredth of a second of sound a second, so that a lull
// between two bursts of load does not leave the device short when the next
// one comes. The lateness is kept that long because a machine that stalls
// the writer does so again: under builds every processor stalled for about
// 100 ms every half minute to a minute and a quarter, between bursts in
// which the processor's pressure looked low, and each stall that found the
// fill back at the base broke the sound. A build with a job per processor
// keeps the pressure at 35-70 % and stalls the writer for 75-115 ms now
// and then, from its first seconds: the pressure that counts as busy is
// well below that.
//
// A run (the writer's start after an open, a resume or a seek) begins with
// the right fill from its first write, where the quarter-second looks come
// too late (the first second is where the sound broke on a busy machine):
// busy (or heavy) where the processor's pressure since the writer last
// looked (the open, the pause) is high; where that is unknown or too short
// to tell, where the system's own ten-second average is high, or where this process
// found the machine busy within the last `memoryMicroseconds` (what the
// writer learnt in earlier runs is kept across them, and across the movies
// the process opens). Those two still tell of a load that has ended, so a
// quiet stretch of `quietStretchMicroseconds` in which every look finds the
// machine not busy takes that presumption back at once; a single quiet look
// does not, as a build has lulls that short between its jobs. A busy look
// or a late return of the writer meanwhile is evidence of its own and ends
// the presumption: its busy fill stands as in any run.
class SoundFill {
public:
    static constexpr int64_t windowMicroseconds = 10000000;
    static constexpr int64_t busyLateMicroseconds = 15000;
    static constexpr int64_t stallLateMicroseconds = 40000;
    // The share of time (percent) in which some task waited for a
    // processor above which the machine counts as busy.
    static constexpr double busyPressure = 30.0;
    // ... above which it counts as under the heaviest load: a build with a
    // job per processor stays well below, encodes on twice the processors
    // reach it.
    static constexpr double heavyPressure = 80.0;
    // The system's ten-second average above which a run starts busy: it
    // follows a load that has just begun slowly (a fifth of the way after
    // two seconds), so it is asked for less than the quarter-second share.
    static constexpr double busyAveragePressure = 25.0;
    // How long the looks must find the machine quiet before a busy start
    // that the average or the memory presumed is taken back.
    static constexpr int64_t quietStretchMicroseconds = 2000000;
    // A run that starts this soon after the machine last counted as busy
    // starts busy.
    static constexpr int64_t memoryMicroseconds = 60000000;
    // How long the writer's lateness keeps the fill up (see above).
    static constexpr int64_t lateMemoryMicroseconds = 120000000;

    // What Linux's pressure stall information tells of the processor:
    // the share of the last ten seconds (percent) in which some task
    // waited for a processor, and the microseconds it waited since the
    // system started; each below 0 where the file does not tell it.
    struct ProcessorPressure {
        double average10 = -1.0;
        int64_t stallMicroseconds = -1;
    };
    static ProcessorPressure readProcessorPressure(const char* path = "/proc/pressure/cpu");

    // The fills in bytes: the base, while busy, under the heaviest load, and
    // the most the lateness may ask for.
    struct Fills {
        int64_t base = 0;
        int64_t busy = 0;
        int64_t heavy = 0;
        int64_t most = 0;
    };
    // Sets the fills (a new movie's format) and keeps what was learnt of
    // the machine; `forget` starts from nothing known.
    void configure(const Fills& fills, int64_t bytesPerSecond, int64_t frameBytes, int64_t nowMicroseconds);
    void forget(int64_t nowMicroseconds);
    int64_t target() const { return target_; }
    int64_t base() const { return base_; }

    // The writer came back `lateMicroseconds` after it meant to. True when
    // the target changed.
    bool noteLateness(int64_t lateMicroseconds, int64_t nowMicroseconds);
    // What the processor's pressure says of the machine now. True when the
    // target changed.
    bool notePressure(double percent, int64_t nowMicroseconds);
    // A run begins. `recentPercent` is the processor's pressure since the
    // writer last looked (the open, or the pause), below 0 where unknown or
    // too short to tell; `averagePercent` the system's ten-second average,
    // below 0 where unknown. The recent share decides where it is known (the
    // average still tells of a load that has just ended, and the memory of
    // one that has); else the average or this process's memory of a busy
    // machine make the run start busy. True when the target changed.
    bool startRun(double averagePercent, double recentPercent, int64_t nowMicroseconds);
    bool isBusy(int64_t nowMicroseconds) const { return nowMicroseconds < busyUntil_; }
    bool isHeavy(int64_t nowMicroseconds) const { return nowMicroseconds < heavyUntil_; }

    // The microseconds in which some task waited for a processor since the
    // system started (Linux's pressure stall information); below 0 where
    // the system does not tell them. Two readings a while apart give the
    // share of that while: it follows the load within a second, where the
    // system's own averages take ten.
    static int64_t processorStallMicroseconds();
    // Whether every processor has a task to run now besides the caller
    // (Linux's count of runnable tasks in `loadPath`, against the
    // processors online): false where the file does not tell. A build with
    // a job per processor keeps them all taken while the pressure stays
    // near 0 (no task waits long), and yet it stalls a writer of ordinary
    // priority for 75-115 ms now and then: such a machine is busy.
    static bool everyProcessorTaken(const char* loadPath = "/proc/loadavg");
    // The pressure the writer goes by: the processor's share of stalls,
    // or `busyPressure` where every processor is taken and the share is
    // lower (below 0 stays below 0 where neither tells).
    static double pressureOrOccupancy(double percent, bool everyProcessorTaken);

    // Whether a fill of `nowMilliseconds` is worth a line in the log after
    // one of `toldMilliseconds` was told (below 0: none yet). A growth
    // always is, it tells of load; the slow shrink after it would write a
    // line at nearly every write, so it is told each `tellStepMilliseconds`
    // down and where it is back at the base.
    static constexpr int64_t tellStepMilliseconds = 50;
    static bool worthTelling(int64_t toldMilliseconds, int64_t nowMilliseconds, int64_t baseMilliseconds);

private:
    bool settle(int64_t nowMicroseconds);
    void rollWindow(int64_t nowMicroseconds);
    // Busy from now on for a window, and under the heaviest load where
    // `heavy`.
    void markBusy(int64_t nowMicroseconds, bool heavy);
    // A presumption taken back: the target at once no more than it was
    // before the run, or `least` where that is more.
    void takeBack(int64_t least, int64_t nowMicroseconds);

    int64_t base_ = 0;
    int64_t busy_ = 0;
    int64_t heavy_ = 0;
    int64_t most_ = 0;
    int64_t bytesPerSecond_ = 0;
    int64_t frameBytes_ = 1;
    int64_t target_ = 0;
    bool configured_ = false;
    // The most it was late in this window, and in each of the windows
    // before it within lateMemoryMicroseconds (the last first).
    static constexpr std::size_t lateWindows = static_cast<std::size_t>(lateMemoryMicroseconds / windowMicroseconds);
    int64_t lateNow_ = 0;
    std::array<int64_t, lateWindows> lateBefore_{};
    int lateTimesNow_ = 0;  // this window's returns later than busyLateMicroseconds
    int64_t windowStart_ = 0;
    int64_t busyUntil_ = 0;   // the machine counts as busy until then
    int64_t heavyUntil_ = 0;  // ... as under the heaviest load
    // Busy presumed at a run's start from the average or the memory, not
    // yet seen: a quiet stretch of looks undoes it.
    bool presumed_ = false;
    int64_t quietSince_ = -1;  // the first look of the quiet stretch
    int64_t busyUntilBefore_ = 0;
    int64_t heavyUntilBefore_ = 0;
    int64_t targetBefore_ = 0;
    bool everBusy_ = false;
    int64_t lastBusyAt_ = 0;  // when it last counted as busy (new evidence)
    int64_t shrunkAt_ = 0;   // when the target last shrank, or stood at its least
};

#endif
