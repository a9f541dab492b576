#include "players/media/PositionPollPace.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond twice its clock's pace the position is in trick play or catching
// up after a stall; either way it is not foreseeable.
constexpr double fastestForeseenPace = 2.0;
// The planned reading comes this much less than a short wait after the
// earliest moment of the change.
constexpr double marginSeconds = 0.010;
// Rounding of the times compared.
constexpr double toleranceSeconds = 0.001;

}  // namespace

int PositionPollPace::restart(int64_t nowMicroseconds, double clockSeconds, double positionSeconds) {
    hasLast_ = true;
    lastMicroseconds_ = nowMicroseconds;
    lastClock_ = clockSeconds;
    lastPosition_ = positionSeconds;
    lead_ = positionSeconds - clockSeconds;
    step_ = 0.0;
    return shortestMilliseconds;
}

int PositionPollPace::next(int64_t nowMicroseconds, double clockSeconds, double positionSeconds) {
    if (!std::isfinite(clockSeconds) || !std::isfinite(positionSeconds)) {
        hasLast_ = false;
        return shortestMilliseconds;
    }
    if (!hasLast_ || positionSeconds < lastPosition_ || clockSeconds < lastClock_ ||
        nowMicroseconds < lastMicroseconds_) {
        return restart(nowMicroseconds, clockSeconds, positionSeconds);
    }
    const double moved = positionSeconds - lastPosition_;
    const double clockRan = clockSeconds - lastClock_;
    const double wallRan = static_cast<double>(nowMicroseconds - lastMicroseconds_) / 1e6;
    lastMicroseconds_ = nowMicroseconds;
    lastClock_ = clockSeconds;
    lastPosition_ = positionSeconds;
    if (moved > 0.0) step_ = step_ > 0.0 ? std::min(step_, moved) : moved;
    const double lead = positionSeconds - clockSeconds;
    lead_ = std::max(lead_, lead);
    if (moved > fastestForeseenPace * clockRan || step_ <= 0.0) return shortestMilliseconds;
    // Behind its clock by more than a step: it may catch up at any moment.
    if (lead_ - lead > step_ + toleranceSeconds) return shortestMilliseconds;
    const double nextSecond = std::floor(positionSeconds) + 1.0;
    const double earliest = nextSecond - lead_ - step_;
    const double reading = earliest + shortestMilliseconds / 1000.0 - marginSeconds;
    return wallWait(reading - clockSeconds, clockRan, wallRan);
}

int PositionPollPace::wallWait(double clockSeconds, double clockRan, double wallRan) {
    const double pace = wallRan > 0.0 ? std::max(clockRan / wallRan, 1.0) : 1.0;
    const double milliseconds = clockSeconds / pace * 1000.0;
    if (!(milliseconds > shortestMilliseconds)) return shortestMilliseconds;
    return static_cast<int>(std::min(milliseconds, double{longestMilliseconds}));
}
