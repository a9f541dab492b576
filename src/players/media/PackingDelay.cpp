#include "players/media/PackingDelay.h"

#include <algorithm>

namespace {

constexpr uint32_t kPlaneStartCode = 0x000001B6;
constexpr int kBPlane = 2;

}  // namespace

bool PackingDelay::add(int64_t place, const unsigned char* bytes, int64_t length) {
    if (done_) return false;
    int32_t planes = 0;
    bool referenceFirst = false;
    // All bits set at first, so leading zero bytes cannot complete a start code.
    uint32_t code = 0xFFFFFFFFu;
    for (int64_t i = 0; i + 1 < length && bytes != nullptr; ++i) {
        code = code << 8 | bytes[i];
        if (code != kPlaneStartCode) continue;
        const int type = bytes[i + 1] >> 6;
        if (planes == 0) {
            if (type == kBPlane) {
                done_ = true;
                return false;
            }
            referenceFirst = true;
        } else if (referenceFirst && type == kBPlane) {
            delay_ = static_cast<int32_t>(std::clamp<int64_t>(place - pictures_, 0, mostDelay));
            done_ = true;
            return false;
        }
        ++planes;
    }
    pictures_ += planes;
    if (++frames_ >= mostFrames) done_ = true;
    return !done_;
}
