#ifndef ZEMB_TOOLS_STRINGUTILITY_H
#define ZEMB_TOOLS_STRINGUTILITY_H

#include <string>
#include <vector>

// Static text helpers. All are reentrant.
class StringUtility {
public:
    // The tokens between any of the delimiter characters; runs of delimiters
    // and leading or trailing ones make no empty tokens.
    static std::vector<std::string> split(const std::string& text, const std::string& delimiters);
    // Every `from` character replaced by `to`.
    static std::string replace(const std::string& text, char from, char to);
    // Every `c` removed; the result ends at the first zero byte of the input.
    static std::string remove(const std::string& text, char c);
    // Without one leading `c`.
    static std::string strip(const std::string& text, char c);
    // Each character through the C locale's lower-case table.
    static std::string toLower(const std::string& text);
};

#endif
