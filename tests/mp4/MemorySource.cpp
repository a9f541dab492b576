/*
 * Serves reads from a string at one position that reads and seeks share, and keeps counts of calls
 * and bytes for callers to compare.
 */
#include "MemorySource.h"

#include <cstring>
#include <utility>

#include "players/media/ReadRequest.h"

namespace mp4_test {

MemorySource::MemorySource(std::string bytes, int32_t maxRead) : bytes_(std::move(bytes)), maxRead_(maxRead) {}

void MemorySource::read(ReadRequest& request) {
    ++readCount_;
    // A negative size counts as zero; cast straight to unsigned it would become a huge count.
    uint64_t count = request.getRequestedSize() > 0 ? static_cast<uint64_t>(request.getRequestedSize()) : 0;
    if (maxRead_ > 0 && count > static_cast<uint64_t>(maxRead_)) count = static_cast<uint64_t>(maxRead_);
    const uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    // With 10 bytes and the position at 8, a read of 5 returns 2 and the next returns 0.
    if (count > left) count = left;
    if (count > 0) std::memcpy(request.getBuffer(), bytes_.data() + position_, count);
    position_ += count;
    bytesRead_ += count;
    request.setReturnedSize(static_cast<int32_t>(count));
}

int64_t MemorySource::seekFromBeginning(int64_t position) {
    ++seekCount_;
    if (position < 0) position = 0;
    position_ = static_cast<uint64_t>(position) < bytes_.size() ? static_cast<uint64_t>(position) : bytes_.size();
    return static_cast<int64_t>(position_);
}

int64_t MemorySource::seekRelative(int64_t offset) {
    const int64_t target = static_cast<int64_t>(position_) + offset;
    const int64_t reached = seekFromBeginning(target);
    // seekFromBeginning has counted this call; taking it back leaves getSeekCount with absolute
    // seeks only.
    --seekCount_;
    return reached;
}

}  // namespace mp4_test
