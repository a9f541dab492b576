#include "players/media/PlayLoopTiming.h"

#include <cmath>
#include <limits>

namespace {

// The whole part of a non-negative value, kept within 64 bits.
int64_t truncated(double difference) {
    if (!(difference < 9.0e18)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(difference);
}

}  // namespace

PlayLoopTiming::Step PlayLoopTiming::next(double frameTime, double now) {
    // A frame at the time of the one before (the empty chunks after a first
    // picture that a stream with B pictures shows again, a packed stream's
    // delay) is no step between pictures: each would halve the interval,
    // and a player a few milliseconds behind after a run of them would drop
    // the whole movie.
    if (last_ != 0.0 && frameTime != last_) interval_ = ((frameTime - last_) + interval_) * 0.5;
    last_ = frameTime;
    Step step;
    if (frameTime > now) {
        step.sleepMilliseconds = truncated(frameTime - now);
        return step;
    }
    const double late = interval_ == 0.0 ? 0.0 : (now - frameTime) / interval_;
    if (!(late > 0.0)) return step;  // a shrinking interval drops nothing
    const double whole = std::trunc(late);
    step.skip = truncated(whole) + (late - whole >= 0.5 ? 1 : 0);
    return step;
}

void PlayLoopTiming::restart() {
    interval_ = initialInterval;
    last_ = 0.0;
}
