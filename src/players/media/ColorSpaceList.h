#ifndef ZEMB_PLAYERS_MEDIA_COLORSPACELIST_H
#define ZEMB_PLAYERS_MEDIA_COLORSPACELIST_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The pixel formats of VideoFormat::colorSpace and of a decoder's colour
// space list.
struct ColorSpace {
    static constexpr int32_t PAL8 = 1;    // 8 bits per pixel
    static constexpr int32_t RGB555 = 2;  // 15 bits
    static constexpr int32_t RGB565 = 3;  // 16 bits
    static constexpr int32_t RGB24 = 4;
    static constexpr int32_t RGB32 = 5;
    static constexpr int32_t YUY2 = 6;    // packed 4:2:2
    static constexpr int32_t UYVY = 7;    // packed 4:2:2
    static constexpr int32_t YV12 = 8;    // planar 4:2:0, 12 bits
    static constexpr int32_t RGB16 = 9;   // 16 bits, chosen by nobody

    // Bits per pixel of a code; 0 for a code that is none of the above.
    static int32_t bitsPerPixel(int32_t code);
};

// An ordered list of colour space codes.
class ColorSpaceList {
public:
    void add(int32_t colorSpace) { codes_.push_back(colorSpace); }
    size_t size() const { return codes_.size(); }
    // The code at the index; 0 for an index outside the list.
    int32_t at(size_t index) const { return index < codes_.size() ? codes_[index] : 0; }
    bool contains(int32_t colorSpace) const;
    void clear() { codes_.clear(); }

private:
    std::vector<int32_t> codes_;
};

#endif
