#ifndef ZEMB_MP4_TABLEENTRIES_H
#define ZEMB_MP4_TABLEENTRIES_H

#include <cstdint>

// Word `index` of a table box's entries, as the file stores them: 32-bit
// big-endian words one after another.
inline uint32_t tableWord(const unsigned char* entries, uint64_t index) {
    const unsigned char* at = entries + index * 4;
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

#endif
