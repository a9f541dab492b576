/*
 * Holds the newest bytes in a ring: append writes at end_ and wraps to the front, overwriting the
 * oldest. takeLast moves end_ back over what it hands out, so the next append continues from
 * there.
 */
#include "players/media/SoundTail.h"

#include <algorithm>

// At least one byte, as the positions are taken modulo the ring's size.
SoundTail::SoundTail(size_t capacity) : ring_(std::max<size_t>(capacity, 1)) {}

void SoundTail::append(const unsigned char* data, size_t length) {
    const size_t capacity = ring_.size();
    // Of more than it can keep, only the last part matters.
    if (length > capacity) {
        data += length - capacity;
        length = capacity;
    }
    const size_t first = std::min(length, capacity - end_);
    std::copy(data, data + first, ring_.begin() + static_cast<std::ptrdiff_t>(end_));
    std::copy(data + first, data + length, ring_.begin());
    end_ = (end_ + length) % capacity;
    size_ = std::min(size_ + length, capacity);
}

void SoundTail::takeLast(size_t length, std::vector<unsigned char>& out) {
    const size_t capacity = ring_.size();
    length = std::min(length, size_);
    // Capacity is added first so the unsigned difference cannot wrap. With capacity 8, end_ 2 and
    // length 5 the start is 5: three bytes come from the ring's end, two from its front.
    const size_t start = (end_ + capacity - length) % capacity;
    std::vector<unsigned char> taken(length);
    const size_t first = std::min(length, capacity - start);
    std::copy(ring_.begin() + static_cast<std::ptrdiff_t>(start),
              ring_.begin() + static_cast<std::ptrdiff_t>(start + first), taken.begin());
    std::copy(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(length - first),
              taken.begin() + static_cast<std::ptrdiff_t>(first));
    out.insert(out.begin(), taken.begin(), taken.end());
    end_ = start;
    size_ -= length;
}
