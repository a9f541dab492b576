#ifndef ZEMB_PLAYERS_MEDIA_RIFFBYTES_H
#define ZEMB_PLAYERS_MEDIA_RIFFBYTES_H

#include <cstdint>
#include <cstring>

// Field readers for RIFF data: numbers are little-endian, and four-character
// codes compare as exactly four bytes, case counting.
namespace riff {

inline uint32_t read32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline uint16_t read16(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void write32(unsigned char* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void write16(unsigned char* bytes, uint16_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

// Byte by byte rather than by memcmp, which a sanitizer build intercepts:
// the chunk walk compares every chunk's name with several codes.
inline bool isFourCC(const unsigned char* bytes, const char* code) {
    return bytes[0] == static_cast<unsigned char>(code[0]) && bytes[1] == static_cast<unsigned char>(code[1]) &&
           bytes[2] == static_cast<unsigned char>(code[2]) && bytes[3] == static_cast<unsigned char>(code[3]);
}

// The stream number a data chunk's id begins with, two decimal digits; -1
// when it begins otherwise.
inline int32_t streamNumberOf(const unsigned char* id) {
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9' ? c - '0' : -1; };
    const int tens = digit(id[0]);
    const int ones = digit(id[1]);
    return tens < 0 || ones < 0 ? -1 : tens * 10 + ones;
}

// Whether a data chunk's id is that of a picture ("##dc", "##db") or of
// sound ("##wb"), in either case.
inline bool isPictureId(const unsigned char* id) {
    return (id[2] == 'd' || id[2] == 'D') && (id[3] == 'b' || id[3] == 'B' || id[3] == 'c' || id[3] == 'C');
}
inline bool isSoundId(const unsigned char* id) {
    return (id[2] == 'w' || id[2] == 'W') && (id[3] == 'b' || id[3] == 'B');
}

inline bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a chunk's id is that of a picture or sound chunk of a stream, its
// number in two hexadecimal digits, as readers take it.
inline bool isStreamDataId(const unsigned char* id) {
    return isHexDigit(id[0]) && isHexDigit(id[1]) && (isPictureId(id) || isSoundId(id));
}

inline uint64_t read64(const unsigned char* bytes) {
    return static_cast<uint64_t>(read32(bytes)) | static_cast<uint64_t>(read32(bytes + 4)) << 32;
}

}  // namespace riff

#endif
