#include "players/media/Mpeg4KeyframeIndicator.h"

namespace {

constexpr uint32_t kPlaneStartCode = 0x000001B6;

}  // namespace

bool Mpeg4KeyframeIndicator::isKeyFrame(const unsigned char* bytes, int64_t length) const {
    if (bytes == nullptr || length <= 0) return false;
    // All bits set at first, so leading zero bytes cannot complete a start code.
    uint32_t code = 0xFFFFFFFFu;
    for (int64_t i = 0; i < length; ++i) {
        code = code << 8 | bytes[i];
        if (code != kPlaneStartCode) continue;
        if (i + 1 >= length) return false;
        return (bytes[i + 1] >> 6) == 0;
    }
    return false;
}

bool Mpeg4KeyframeIndicator::isOlderVariantKeyFrame(const unsigned char* bytes, int64_t length) const {
    return bytes != nullptr && length > 0 && (bytes[0] >> 6) == 0 && ((bytes[0] >> 1) & 0x1F) != 0;
}
