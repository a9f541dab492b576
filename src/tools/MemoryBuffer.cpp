/*
 * Keeps one block from LargeBlock and copies bytes into it; growing means taking a new block,
 * copying the filled part and releasing the old one. While a block is held, size_ must stay the
 * count it was allocated with, because release chooses between heap and mapping by it.
 */
#include "tools/MemoryBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "tools/LargeBlock.h"

MemoryBuffer::~MemoryBuffer() { LargeBlock::release(data_, size_); }

int MemoryBuffer::allocate(uint32_t n) {
    if (data_ != nullptr) return -1;
    auto* block = static_cast<unsigned char*>(LargeBlock::allocate(n));
    if (block == nullptr) return -1;
    data_ = block;
    size_ = n;
    return 0;
}

int MemoryBuffer::deallocate() {
    LargeBlock::release(data_, size_);
    data_ = nullptr;
    return 0;
}

int MemoryBuffer::resize(uint32_t n) {
    if (data_ == nullptr) return -1;
    auto* block = static_cast<unsigned char*>(LargeBlock::allocate(n));
    if (block == nullptr) return -1;
    uint32_t keep = n < length_ ? n : length_;
    // length_ outlives deallocate, so a later, smaller allocate can leave it above size_: with
    // length 100 and size 40, only 40 bytes may be read.
    if (keep > size_) keep = size_;
    if (keep > 0) std::memcpy(block, data_, keep);
    LargeBlock::release(data_, size_);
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
    // Subtracting from the maximum keeps the test itself from wrapping past 32 bits.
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
