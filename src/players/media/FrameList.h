#ifndef ZEMB_PLAYERS_MEDIA_FRAMELIST_H
#define ZEMB_PLAYERS_MEDIA_FRAMELIST_H

#include <cstdint>

#include "tools/MemoryBuffer.h"

// Where each data chunk of a movie lay, in the order the chunks passed: a
// block of pairs of 32-bit little-endian numbers (file position, payload
// size), 8 bytes a pair, as they stand in the entries of an "idx1" chunk.
// The block doubles when it is full. A position that does not fit in 32
// bits, or a list that would outgrow 2 GiB, ends the recording: later
// pairs are not kept.
class FrameList {
public:
    static constexpr uint32_t defaultCapacity = 10000000;

    explicit FrameList(uint32_t capacity = defaultCapacity);
    virtual ~FrameList() = default;

    void append(int64_t position, int32_t size);
    // The pairs and the count of their bytes.
    const unsigned char* getData(int32_t* used) const;
    int32_t getUsed() const { return used_; }
    uint32_t getCapacity() const { return block_.getSize(); }
    // Whether a pair could not be recorded.
    bool isCut() const { return cut_; }

private:
    bool makeRoom();

    MemoryBuffer block_;
    int32_t used_ = 0;
    bool cut_ = false;
};

#endif
