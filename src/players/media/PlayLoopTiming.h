#ifndef ZEMB_PLAYERS_MEDIA_PLAYLOOPTIMING_H
#define ZEMB_PLAYERS_MEDIA_PLAYLOOPTIMING_H

#include <cstdint>

// What the video play thread does with each picture it decoded, given the
// picture's time and the clock: wait until its time when it is early, or
// show it at once and drop the pictures that would have fallen into the
// delay, counted in average frame intervals (a remainder of half an
// interval or more counts as one more). The interval is a running average
// in which each new step between two frame times weighs one half; it
// starts at 40 ms and is not updated while the last frame time is 0, nor
// by a frame at the time of the one before.
class PlayLoopTiming {
public:
    struct Step {
        // Milliseconds to wait before the picture is shown (whole ones).
        int64_t sleepMilliseconds = 0;
        // Pictures to drop before the next decode.
        int64_t skip = 0;
    };

    static constexpr double initialInterval = 40.0;

    // One picture of time `frameTime` seen when the clock read `now`.
    Step next(double frameTime, double now);
    // A new run of the play thread.
    void restart();

    double interval() const { return interval_; }

private:
    double interval_ = initialInterval;
    double last_ = 0.0;
};

#endif
