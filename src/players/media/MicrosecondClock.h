#ifndef ZEMB_PLAYERS_MEDIA_MICROSECONDCLOCK_H
#define ZEMB_PLAYERS_MEDIA_MICROSECONDCLOCK_H

#include <cstdint>

// Where the playback clocks read the time. The player reads the process's
// monotonic clock; tests hand the clocks one they move themselves.
class MicrosecondClock {
public:
    virtual ~MicrosecondClock() = default;
    virtual int64_t nowMicroseconds() = 0;

    // The monotonic clock (never changed by setting the wall clock).
    static MicrosecondClock& monotonic();
};

#endif
