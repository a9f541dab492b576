/*
 * Turns the text lines of a skin description into the current tag and value, which the element
 * parsers fetch after each successful readLine. Splitting and number conversion are static and
 * keep no state; the value getters work on the latest line. Errors and the budget are shared by
 * the whole skin: once a charge is refused, reading stops and later errors are dropped until
 * resetBudget.
 */
#include "players/skin/SkinReader.h"

#include <climits>
#include <cstdint>

SkinReader::SkinReader() : file_(std::make_unique<SkinFile>()) {}

SkinReader::~SkinReader() = default;

bool SkinReader::open(const std::string& folder) {
    if (!file_->open(folder)) return false;
    lineNumber_ = -1;
    return true;
}

bool SkinReader::close() {
    file_->close();
    lineNumber_ = -1;
    return true;
}

bool SkinReader::readLine() {
    // The number stops short of overflowing; a text of two thousand million
    // lines simply ends there.
    if (overBudget_ || file_->atEnd() || lineNumber_ == INT_MAX) return false;
    tag_.clear();
    value_.clear();
    ++lineNumber_;
    const std::string line = file_->readLine();
    // An empty line that leaves the source at its end is taken as the end of the text, not as a
    // line.
    if (line.empty() && file_->atEnd()) return false;
    splitLine(line, tag_, value_);
    // A line such as "<name></name>" is charged as well, because its value is empty.
    const bool opensElement = !tag_.empty() && tag_[0] != '/' && value_.empty();
    return !opensElement || charge(1, 0);
}

void SkinReader::splitLine(const std::string& line, std::string& tag, std::string& value) {
    tag.clear();
    value.clear();
    if (line.empty() || line[0] == '#') return;
    const size_t open = line.find('<');
    if (open == std::string::npos) return;
    const size_t close = line.find('>');
    if (close == std::string::npos) return;
    tag = close > open ? line.substr(open + 1, close - open - 1) : line.substr(open + 1);
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) return;
    // The value ends two characters before the last "/", leaving out the
    // "<" of the closing tag.
    const long length = static_cast<long>(slash) - static_cast<long>(close) - 2;
    // For "<x>12</x>" close is 2 and the last slash 6, so length is 2 and the value "12"; for
    // "</bitmap>" length is negative and nothing follows the ">", so the value is empty.
    value = length < 0 ? line.substr(close + 1) : line.substr(close + 1, static_cast<size_t>(length));
}

int SkinReader::parseInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Growth stops once the magnitude exceeds 2147483648, so long digit strings cannot
        // overflow 64 bits; "99999999999" stops at 9999999999 and is then cut to INT_MAX.
        if (magnitude <= static_cast<int64_t>(INT_MAX) + 1) magnitude = magnitude * 10 + (text[i] - '0');
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > INT_MAX) return INT_MAX;
    if (result < INT_MIN) return INT_MIN;
    return static_cast<int>(result);
}

int SkinReader::getIntValue() const {
    return parseInt(value_);
}

bool SkinReader::getBoolValue() const {
    return value_ == "TRUE";
}

int SkinReader::getRangeStart() const {
    // "[3-12]" leaves "[3" before the dash and then "3".
    const size_t dash = value_.find('-');
    if (dash == std::string::npos) return 0;
    std::string first = value_.substr(0, dash);
    // The bound stands between the opening bracket and the "-".
    const size_t bracket = first.find('[');
    if (bracket != std::string::npos) first = first.substr(bracket + 1);
    return parseInt(first);
}

int SkinReader::getRangeEnd() const {
    const size_t dash = value_.find('-');
    if (dash == std::string::npos) return 0;
    // parseInt stops at the closing bracket, so "12]" gives 12.
    return parseInt(value_.substr(dash + 1));
}

bool SkinReader::checkRange(int first, int last) {
    if (first > last) return true;
    // Counted in 64 bits, since last - first can exceed an int; 0 to 9999 is 10000 entries and
    // passes, 0 to 10000 does not.
    const int64_t count = static_cast<int64_t>(last) - first + 1;
    if (count <= maxRangeCount) return true;
    addError("Range [" + std::to_string(first) + "-" + std::to_string(last) + "] names more than " +
             std::to_string(maxRangeCount) + " entries!");
    return false;
}

std::string SkinReader::getZeroPaddedNumber(int number, int last) {
    std::string text = std::to_string(number);
    const size_t width = std::to_string(last).size();
    // 7 with last 120 becomes "007"; a number longer than last is left uncut.
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string SkinReader::replaceRange(const std::string& pattern, const std::string& text) {
    const size_t bracket = pattern.find('[');
    if (bracket == std::string::npos) return std::string();
    // Held at the pattern's end, because substr throws beyond it; "digit[0-9].bmp" with text "7"
    // becomes "digit7.bmp".
    const size_t rest = bracket + 5 < pattern.size() ? bracket + 5 : pattern.size();
    return pattern.substr(0, bracket) + text + pattern.substr(rest);
}

void SkinReader::addError(const std::string& text) {
    if (overBudget_) return;
    errors_.push_back("Parse Error: Line " + std::to_string(lineNumber_) + ": " + text);
}

bool SkinReader::charge(int64_t objects, int64_t pixels) {
    if (overBudget_) return false;
    if (budget_.charge(objects, pixels)) return true;
    // Must come before overBudget_ is set, as addError would otherwise drop the refusal.
    addError(SkinBudget::refusal());
    overBudget_ = true;
    return false;
}

void SkinReader::resetBudget() {
    budget_.reset();
    overBudget_ = false;
}

bool SkinReader::isTopLevelTag() const {
    if (!value_.empty()) return false;
    return tag_ == "bitmap" || tag_ == "bitmaps" || tag_ == "bitmapfont" || tag_ == "cursor" || tag_ == "window";
}
