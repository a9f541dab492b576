/*
 * Compares a window's pixels with one key colour and packs the outcome, one bit a pixel, into a
 * bitmap that gives the window's shape.
 */
#include "players/skin/ShapeMask.h"

#include <QBitmap>
#include <QImage>

#include "players/skin/Color.h"
#include "players/skin/PixelBuffer.h"

std::unique_ptr<QBitmap> ShapeMask::build(const PixelBuffer* buffer, const Color* maskColor) {
    if (buffer == nullptr || maskColor == nullptr || buffer->getData() == nullptr) return nullptr;
    const int32_t width = buffer->getWidth();
    const int32_t height = buffer->getHeight();
    if (width <= 0 || height <= 0) return nullptr;
    const uint32_t value = maskColor->getValue();
    // Swaps the first and third bytes: a value of 0x123456 gives the key 0x563412.
    const uint32_t key = (value & 0xFF) << 16 | (value & 0xFF00) | (value >> 16 & 0xFF);
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    // Starts with holes everywhere, since the loop below only sets bits.
    bits_.assign(rowBytes * static_cast<size_t>(height), 0);
    const uint32_t* pixel = buffer->getData();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bits_.data() + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, ++pixel) {
            // Column 10 sets bit 0x20 of byte 1.
            if ((*pixel & 0x00FFFFFF) != key) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return std::make_unique<QBitmap>(QBitmap::fromData(QSize(width, height), bits_.data(), QImage::Format_Mono));
}
