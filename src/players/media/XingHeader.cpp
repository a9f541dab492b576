/*
 * Finds the Xing tag in an MP3 frame, reads the optional fields behind it and turns a percentage
 * into a byte position. parse relies on detect, and both take the tag's place from tagOffset.
 * seekPoint uses the table parse stored, so it needs a parse that left tocFlag set in flags.
 */
#include "players/media/XingHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kSampleRates[4] = {44100, 48000, 32000, 99999};

}  // namespace

// Each byte is widened to unsigned before its shift, as a first byte of 0x80 or more would
// overflow a signed int. Bytes 0, 0, 1, 2 give 258.
uint32_t XingHeader::readBigEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

int32_t XingHeader::tagOffset(const unsigned char* frame, int32_t length) {
    if (frame == nullptr || length < 4) return -1;
    const bool mpeg1 = (frame[1] & 0x08) != 0;
    const bool mono = (frame[3] >> 6) == 3;
    // The tag follows the side information, whose size depends on the kind of frame.
    if (mpeg1) return mono ? 21 : 36;
    // The offsets include the 4-byte frame header: 4 + 9 gives 13 and 4 + 17 gives 21.
    return mono ? 13 : 21;
}

bool XingHeader::detect(const unsigned char* frame, int32_t length) {
    const int32_t at = tagOffset(frame, length);
    return at >= 0 && at + 4 <= length && std::memcmp(frame + at, "Xing", 4) == 0;
}

void XingHeader::parse(const unsigned char* frame, int32_t length) {
    // Only these two are reset: frames, bytes and toc keep earlier values unless their flag bit
    // comes back set.
    flags = 0;
    vbrScale = -1;
    if (!detect(frame, length)) return;
    isMpeg1 = (frame[1] & 0x08) != 0 ? 1 : 0;
    sampleRate = kSampleRates[(frame[2] >> 2) & 3];
    if (isMpeg1 == 0) sampleRate >>= 1;
    int32_t at = tagOffset(frame, length) + 4;
    if (at + 4 > length) return;
    const auto stated = static_cast<int32_t>(readBigEndian32(frame + at));
    at += 4;
    // The fields the flags announce follow in order; the first one cut off
    // by the end of the bytes ends the reading.
    bool cut = false;
    // Each call moves the read position, so the calls below must stay in the stream's order. With
    // the tag at 36 and flags 1 and 4 stated, frames is read at 44 and the table at 48.
    auto next = [&](int32_t flag, int32_t size) -> const unsigned char* {
        if (cut || (stated & flag) == 0) return nullptr;
        if (at + size > length) {
            cut = true;
            return nullptr;
        }
        const unsigned char* field = frame + at;
        at += size;
        flags |= flag;
        return field;
    };
    if (const unsigned char* field = next(framesFlag, 4)) frames = static_cast<int32_t>(readBigEndian32(field));
    if (const unsigned char* field = next(bytesFlag, 4)) bytes = static_cast<int32_t>(readBigEndian32(field));
    if (const unsigned char* field = next(tocFlag, tocSize)) std::memcpy(toc, field, tocSize);
    if (const unsigned char* field = next(vbrScaleFlag, 4)) vbrScale = static_cast<int32_t>(readBigEndian32(field));
}

int64_t XingHeader::seekPoint(double percent, int64_t fileBytes) const {
    if (!(percent >= 0.0)) percent = 0.0;  // NaN as well
    percent = std::min(percent, 100.0);
    const int32_t a = std::min(static_cast<int32_t>(percent), 99);
    const double fa = toc[a];
    // The last entry has no successor, so 256 stands for the end of the stream and 100 percent
    // gives fileBytes. At 50.5 percent, entries of 128 and 132 give 130/256 of the bytes.
    const double fb = a < 99 ? toc[a + 1] : 256.0;
    const double fraction = (fa + (fb - fa) * (percent - a)) * (1.0 / 256.0);
    return static_cast<int64_t>(static_cast<double>(fileBytes) * fraction);
}
