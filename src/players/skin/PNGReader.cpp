/*
 * Drives the zemb_png functions over one state struct, zeroed at construction and again by each
 * close. The order is open, read, then close; open closes the previous picture first, so a reader
 * can be reused.
 */
#include "players/skin/PNGReader.h"

#include <cstdlib>
#include <cstring>

#include "players/skin/ImageLimits.h"
#include "tools/FileUtility.h"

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
    std::string why;
    std::FILE* file = FileUtility::openRegularFile(path, &why);
    const int code = zemb_png_open(&state_, file, &limits);
    if (file == nullptr && why == FileUtility::notRegularFile) {
        std::strncpy(state_.error, why.c_str(), sizeof state_.error - 1);
    }
    return code;
}

void PNGReader::read() {
    if (zemb_png_read(&state_, &limits) != 0) {
        // Frees whatever a failed read left, so that a null getData() means failure.
        std::free(state_.image);
        state_.image = nullptr;
    }
}

void PNGReader::close() {
    zemb_png_close(&state_);
    // Saved before the wipe, so getError() still answers after close.
    const std::string error = state_.error;
    std::memset(&state_, 0, sizeof state_);
    std::strncpy(state_.error, error.c_str(), sizeof state_.error - 1);
}
