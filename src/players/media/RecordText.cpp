/*
 * Turns words of text into 32-bit integers: readInt takes one word off the stream and hands it to
 * parseInt, which alone decides what counts as a number.
 */
#include "players/media/RecordText.h"

#include <charconv>
#include <istream>

namespace RecordText {

bool parseInt(const std::string& text, int32_t& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a minus but no plus; the stream readers took both.
    if (first != last && *first == '+') {
        ++first;
        // from_chars would accept the minus left after the plus, so "+-5" would pass as -5.
        if (first != last && *first == '-') return false;
    }
    int32_t parsed = 0;
    const auto result = std::from_chars(first, last, parsed);
    // Empty text and a lone "+" fail here too.
    if (result.ec != std::errc() || result.ptr != last) return false;
    value = parsed;
    return true;
}

bool readInt(std::istream& in, int32_t& value) {
    std::string word;
    if (!(in >> word)) return false;
    if (parseInt(word, value)) return true;
    in.setstate(std::ios::failbit);
    return false;
}

}  // namespace RecordText
