/*
 * Records position and size pairs in one growing block. Each append first makes room for 8 bytes,
 * then writes both numbers at the used count and advances it.
 */
#include "players/media/FrameList.h"

#include <algorithm>
#include <limits>

#include "framework/ZembException.h"
#include "players/media/RiffBytes.h"
#include "players/media/MediaException.h"

namespace {

constexpr int32_t kPairSize = 8;
constexpr uint32_t kLargestBlock = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

}  // namespace

FrameList::FrameList(uint32_t capacity) {
    // At least one pair must fit, since doubling a smaller block might not free 8 bytes.
    if (block_.allocate(std::max<uint32_t>(capacity, kPairSize)) != 0) {
        throw MediaMemoryException("FrameList cannot allocate " + std::to_string(capacity) + " bytes");
    }
}

bool FrameList::makeRoom() {
    const uint32_t size = block_.getSize();
    if (size - static_cast<uint32_t>(used_) >= kPairSize) return true;
    // Refusing from half the limit on keeps the doubled size within a signed 32-bit count.
    if (size >= kLargestBlock / 2) return false;
    block_.setLength(static_cast<uint32_t>(used_));
    if (block_.resize(size * 2) != 0) {
        throw ExecutionException("FrameList cannot grow to " + std::to_string(size * 2ull) + " bytes");
    }
    return true;
}

void FrameList::append(int64_t position, int32_t size) {
    // Once cut, the list stays cut, so the kept pairs are an unbroken run from the first chunk on.
    if (cut_) return;
    if (position < 0 || position > std::numeric_limits<uint32_t>::max() || !makeRoom()) {
        cut_ = true;
        return;
    }
    unsigned char* pair = block_.getData() + used_;
    riff::write32(pair, static_cast<uint32_t>(position));
    riff::write32(pair + 4, static_cast<uint32_t>(size));
    used_ += kPairSize;
}

const unsigned char* FrameList::getData(int32_t* used) const {
    if (used != nullptr) *used = used_;
    return block_.getData();
}
