#ifndef ZEMB_PLAYERS_SKIN_SKINREADER_H
#define ZEMB_PLAYERS_SKIN_SKINREADER_H

#include <memory>
#include <string>
#include <vector>

#include "players/skin/SkinBudget.h"
#include "players/skin/SkinFile.h"

// Reads a skin description one line at a time and cuts each line into a tag
// and a value: "<x>12</x>" gives the tag "x" and the value "12", "<bitmap>"
// the tag "bitmap", "</bitmap>" the tag "/bitmap". Every element class reads
// itself through this reader and reports faults into its error list, which
// the skin error dialog shows; nothing here throws.
class SkinReader {
public:
    // A numbered list (a "range" line) may name at most this many entries.
    static constexpr int maxRangeCount = 10000;

    SkinReader();
    ~SkinReader();
    SkinReader(const SkinReader&) = delete;
    SkinReader& operator=(const SkinReader&) = delete;

    // Opens the description of the folder (or the memory lines for
    // SkinFile::reservedSkinName); the line number restarts, the errors stay.
    bool open(const std::string& folder);
    bool close();

    // Reads the next line into tag and value; false at the end of the text.
    bool readLine();

    std::string getTag() const { return tag_; }
    std::string getValue() const { return value_; }
    // The first line of the text is line 0; -1 before the first read.
    int getLineNumber() const { return lineNumber_; }

    // The value as a decimal integer in the manner of strtol: blanks, a sign,
    // digits up to the first other character; 0 without digits. Numbers
    // beyond the 32-bit range are held at its ends.
    int getIntValue() const;
    // True exactly for the value "TRUE".
    bool getBoolValue() const;
    // The bounds of a range value "[first-last]"; both 0 without a "-".
    int getRangeStart() const;
    int getRangeEnd() const;
    // True when first..last names no more than maxRangeCount entries (an
    // empty range included); otherwise adds an error and answers false.
    bool checkRange(int first, int last);

    // number in decimal with "0"s in front until it is as long as last in decimal.
    static std::string getZeroPaddedNumber(int number, int last);
    // The pattern with the five characters from its first "[" replaced by
    // text; empty when the pattern holds no "[".
    static std::string replaceRange(const std::string& pattern, const std::string& text);

    // Appends "Parse Error: Line <n>: " + text. Nothing more is added once
    // the skin went beyond its budget: what fails after that only follows
    // from the refusal.
    void addError(const std::string& text);
    std::vector<std::string> getErrors() const { return errors_; }
    // Empties the error list; a loader calls it when it starts a new skin.
    void clearErrors() { errors_.clear(); }

    // The skin's budget (SkinBudget). Every line that opens an element
    // counts as one object; the element readers charge what they make in
    // bulk and the pixels they take. Once a charge goes beyond the budget,
    // the refusal is the last error, readLine answers false and every
    // charge fails. A loader starts each skin with a fresh budget.
    bool charge(int64_t objects, int64_t pixels);
    // Gives back pixels charged for a picture that was then not kept.
    void refund(int64_t pixels) { budget_.refund(pixels); }
    bool isOverBudget() const { return overBudget_; }
    void resetBudget();
    const SkinBudget& getBudget() const { return budget_; }

    // True when the line opens a top-level element ("bitmap", "bitmaps",
    // "bitmapfont", "cursor" or "window" with an empty value).
    bool isTopLevelTag() const;

    // The line source, for filling the memory lines of an older skin.
    SkinFile& getFile() { return *file_; }

    // Cuts one line as readLine does; public for the element tests.
    static void splitLine(const std::string& line, std::string& tag, std::string& value);
    // The leading decimal number of a text as getIntValue reads it.
    static int parseInt(const std::string& text);

private:
    std::unique_ptr<SkinFile> file_;
    int lineNumber_ = -1;
    std::string tag_;
    std::string value_;
    std::vector<std::string> errors_;
    SkinBudget budget_;
    bool overBudget_ = false;
};

#endif
