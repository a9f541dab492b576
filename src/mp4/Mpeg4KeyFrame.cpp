#include "mp4/Mpeg4KeyFrame.h"

bool isMpeg4KeyFrame(const unsigned char* bytes, int64_t length) {
    if (bytes == nullptr || length <= 0) return false;
    // All bits set at first, so that leading zero bytes cannot complete a code.
    uint32_t code = 0xFFFFFFFFu;
    for (int64_t i = 0; i < length; ++i) {
        code = code << 8 | bytes[i];
        if (code != 0x000001B6u) continue;
        return i + 1 < length && (bytes[i + 1] >> 6) == 0;
    }
    return false;
}
