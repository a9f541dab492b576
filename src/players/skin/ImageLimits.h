#ifndef ZEMB_PLAYERS_SKIN_IMAGELIMITS_H
#define ZEMB_PLAYERS_SKIN_IMAGELIMITS_H

#include <cstdint>

// Skin images come from users and downloads: their sizes are checked
// against these before any pixel memory is taken.
struct ImageLimits {
    // Widest and highest image.
    static constexpr int32_t maxSide = 16384;
    // Most pixels of one image (64 MiB of 32-bit pixels).
    static constexpr int64_t maxPixels = int64_t{16} * 1024 * 1024;

    static bool accepts(int64_t width, int64_t height) {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
    }
};

#endif
