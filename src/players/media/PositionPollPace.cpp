#include "players/media/PositionPollPace.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond twice its own pace the position is in trick play, or catching up
// after a stall; either way it is not foreseeable.
constexpr double fastestForeseenPace = 2.0;
// Past the foreseen change, so the reading finds the new second.
constexpr double marginMilliseconds = 10.0;

}  // namespace

int PositionPollPace::next(int64_t nowMicroseconds, double seconds) {
    const bool hadLast = hasLast_;
    const double wallSeconds = static_cast<double>(nowMicroseconds - lastMicroseconds_) / 1e6;
    const double moved = seconds - lastSeconds_;
    hasLast_ = std::isfinite(seconds);
    lastMicroseconds_ = nowMicroseconds;
    lastSeconds_ = seconds;
    if (!hadLast || !hasLast_ || wallSeconds <= 0.0) return shortestMilliseconds;
    const double pace = moved / wallSeconds;
    if (pace < 0.0 || pace > fastestForeseenPace) return shortestMilliseconds;
    // A position that stands may start again at its own pace at any moment.
    const double toNextSecond = std::floor(seconds) + 1.0 - seconds;
    const double wait = toNextSecond / std::max(pace, 1.0) * 1000.0 + marginMilliseconds;
    return static_cast<int>(std::clamp(wait, double{shortestMilliseconds}, double{longestMilliseconds}));
}
