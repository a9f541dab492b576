/*
 * Answers the bit depth of a colour space code and, by a linear search, whether a list holds it.
 */
#include "players/media/ColorSpaceList.h"

#include <algorithm>

int32_t ColorSpace::bitsPerPixel(int32_t code) {
    switch (code) {
        case PAL8: return 8;
        case RGB555: return 15;
        case RGB565: return 16;
        case RGB24: return 24;
        case RGB32: return 32;
        case YUY2: return 16;
        case UYVY: return 16;
        // 8 bits of luma plus two quarter-size chroma planes: 8 + 2 + 2 = 12.
        case YV12: return 12;
        case RGB16: return 16;
        default: return 0;
    }
}

bool ColorSpaceList::contains(int32_t colorSpace) const {
    return std::find(codes_.begin(), codes_.end(), colorSpace) != codes_.end();
}
