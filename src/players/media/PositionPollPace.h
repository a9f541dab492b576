#ifndef ZEMB_PLAYERS_MEDIA_POSITIONPOLLPACE_H
#define ZEMB_PLAYERS_MEDIA_POSITIONPOLLPACE_H

#include <cstdint>

// How long the position thread may wait before it reads the position again.
// A wake-up costs far more than the read, and in normal play the whole
// second changes once a second: from the pace the position kept since the
// last reading, the wait reaches to just past the next change. A position
// that runs fast or backwards (trick play) or a first reading gives the
// short wait, as does a change that is near; a reading that finds the
// second unchanged comes again soon, so a change is never seen later than
// one short wait after it happened.
class PositionPollPace {
public:
    static constexpr int shortestMilliseconds = 50;
    static constexpr int longestMilliseconds = 1000;

    // The reading at that moment (microseconds of a monotonic clock, the
    // position in seconds): the milliseconds to wait before the next.
    int next(int64_t nowMicroseconds, double seconds);

private:
    bool hasLast_ = false;
    int64_t lastMicroseconds_ = 0;
    double lastSeconds_ = 0.0;
};

#endif
