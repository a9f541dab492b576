/*
 * Splits, filters and rewrites strings; each function builds a new string or list and leaves its
 * input untouched.
 */
#include "tools/StringUtility.h"

std::vector<std::string> StringUtility::split(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> tokens;
    std::string::size_type start = text.find_first_not_of(delimiters);
    // Each pass starts on a character that is no delimiter, so no token is empty: ",a,,b" split at
    // "," gives "a" and "b", and a text of delimiters alone gives an empty list.
    while (start != std::string::npos) {
        std::string::size_type end = text.find_first_of(delimiters, start);
        tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

std::string StringUtility::replace(const std::string& text, char from, char to) {
    std::string result = text;
    if (from == to) return result;
    for (char& c : result) {
        if (c == from) c = to;
    }
    return result;
}

std::string StringUtility::remove(const std::string& text, char c) {
    std::string result;
    for (char ch : text) {
        if (ch == '\0') break;
        if (ch != c) result += ch;
    }
    return result;
}

std::string StringUtility::strip(const std::string& text, char c) {
    if (!text.empty() && text[0] == c) return text.substr(1);
    return text;
}

std::string StringUtility::toLower(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        // Only the ASCII letters A to Z change; other bytes, such as those of a UTF-8 sequence,
        // stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}
