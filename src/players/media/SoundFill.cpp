#include "players/media/SoundFill.h"

#include <algorithm>

void SoundFill::configure(int64_t baseBytes, int64_t mostBytes, int64_t stepBytes, int64_t lowBytes,
                          int64_t nowMicroseconds) {
    base_ = baseBytes;
    most_ = std::max(mostBytes, baseBytes);
    step_ = std::max<int64_t>(stepBytes, 1);
    low_ = lowBytes;
    target_ = base_;
    lastChange_ = nowMicroseconds;
}

bool SoundFill::notePass(int64_t queued, bool filled, int64_t nowMicroseconds) {
    if (filled && queued < low_) {
        lastChange_ = nowMicroseconds;
        if (target_ >= most_) return false;
        target_ = std::min(target_ + step_, most_);
        return true;
    }
    if (target_ > base_ && nowMicroseconds - lastChange_ >= easeMicroseconds) {
        lastChange_ = nowMicroseconds;
        target_ = std::max(target_ - step_, base_);
        return true;
    }
    return false;
}
