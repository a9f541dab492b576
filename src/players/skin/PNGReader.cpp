#include "players/skin/PNGReader.h"

#include <cstdlib>
#include <cstring>

#include "players/skin/ImageLimits.h"

namespace {

const zemb_png_limits limits = {static_cast<uint32_t>(ImageLimits::maxSide),
                                static_cast<uint64_t>(ImageLimits::maxPixels)};

}  // namespace

PNGReader::PNGReader() {
    std::memset(&state_, 0, sizeof state_);
}

PNGReader::~PNGReader() {
    close();
}

int PNGReader::open(const std::string& path) {
    close();
    return zemb_png_open(&state_, path.c_str(), &limits);
}

void PNGReader::read() {
    if (zemb_png_read(&state_, &limits) != 0) {
        std::free(state_.image);
        state_.image = nullptr;
    }
}

void PNGReader::close() {
    zemb_png_close(&state_);
    const std::string error = state_.error;
    std::memset(&state_, 0, sizeof state_);
    std::strncpy(state_.error, error.c_str(), sizeof state_.error - 1);
}
