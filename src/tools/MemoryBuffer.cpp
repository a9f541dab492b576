#include "tools/MemoryBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

MemoryBuffer::~MemoryBuffer() { std::free(data_); }

int MemoryBuffer::allocate(uint32_t n) {
    if (data_ != nullptr) return -1;
    // malloc(0) may answer null; one byte keeps "a block is held" true.
    auto* block = static_cast<unsigned char*>(std::malloc(n == 0 ? 1 : n));
    if (block == nullptr) return -1;
    data_ = block;
    size_ = n;
    return 0;
}

int MemoryBuffer::deallocate() {
    std::free(data_);
    data_ = nullptr;
    return 0;
}

int MemoryBuffer::resize(uint32_t n) {
    if (data_ == nullptr) return -1;
    auto* block = static_cast<unsigned char*>(std::malloc(n == 0 ? 1 : n));
    if (block == nullptr) return -1;
    uint32_t keep = n < length_ ? n : length_;
    if (keep > size_) keep = size_;
    if (keep > 0) std::memcpy(block, data_, keep);
    std::free(data_);
    data_ = block;
    size_ = n;
    if (length_ > n) length_ = n;
    return 0;
}

int MemoryBuffer::set(const void* bytes, uint32_t n) {
    if (data_ == nullptr || size_ < n) {
        deallocate();
        if (allocate(n) != 0) {
            length_ = 0;
            size_ = 0;
            return -1;
        }
    }
    if (n > 0) std::memcpy(data_, bytes, n);
    length_ = n;
    return 0;
}

int MemoryBuffer::append(const void* bytes, uint32_t n) {
    // Without a block there are no filled bytes to keep.
    if (data_ == nullptr) length_ = 0;
    if (n > std::numeric_limits<uint32_t>::max() - length_) return -1;
    uint32_t needed = length_ + n;
    if (needed > size_ || data_ == nullptr) {
        int result = data_ != nullptr ? resize(needed) : allocate(needed);
        if (result != 0) return -1;
    }
    if (n > 0) std::memcpy(data_ + length_, bytes, n);
    length_ = needed;
    return 0;
}
