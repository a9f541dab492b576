/*
 * Fills the FourCC from text or a number and words it for messages.
 */
#include "players/media/VideoFormat.h"

#include <cstring>

#include "players/media/VideoKind.h"

VideoFormat::VideoFormat() = default;

void VideoFormat::setFourCC(const std::string& text) {
    std::memset(fourCC_, 0, sizeof(fourCC_));
    std::memcpy(fourCC_, text.data(), text.size() < 4 ? text.size() : 4);
}

void VideoFormat::setFourCC(uint32_t code) {
    std::memset(fourCC_, 0, sizeof(fourCC_));
    // Shifting gives the same order on any host: 0x34363248 becomes "H264".
    for (int i = 0; i < 4; ++i) fourCC_[i] = static_cast<char>((code >> (8 * i)) & 0xff);
}

std::string VideoFormat::describe() const {
    // Cut at the first zero byte, or quoted() would turn the padding into "?".
    return "FourCC " + VideoKind::quoted(std::string(fourCC_, strnlen(fourCC_, 4))) + ", " + std::to_string(width_) +
           " x " + std::to_string(height_);
}
