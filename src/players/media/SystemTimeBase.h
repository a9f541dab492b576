#ifndef ZEMB_PLAYERS_MEDIA_SYSTEMTIMEBASE_H
#define ZEMB_PLAYERS_MEDIA_SYSTEMTIMEBASE_H

#include <cstdint>
#include <mutex>

#include "players/media/MicrosecondClock.h"
#include "players/media/TimeBaseInterface.h"

// The clock of movies without sound and of trick play: time since the
// start, the paused intervals left out. A pause only records its moment;
// the clock runs on until the next start takes the paused interval out,
// so the play thread may read it once more after a pause without harm. A
// second pause before the next start changes nothing.
//
// Should the clock source ever step backwards, the step counts as no time
// passed: the reading goes on from where it stood instead of running back.
class SystemTimeBase : public TimeBaseInterface {
public:
    explicit SystemTimeBase(MicrosecondClock& clock = MicrosecondClock::monotonic());

    void start() override;
    void pause() override;
    // 0.0 before the first start.
    double getTime() override;
    void reset() override;

private:
    // The source's moment, never earlier than the one read before.
    int64_t now();

    std::mutex lock_;  // start and pause come from other threads than getTime
    MicrosecondClock& clock_;
    int64_t startTime_ = 0;
    int64_t pauseTime_ = 0;
    bool started_ = false;
    bool pausePending_ = false;
    bool hasReading_ = false;
    int64_t lastReading_ = 0;
    int64_t backwardsCorrection_ = 0;
};

#endif
