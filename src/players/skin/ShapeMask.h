#ifndef ZEMB_PLAYERS_SKIN_SHAPEMASK_H
#define ZEMB_PLAYERS_SKIN_SHAPEMASK_H

#include <cstdint>
#include <memory>
#include <vector>

class Color;
class PixelBuffer;
class QBitmap;

// Cuts a frameless window's outline out of its pixels: every pixel whose
// colour (alpha aside) equals the mask colour becomes a hole. The buffer
// holds red in its third byte and the mask colour's value red in the first,
// so the colour is compared with red and blue exchanged: magenta, black,
// white, greys and pure green match pixels of their own colour, while the
// mask colour (0, 0, 255) cuts pure red pixels out.
class ShapeMask {
public:
    ShapeMask() = default;

    // The 1-bit shape of the buffer, set bits opaque, rows padded to whole
    // bytes with the leftmost pixel in the highest bit; null without buffer,
    // pixels or colour. The bits stay kept until release. Needs the GUI
    // application.
    std::unique_ptr<QBitmap> build(const PixelBuffer* buffer, const Color* maskColor);
    void release() { bits_.clear(); bits_.shrink_to_fit(); }
    const std::vector<uint8_t>& getBits() const { return bits_; }

private:
    std::vector<uint8_t> bits_;
};

#endif
