#ifndef ZEMB_PLAYERS_SKIN_PIXELBUFFER_H
#define ZEMB_PLAYERS_SKIN_PIXELBUFFER_H

#include <cstdint>

// Describes a 32-bit pixel array that someone else owns: one word per pixel
// reading 0xAARRGGBB (bytes blue, green, red, alpha in memory), rows top row
// first without gaps, pixel (x, y) at word y * width + x. The creator sets
// width, height, depth (32) and data before the buffer is drawn into.
class PixelBuffer {
public:
    PixelBuffer() = default;

    void setWidth(int32_t width) { width_ = width; }
    void setHeight(int32_t height) { height_ = height; }
    void setDepth(int32_t depth) { depth_ = depth; }
    void setData(uint32_t* data) { data_ = data; }
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    int32_t getDepth() const { return depth_; }
    uint32_t* getData() const { return data_; }

    // Writes colour into the w x h rectangle at (x, y). A rectangle that
    // passes the right or bottom edge, or starts left of or above the
    // buffer, is not drawn at all.
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t depth_ = 0;
    uint32_t* data_ = nullptr;
};

#endif
