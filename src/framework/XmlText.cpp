/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, keeping no state between calls.
 * Towards UTF-16, decodeUtf8 reads and checks a code point and toXml writes it as one unit or a
 * surrogate pair. In the other direction, fromXml joins pairs and appendUtf8 writes the bytes.
 */
#include "framework/XmlText.h"

#include <cstdint>

namespace XmlText {

namespace {

const char32_t replacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point at text[pos]; advances pos past what it used. A
// malformed sequence uses up one byte and gives U+FFFD.
char32_t decodeUtf8(const std::string& text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t extra;
    char32_t code;
    char32_t minimum;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        code = lead & 0x1F;
        // The smallest code that needs this length; the check after the loop uses it to reject
        // overlong forms.
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return replacement;
    }
    // The last byte needed is at pos + extra. For a text that ends after E2 82, 0 + 2 >= 2 holds,
    // so E2 gives one U+FFFD and 82, read next as a lead, gives another.
    if (pos + extra >= text.size()) {
        ++pos;
        return replacement;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(byte)) {
            // Only the lead is given up, so the byte that broke the sequence is decoded afresh: C3
            // 41 gives U+FFFD and then "A".
            ++pos;
            return replacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte & 0x3F);
    }
    // Rejects overlong forms (C0 80 would give 0), codes above the Unicode range and encoded
    // surrogates (ED A0 80 would give 0xD800), which toXml would otherwise emit as a lone half.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return replacement;
    }
    pos += extra + 1;
    return code;
}

// Callers pass no surrogates and nothing above 0x10FFFF, so four bytes are enough.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::u16string toXml(const std::string& text) {
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit: four bytes become at most a
    // pair.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t code = decodeUtf8(text, pos);
        if (code < 0x10000) {
            out += static_cast<char16_t>(code);
        } else {
            // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
            const char32_t offset = code - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
    return out;
}

std::string fromXml(const char16_t* text, std::size_t length) {
    std::string out;
    if (text == nullptr) return out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        // The length test comes before text[i + 1] is read, so a high half at the very end counts
        // as lone.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, replacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Needs a zero-terminated text; the overload with a length also carries zero units through.
std::string fromXml(const char16_t* text) {
    if (text == nullptr) return std::string();
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return fromXml(text, length);
}

}  // namespace XmlText
