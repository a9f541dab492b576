#include "players/media/PackingDelay.h"

#include <algorithm>

namespace {

constexpr uint32_t kPlaneStartCode = 0x000001B6;
constexpr int kBPlane = 2;

// The bits of a B picture's header after its start code: coding type,
// time base, markers, time increment, coded flag, quantiser, both fcodes.
int64_t bHeaderBits(int32_t resolution) {
    int bits = 1;
    while (bits < 32 && (int64_t{1} << bits) < resolution) ++bits;
    return 20 + bits;
}

}  // namespace

int PackingDelay::pictureTypes(const unsigned char* bytes, int64_t length, int32_t resolution, int types[2],
                               int* bCount) {
    int planes = 0;
    // All bits set at first, so leading zero bytes cannot complete a start code.
    uint32_t code = 0xFFFFFFFFu;
    for (int64_t i = 0; i + 1 < length && bytes != nullptr; ++i) {
        code = code << 8 | bytes[i];
        if (code != kPlaneStartCode) continue;
        const int type = bytes[i + 1] >> 6;
        // A B start code the frame ends too soon after is no picture.
        if (type == kBPlane && (length - i - 1) * 8 < bHeaderBits(resolution)) continue;
        if (planes < 2) types[planes] = type;
        if (type == kBPlane && bCount != nullptr) ++*bCount;
        ++planes;
    }
    return planes;
}

bool PackingDelay::isPackedFrame(const unsigned char* bytes, int64_t length, int32_t timeIncrementResolution) {
    int types[2] = {};
    return pictureTypes(bytes, length, timeIncrementResolution, types) >= 2 && types[0] != kBPlane &&
           types[1] == kBPlane;
}

bool PackingDelay::holdsBPicture(const unsigned char* bytes, int64_t length, int32_t timeIncrementResolution) {
    return bPictureCount(bytes, length, timeIncrementResolution) > 0;
}

int PackingDelay::bPictureCount(const unsigned char* bytes, int64_t length, int32_t timeIncrementResolution,
                                int* pictures) {
    int types[2] = {};
    int bCount = 0;
    const int planes = pictureTypes(bytes, length, timeIncrementResolution, types, &bCount);
    if (pictures != nullptr) *pictures = planes;
    return bCount;
}

int32_t PackingDelay::secondsFromPictureBefore(const unsigned char* bytes, int64_t length) {
    uint32_t code = 0xFFFFFFFFu;
    for (int64_t i = 0; i + 1 < length && bytes != nullptr; ++i) {
        code = code << 8 | bytes[i];
        if (code != kPlaneStartCode) continue;
        // After the coding type's two bits, a one for every second, then a zero.
        int32_t seconds = 0;
        for (int64_t bit = 2; (i + 1) * 8 + bit < length * 8; ++bit) {
            const int64_t at = (i + 1) * 8 + bit;
            if (((bytes[at / 8] >> (7 - at % 8)) & 1) == 0) return seconds;
            ++seconds;
        }
        return seconds;
    }
    return -1;
}

bool PackingDelay::add(int64_t place, const unsigned char* bytes, int64_t length) {
    if (done_) return false;
    int types[2] = {};
    const int planes = pictureTypes(bytes, length, resolution_, types);
    if (planes > 0 && types[0] == kBPlane) {
        done_ = true;
        return false;
    }
    if (planes >= 2 && types[1] == kBPlane) {
        delay_ = static_cast<int32_t>(std::clamp<int64_t>(place - pictures_, 0, mostDelay));
        packed_ = true;
        done_ = true;
        return false;
    }
    pictures_ += planes;
    if (++frames_ >= mostFrames) done_ = true;
    return !done_;
}
