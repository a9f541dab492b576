/*
 * Scans each chunk for plane start codes and hands the coding type behind each to a small state
 * machine, which counts until done_ is set and then ignores further chunks.
 */
#include "players/media/LeadingPictureCounter.h"

namespace {

constexpr uint32_t kPlaneStartCode = 0x000001B6;
constexpr int kBPlane = 2;

}  // namespace

bool LeadingPictureCounter::add(const unsigned char* bytes, int64_t length) {
    if (done_) return false;
    bool planeSeen = false;
    // All bits set at first, so leading zero bytes cannot complete a start code.
    uint32_t code = 0xFFFFFFFFu;
    for (int64_t i = 0; i + 1 < length && bytes != nullptr && !done_; ++i) {
        code = code << 8 | bytes[i];
        if (code != kPlaneStartCode) continue;
        planeSeen = true;
        // The top two bits hold the coding type; the loop bound guarantees this byte exists.
        plane(bytes[i + 1] >> 6);
    }
    if (!planeSeen) done_ = true;
    return !done_;
}

void LeadingPictureCounter::plane(int codingType) {
    if (!keySeen_) {
        keySeen_ = true;
        done_ = codingType == kBPlane;
        return;
    }
    if (codingType != kBPlane) {
        done_ = true;
        return;
    }
    ++count_;
    if (count_ >= mostLeading) done_ = true;
}
