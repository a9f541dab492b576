#ifndef ZEMB_TOOLS_ZEMBPLAY_PLAYSTATISTICS_H
#define ZEMB_TOOLS_ZEMBPLAY_PLAYSTATISTICS_H

#include <chrono>
#include <cstdint>
#include <mutex>

#include "players/media/PlaybackObserver.h"

// What the play thread did: frames shown and dropped, and the worst
// distance between a frame's time and the clock when it was put on screen.
// The distance is measured in normal play only; trick play steps over key
// frames on a clock of its own.
class PlayStatistics : public PlaybackObserver {
public:
    using Clock = std::chrono::steady_clock;

    void frameShown(double frameTime, double clockTime, bool newPicture) override;
    void frameSkipped() override;
    // Counts as shown; there is no distance to measure.
    void frameShownStill(bool newPicture) override;

    // Whether the distance counts (normal play).
    void setMeasuring(bool measuring);
    // The moment the counts start from (the open).
    void setStart(Clock::time_point start);

    int64_t shown();
    int64_t skipped();
    double worstDrift();
    // Milliseconds from the start to the first picture on screen; -1 before.
    double firstPicture();

private:
    std::mutex lock_;
    bool measuring_ = true;
    int64_t shown_ = 0;
    int64_t skipped_ = 0;
    double worstDrift_ = 0.0;
    Clock::time_point start_ = Clock::now();
    double firstPicture_ = -1.0;
};

#endif
