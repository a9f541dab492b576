#include "codec/extend_edges.h"

#include <cstddef>
#include <cstring>

namespace {

template <int Edge>
void extend_rows(uint8_t* plane, int32_t w, int32_t h, ptrdiff_t pitch)
{
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = plane + y * pitch;
        std::memset(row - Edge, row[0], Edge);
        std::memset(row + w, row[w - 1], Edge);
    }
}

}  // namespace

void extend_edges(uint8_t* plane, int32_t width, int32_t height, int32_t stride, int32_t edge)
{
    if (edge <= 0 || width <= 0 || height <= 0) {
        return;
    }
    const int32_t w = (width + edge - 1) / edge * edge;
    const int32_t h = (height + edge - 1) / edge * edge;
    const ptrdiff_t pitch = stride;
    // The usual edges of 16 (luma) and 8 (chroma) samples: fixed sizes, so
    // each side is one store rather than a call.
    if (edge == 16) {
        extend_rows<16>(plane, w, h, pitch);
    } else if (edge == 8) {
        extend_rows<8>(plane, w, h, pitch);
    } else {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = plane + y * pitch;
            std::memset(row - edge, row[0], static_cast<size_t>(edge));
            std::memset(row + w, row[w - 1], static_cast<size_t>(edge));
        }
    }
    // Whole extended rows, so the corners take the corner samples.
    const size_t row_bytes = static_cast<size_t>(w + 2 * edge);
    const uint8_t* first = plane - edge;
    const uint8_t* last = plane + (h - 1) * pitch - edge;
    for (int32_t k = 1; k <= edge; ++k) {
        std::memcpy(plane - k * pitch - edge, first, row_bytes);
        std::memcpy(plane + (h - 1 + k) * pitch - edge, last, row_bytes);
    }
}
