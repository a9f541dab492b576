#ifndef ZEMB_TOOLS_MEMORYBUFFER_H
#define ZEMB_TOOLS_MEMORYBUFFER_H

#include <cstdint>

// A growable byte block: the block, the filled length and the allocated size.
// It has no lock; its owner guards it. Failed or refused allocations answer -1.
class MemoryBuffer {
public:
    MemoryBuffer() = default;
    virtual ~MemoryBuffer();
    MemoryBuffer(const MemoryBuffer&) = delete;
    MemoryBuffer& operator=(const MemoryBuffer&) = delete;

    // Allocates n bytes when no block is held; -1 when one is held already.
    int allocate(uint32_t n);
    // Frees the block; length and size keep their values.
    int deallocate();
    // A new block of n bytes keeping the first min(n, length) bytes; -1 when
    // no block is held. The length never exceeds the new size.
    int resize(uint32_t n);
    // Copies n bytes to the start, reallocating exactly n bytes when the block
    // is missing or smaller; length = n.
    int set(const void* bytes, uint32_t n);
    // Copies n bytes after the filled part, growing the block to exactly
    // length + n when needed.
    int append(const void* bytes, uint32_t n);

    unsigned char* getData() { return data_; }
    const unsigned char* getData() const { return data_; }
    // The allocated size, not the filled length.
    uint32_t getSize() const { return size_; }
    uint32_t getLength() const { return length_; }
    // Records bytes written straight into the block; at most the size.
    void setLength(uint32_t length) { length_ = length <= size_ ? length : size_; }

private:
    unsigned char* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t size_ = 0;
};

#endif
