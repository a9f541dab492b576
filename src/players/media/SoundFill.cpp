#include "players/media/SoundFill.h"

#include <algorithm>

void SoundFill::configure(int64_t baseBytes, int64_t mostBytes, int64_t bytesPerSecond, int64_t frameBytes,
                          int64_t nowMicroseconds) {
    base_ = baseBytes;
    most_ = std::max(mostBytes, baseBytes);
    bytesPerSecond_ = bytesPerSecond;
    frameBytes_ = std::max<int64_t>(frameBytes, 1);
    target_ = base_;
    lateNow_ = 0;
    lateBefore_ = 0;
    windowStart_ = nowMicroseconds;
}

int64_t SoundFill::targetFor(int64_t lateMicroseconds) const {
    const int64_t wanted = 2 * lateMicroseconds * bytesPerSecond_ / 1000000;
    const int64_t target = std::clamp(wanted, base_, most_);
    return target - target % frameBytes_;
}

bool SoundFill::noteLateness(int64_t lateMicroseconds, int64_t nowMicroseconds) {
    if (nowMicroseconds - windowStart_ >= windowMicroseconds) {
        // A window without lateness forgets the one before it too.
        lateBefore_ = nowMicroseconds - windowStart_ >= 2 * windowMicroseconds ? 0 : lateNow_;
        lateNow_ = 0;
        windowStart_ = nowMicroseconds;
    }
    lateNow_ = std::max(lateNow_, lateMicroseconds);
    const int64_t target = targetFor(std::max(lateNow_, lateBefore_));
    if (target == target_) return false;
    target_ = target;
    return true;
}
