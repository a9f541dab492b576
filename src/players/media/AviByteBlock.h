#ifndef ZEMB_PLAYERS_MEDIA_AVIBYTEBLOCK_H
#define ZEMB_PLAYERS_MEDIA_AVIBYTEBLOCK_H

#include <cstdint>
#include <memory>

#include "players/media/AviRiffParts.h"

// One block of a file, read through a byte reader when a look falls outside
// it: the walks over the parts of an extended AVI file look at a few bytes
// at a time, thousands of times in a file of many small parts, and read a
// block for many looks rather than a read for each.
class AviByteBlock {
public:
    explicit AviByteBlock(int64_t capacity) : capacity_(capacity) {}

    // The bytes from `position` on, when the block holds `count` of them;
    // null otherwise. `held` receives how many it holds from there.
    const unsigned char* find(int64_t position, int64_t count, int64_t* held) const;
    // Reads the block from `position` on, as far as the file goes.
    bool load(const AviByteReader& read, int64_t fileSize, int64_t position);
    // Copies the `count` bytes at `position` (at most the capacity), from
    // the block or a new block read from there; false when the file does
    // not hold them.
    bool copy(const AviByteReader& read, int64_t fileSize, int64_t position, unsigned char* out, int64_t count);

private:
    int64_t capacity_;
    std::unique_ptr<unsigned char[]> bytes_;
    int64_t start_ = 0;
    int64_t held_ = 0;
};

#endif
