/*
 * Converts bytes to base64 text with the URL digits and back, without "=" padding. Full groups map
 * three bytes to four digits; one or two leftover bytes become two or three digits, aligned to the
 * right. `encode` and `decode` must agree on that alignment. Decoding works on the leading run of
 * digits that `digitCount` measures.
 */
#include "tools/security/Base64Url.h"

#include <cstdint>

namespace rpk {

namespace {

const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of a digit, or -1 for a character that ends the text.
int digitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    // Accepts the digits of the standard alphabet as well as the URL ones; `encode` writes "-" and
    // "_".
    if (c == '-' || c == '+') return 62;
    if (c == '_' || c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Url::encode(const unsigned char* bytes, std::size_t length) {
    std::string text;
    // Rounds up to whole digits: 1, 2 and 3 bytes need 2, 3 and 4.
    text.reserve((length * 8 + 5) / 6);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // The bytes 0x41 0x42 0x43 split into 16, 20, 9 and 3, written "QUJD".
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += digits[(group >> 18) & 63];
        text += digits[(group >> 12) & 63];
        text += digits[(group >> 6) & 63];
        text += digits[group & 63];
    }
    const std::size_t rest = length - i;
    // The low six bits go into the last digit, whereas RFC 4648 fills up with zero bits on the
    // right. The single byte 0x41 gives "BB" here, not "QQ".
    if (rest == 1) {
        const uint32_t value = bytes[i];
        text += digits[value >> 6];
        text += digits[value & 63];
    } else if (rest == 2) {
        const uint32_t value = (uint32_t(bytes[i]) << 8) | bytes[i + 1];
        text += digits[value >> 12];
        text += digits[(value >> 6) & 63];
        text += digits[value & 63];
    }
    return text;
}

std::string Base64Url::encode(const std::string& bytes) {
    return encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::size_t Base64Url::digitCount(const std::string& text) {
    std::size_t count = 0;
    while (count < text.size() && digitValue(text[count]) >= 0) ++count;
    return count;
}

std::size_t Base64Url::decodedLength(const std::string& text) {
    // Rounds down: 2 digits hold 1 byte, 3 hold 2, and a single leftover digit holds none, just as
    // `decode` drops it.
    return digitCount(text) * 6 / 8;
}

std::vector<unsigned char> Base64Url::decode(const std::string& text) {
    const std::size_t count = digitCount(text);
    std::vector<unsigned char> bytes;
    bytes.reserve(count * 6 / 8);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint32_t group = (uint32_t(digitValue(text[i])) << 18) | (uint32_t(digitValue(text[i + 1])) << 12) |
                               (uint32_t(digitValue(text[i + 2])) << 6) | uint32_t(digitValue(text[i + 3]));
        // The casts keep the low eight bits, so no mask is needed.
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        bytes.push_back(static_cast<unsigned char>(group >> 8));
        bytes.push_back(static_cast<unsigned char>(group));
    }
    // A tail digit pair or triple that no encoder writes (a value above 8 or
    // 16 bits) keeps its low bits.
    const std::size_t rest = count - i;
    if (rest == 2) {
        const uint32_t value = (uint32_t(digitValue(text[i])) << 6) | uint32_t(digitValue(text[i + 1]));
        bytes.push_back(static_cast<unsigned char>(value));
    } else if (rest == 3) {
        const uint32_t value = (uint32_t(digitValue(text[i])) << 12) | (uint32_t(digitValue(text[i + 1])) << 6) |
                               uint32_t(digitValue(text[i + 2]));
        // "EFC" has the values 4, 5 and 2, which make 0x4142 and so the bytes 0x41 and 0x42.
        bytes.push_back(static_cast<unsigned char>(value >> 8));
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

}  // namespace rpk
