#ifndef ZEMB_PLAYERS_SKIN_COLOR_H
#define ZEMB_PLAYERS_SKIN_COLOR_H

#include <cstdint>

class SkinReader;

// A colour of the skin description, red in bits 16 to 23, green in 8 to 15,
// blue in 0 to 7 (the pixel layout of the skin's bitmaps).
class Color {
public:
    Color() = default;
    explicit Color(uint32_t value) : value_(value) {}

    uint32_t getValue() const { return value_; }

    // Reads "r", "g" and "b" up to the element's closing tag and only then
    // sets the value to r * 65536 + g * 256 + b; a failed element leaves
    // the colour as it was. Components above 255 spill into the next byte.
    bool parse(SkinReader* reader);

private:
    uint32_t value_ = 0;
};

#endif
