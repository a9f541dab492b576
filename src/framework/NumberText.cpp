/*
 * Converts between numbers and decimal text on top of the C library. The 32-bit readers parse at
 * 64 bits and then narrow, so wide input wraps instead of being rejected; a caller that must
 * reject bad text asks isInteger first.
 */
#include "framework/NumberText.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace NumberText {

namespace {

// strtoll/strtoull already skip white space, accept a sign, stop at the first
// non-digit and saturate on overflow; narrowing then keeps the low bits.
int64_t readSigned64(const std::string& text) {
    errno = 0;
    return std::strtoll(text.c_str(), nullptr, 10);
}

uint64_t readUnsignedRaw(const std::string& text) {
    errno = 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace

// The casts through unsigned types keep the low 32 bits: "4294967297" gives 1 and "3000000000"
// gives -1294967296.
int32_t readInt(const std::string& text) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(readSigned64(text))));
}

uint32_t readUnsigned(const std::string& text) { return static_cast<uint32_t>(readUnsignedRaw(text)); }

uint64_t readUnsigned64(const std::string& text) { return readUnsignedRaw(text); }

float readFloat(const std::string& text) {
    errno = 0;
    return std::strtof(text.c_str(), nullptr);
}

// The end pointer must have moved, which rejects "", and must stand at the terminator, which
// rejects "12x". The second pass admits values above the signed limit, such as
// "18446744073709551615". Since errno is only set on failure, it is cleared before each pass.
bool isInteger(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    std::strtoll(begin, &end, 10);
    if (end != begin && *end == '\0' && errno == 0) return true;
    errno = 0;
    std::strtoull(begin, &end, 10);
    return end != begin && *end == '\0' && errno == 0;
}

std::string formatInt(int64_t value) {
    // The longest 64-bit value takes 20 characters plus the terminator, so 32 bytes suffice.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
    return buffer;
}

std::string formatUnsigned(uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, value);
    return buffer;
}

std::string formatFloat(double value) {
    // The first call only measures, since a large double can need over 300 characters. For 1.5 it
    // returns 8; the text gets 9 bytes for the terminator and is then cut back to "1.500000".
    int length = std::snprintf(nullptr, 0, "%f", value);
    if (length <= 0) return "0.000000";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%f", value);
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace NumberText
