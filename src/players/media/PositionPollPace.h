#ifndef ZEMB_PLAYERS_MEDIA_POSITIONPOLLPACE_H
#define ZEMB_PLAYERS_MEDIA_POSITIONPOLLPACE_H

#include <cstdint>

// How long the position thread may wait before it reads the position again,
// so that each change of the whole second is read at most a short wait
// after it happens. A wake-up costs far more than the read, and in normal
// play the whole second changes once a second.
//
// The position is the picture the play thread has taken, and the play
// thread takes a picture only when the playback clock has reached the one
// before it: the position leads its clock by at most about a picture, as it
// does in step. A stall of the play thread leaves it behind the clock, and
// catching up (dropping pictures) brings it back at most to that lead. So a
// position found in step cannot reach the next whole second before the
// clock has run to where the largest lead seen, plus a picture's step for
// what the readings may have missed of it, would take it there; the wait
// reaches to a little less than a short wait past that moment, and the
// readings after it come every short wait until the change is seen. The
// clock is taken to run no faster than the monotonic one did lately.
//
// A position behind its clock (a stall: it may catch up at any moment) or
// faster than it (catching up, trick play), one that went back, a first
// reading and a position whose step is not yet known give the short wait.
class PositionPollPace {
public:
    static constexpr int shortestMilliseconds = 50;
    static constexpr int longestMilliseconds = 1000;

    // The reading at that moment (microseconds of a monotonic clock, the
    // playback clock and the position, both in seconds): the milliseconds
    // to wait before the next.
    int next(int64_t nowMicroseconds, double clockSeconds, double positionSeconds);

private:
    // Starts afresh from this reading.
    int restart(int64_t nowMicroseconds, double clockSeconds, double positionSeconds);
    // The wait until the clock has run `clockSeconds` more, at the pace it
    // kept against the monotonic clock since the last reading.
    static int wallWait(double clockSeconds, double clockRan, double wallRan);

    bool hasLast_ = false;
    int64_t lastMicroseconds_ = 0;
    double lastClock_ = 0.0;
    double lastPosition_ = 0.0;
    // The largest lead of the position over the clock seen.
    double lead_ = 0.0;
    // The smallest move of the position seen (a picture's step); 0 until
    // it moved.
    double step_ = 0.0;
};

#endif
