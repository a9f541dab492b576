// A clock the tests move by hand, for the playback clocks and the paced
// sound device. Not part of the player.
#pragma once

#include <atomic>
#include <cstdint>

#include "players/media/MicrosecondClock.h"

namespace media_test {

class ManualClock : public MicrosecondClock {
public:
    explicit ManualClock(int64_t start = 1000000) : now_(start) {}
    int64_t nowMicroseconds() override { return now_.load(); }
    void advanceMs(double milliseconds) { now_.fetch_add(static_cast<int64_t>(milliseconds * 1000.0)); }
    void advanceUs(int64_t microseconds) { now_.fetch_add(microseconds); }
    void set(int64_t microseconds) { now_.store(microseconds); }

private:
    std::atomic<int64_t> now_;
};

}  // namespace media_test
