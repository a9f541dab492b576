/*
 * Serves small reads from one cached stretch of a file: copy looks in the block first and, on a
 * miss, refills it from the wanted position and looks again.
 */
#include "players/media/AviByteBlock.h"

#include <algorithm>
#include <cstring>

const unsigned char* AviByteBlock::find(int64_t position, int64_t count, int64_t* held) const {
    if (position < start_ || count < 0 || position + count > start_ + held_) return nullptr;
    *held = start_ + held_ - position;
    return bytes_.get() + (position - start_);
}

bool AviByteBlock::load(const AviByteReader& read, int64_t fileSize, int64_t position) {
    if (!bytes_) bytes_.reset(new unsigned char[static_cast<size_t>(capacity_)]);
    const int64_t count = std::min(capacity_, fileSize - position);
    // Emptied before the read, since a failed one may leave the buffer partly overwritten, and
    // find must not hand out those bytes.
    held_ = 0;
    if (position < 0 || count <= 0 || !read(position, bytes_.get(), count)) return false;
    start_ = position;
    held_ = count;
    return true;
}

bool AviByteBlock::copy(const AviByteReader& read, int64_t fileSize, int64_t position, unsigned char* out,
                        int64_t count) {
    // Subtracting keeps a huge position from overflowing a sum: in a 100-byte file with count 8,
    // position 92 passes and 93 fails.
    if (position < 0 || count < 0 || count > capacity_ || position > fileSize - count) return false;
    if (count == 0) return true;
    int64_t held = 0;
    const unsigned char* bytes = find(position, count, &held);
    if (bytes == nullptr) {
        if (!load(read, fileSize, position)) return false;
        bytes = find(position, count, &held);
        if (bytes == nullptr) return false;
    }
    std::memcpy(out, bytes, static_cast<size_t>(count));
    return true;
}
