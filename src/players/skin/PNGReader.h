#ifndef ZEMB_PLAYERS_SKIN_PNGREADER_H
#define ZEMB_PLAYERS_SKIN_PNGREADER_H

#include <cstdint>
#include <string>

#include "players/skin/PngDecoder.h"

// Reads PNG files through libpng into 8-bit RGB or RGBA rows: palettes and
// grey images are expanded to RGB, a transparency chunk becomes an alpha
// channel, 16-bit samples keep their high byte, a gamma chunk is applied
// for a screen gamma of 2.2. Pictures beyond ImageLimits are refused.
class PNGReader {
public:
    static constexpr int success = 0;
    static constexpr int notPng = 1;
    static constexpr int headerError = 2;
    static constexpr int noStructures = 4;

    PNGReader();
    ~PNGReader();
    PNGReader(const PNGReader&) = delete;
    PNGReader& operator=(const PNGReader&) = delete;

    // Reads the signature and the header: one of the codes above. A path
    // that is no regular file (a FIFO, a device) is refused at once, as a
    // file that is no PNG. Takes no pixel memory yet.
    int open(const std::string& path);
    // Reads the image; success shows in getData() being non-null.
    void read();
    void close();

    uint32_t getWidth() const { return state_.width; }
    uint32_t getHeight() const { return state_.height; }
    // 3 or 4 after read().
    int getChannels() const { return state_.channels; }
    // Rows of width * channels bytes, top row first; null until read.
    const unsigned char* getData() const { return state_.image; }
    std::string getError() const { return state_.error; }

private:
    zemb_png state_;
};

#endif
