#ifndef ZEMB_TOOLS_SECURITY_BASE64URL_H
#define ZEMB_TOOLS_SECURITY_BASE64URL_H

#include <cstddef>
#include <string>
#include <vector>

namespace rpk {

// The kit's base64url text form of enciphered texts and key texts.
//
// Digits "A"-"Z", "a"-"z", "0"-"9", "-", "_" for 0..63, no filler. Whole
// groups of three bytes become four digits, most significant first. The tail
// differs from the usual form: a last group of one or two bytes is taken as
// an 8- or 16-bit number and written as two or three digits split off from
// the right, so the byte 0xFF becomes "D_". n bytes give ceil(8n/6) digits.
//
// Decoding also takes "+" for 62 and "/" for 63 and stops at the first other
// character; c digits give floor(6c/8) bytes (a lone last digit gives none).
class Base64Url {
public:
    static std::string encode(const unsigned char* bytes, std::size_t length);
    static std::string encode(const std::string& bytes);

    // Number of leading characters that are digits of the text form.
    static std::size_t digitCount(const std::string& text);
    // Number of bytes `decode` answers for the text.
    static std::size_t decodedLength(const std::string& text);
    static std::vector<unsigned char> decode(const std::string& text);
};

}  // namespace rpk

#endif
