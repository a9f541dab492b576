#ifndef ZEMB_PLAYERS_MEDIA_SOUNDFILL_H
#define ZEMB_PLAYERS_MEDIA_SOUNDFILL_H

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
// processor's pressure high, or the writer more than `busyLateMicroseconds`
// late twice within a window) and for a window after, and at least twice
// the most the writer was late within the last one to two windows; never
// below the base nor above `mostBytes`. It grows at once and shrinks slowly,
// by a hundredth of a second of sound a second, so that a lull between two
// bursts of load does not leave the device short when the next one comes.
class SoundFill {
public:
    static constexpr int64_t windowMicroseconds = 10000000;
    static constexpr int64_t busyLateMicroseconds = 15000;
    // The share of time (percent) in which some task waited for a
    // processor above which the machine counts as busy.
    static constexpr double busyPressure = 70.0;

    void configure(int64_t baseBytes, int64_t busyBytes, int64_t mostBytes, int64_t bytesPerSecond,
                   int64_t frameBytes, int64_t nowMicroseconds);
    int64_t target() const { return target_; }
    int64_t base() const { return base_; }

    // The writer came back `lateMicroseconds` after it meant to. True when
    // the target changed.
    bool noteLateness(int64_t lateMicroseconds, int64_t nowMicroseconds);
    // What the processor's pressure says of the machine now. True when the
    // target changed.
    bool notePressure(double percent, int64_t nowMicroseconds);

    // The microseconds in which some task waited for a processor since the
    // system started (Linux's pressure stall information); below 0 where
    // the system does not tell them. Two readings a while apart give the
    // share of that while: it follows the load within a second, where the
    // system's own averages take ten.
    static int64_t processorStallMicroseconds();

private:
    bool settle(int64_t nowMicroseconds);
    void rollWindow(int64_t nowMicroseconds);

    int64_t base_ = 0;
    int64_t busy_ = 0;
    int64_t most_ = 0;
    int64_t bytesPerSecond_ = 0;
    int64_t frameBytes_ = 1;
    int64_t target_ = 0;
    // The most it was late in this window and the one before.
    int64_t lateNow_ = 0;
    int64_t lateBefore_ = 0;
    int lateTimesNow_ = 0;  // this window's returns later than busyLateMicroseconds
    int64_t windowStart_ = 0;
    int64_t busyUntil_ = 0;  // the machine counts as busy until then
    int64_t shrunkAt_ = 0;   // when the target last shrank, or stood at its least
};

#endif
