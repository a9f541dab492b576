#ifndef ZEMB_PLAYERS_SKIN_COORDINATE_H
#define ZEMB_PLAYERS_SKIN_COORDINATE_H

#include <cstdint>
#include <limits>

// Skin values may lie anywhere in the 32-bit range, so the drawing code adds
// them up in 64 bits and brings the result back with this: a place beyond
// the range is beyond every buffer anyway, and drawing clips it.
inline int32_t clampCoordinate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

#endif
