/*
 * Fills rectangles in a pixel array owned elsewhere, writing one row of words and then copying it
 * downwards.
 */
#include "players/skin/PixelBuffer.h"

#include <algorithm>
#include <cstring>

void PixelBuffer::fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (data_ == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0) return;
    // Widening to 64 bits keeps x + w from overflowing; w <= width_ also means the rows copied
    // below cannot overlap.
    if (int64_t{x} + w > width_ || int64_t{y} + h > height_) return;
    uint32_t* first = data_ + static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    std::fill(first, first + w, colour);
    // The other rows are copies of the first one.
    for (int32_t row = 1; row < h; ++row) {
        std::memcpy(first + static_cast<size_t>(row) * static_cast<size_t>(width_), first,
                    static_cast<size_t>(w) * sizeof(uint32_t));
    }
}
