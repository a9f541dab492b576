#ifndef ZEMB_TOOLS_TIMEUTILITY_H
#define ZEMB_TOOLS_TIMEUTILITY_H

#include <cstdint>

// The millisecond clock and sleep of every polling loop. The clock is
// monotonic, so a change of the wall clock never makes a timer stall or race.
class TimeUtility {
public:
    // Milliseconds since the start time; the first call records the start
    // time, so it answers 0 or very nearly 0.
    static int64_t getCurrentTime();
    // Suspends the calling thread; 0 or less returns at once.
    static void sleep(int milliseconds);
    [[noreturn]] static void sleepForever();
    // Records the start time anew.
    static void init();
};

#endif
