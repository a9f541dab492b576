/*
 * Checks how a skin description goes from raw text to lines, from lines to tag and value pairs,
 * and from values to numbers, booleans and ranges. The pure text helpers are called statically on
 * SkinReader. The other value tests hand a small text to DescriptionReader and must call readLine
 * before a getter has a line to work on. The remaining tests drive SkinFile or SkinReader through
 * open, read and close, since line numbers, the end of the text and collected errors depend on
 * that order.
 */
#include <gtest/gtest.h>

#include <climits>

#include "SkinTestSupport.h"
#include "players/skin/SkinFile.h"
#include "players/skin/SkinReader.h"

using skin_test::DescriptionReader;

namespace {

struct LineCase {
    const char* line;
    const char* tag;
    const char* value;
};

TEST(SkinReaderLines, CutsEachLineIntoTagAndValue) {
    const LineCase cases[] = {
        {"<x>12</x>\n", "x", "12"},
        {"  <file>images/main.bmp</file>\n", "file", "images/main.bmp"},
        {"\t <x>5</x>", "x", "5"},
        {"<caption></caption>", "caption", ""},
        {"<bitmap>\n", "bitmap", ""},
        {"</bitmap>\n", "/bitmap", "\n"},
        {"</x>", "/x", ""},
        {"<x/>", "x/", ""},
        {"# <x>1</x>", "", ""},
        {"", "", ""},
        {"free text\n", "", ""},
        {"<x no closing bracket", "", ""},
        {"<file>dir/sub/a.bmp", "file", "dir/su"},
        {"<x>a/b", "x", ""},
        {"<name> main </name>", "name", " main "},
        {"<x>12</x>\r\n", "x", "12"},
        {"<x>5 < 6 > 4</x>", "x", "5 < 6 > 4"},
        {"a>b<c\n", "c\n", ""},
        {"<a#b>c</a#b>", "a#b", "c"},
    };
    for (const LineCase& c : cases) {
        // Both outputs start filled, so the rows that expect empty strings prove that splitLine
        // clears them even when it finds no tag.
        std::string tag = "old";
        std::string value = "old";
        SkinReader::splitLine(c.line, tag, value);
        EXPECT_EQ(tag, c.tag) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

// Text after the digits is ignored, and text without leading digits gives 0, as does a blank
// between sign and digits. 99999999999 fits a 64-bit long, so the result has to be clamped to the
// range of int itself.
TEST(SkinReaderValues, IntegersReadLikeStrtolAndStopAtTheRangeEnds) {
    const std::pair<const char*, int> cases[] = {
        {" -12abc", -12}, {"abc", 0}, {"", 0}, {"+7", 7}, {" main ", 0}, {" 12 ", 12}, {"\t\n42", 42},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"- 5", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SkinReader::parseInt(text), expected) << text;
}

TEST(SkinReaderValues, BooleansRangesPaddingAndPatterns) {
    // Only the exact text TRUE counts: lower case, a trailing blank or an extra letter all read as
    // false.
    const std::pair<const char*, bool> booleans[] = {{"TRUE", true}, {"true", false}, {"TRUE ", false},
                                                     {"TRUEX", false}, {"", false}};
    for (const auto& [value, expected] : booleans) {
        DescriptionReader d(std::string("<b>") + value + "</b>\n");
        ASSERT_TRUE(d.reader.readLine());
        EXPECT_EQ(d.reader.getBoolValue(), expected) << value;
    }

    struct Range {
        const char* value;
        int start;
        int end;
    };
    // The brackets may be missing, but the dash may not: "1-5" gives 1 and 5, "9]" gives 0 and 0.
    // A dash right after the bracket separates and is no sign, so "[-3]" runs from 0 to 3.
    const Range ranges[] = {{"[1-9]", 1, 9},   {"[8-10]", 8, 10},     {"[12-100]", 12, 100},
                            {"9]", 0, 0},      {"", 0, 0},            {"1-5", 1, 5},
                            {"[-3]", 0, 3},    {"[0-2000000000]", 0, 2000000000}};
    for (const Range& r : ranges) {
        DescriptionReader d(std::string("<range>") + r.value + "</range>\n");
        ASSERT_TRUE(d.reader.readLine());
        EXPECT_EQ(d.reader.getRangeStart(), r.start) << r.value;
        EXPECT_EQ(d.reader.getRangeEnd(), r.end) << r.value;
    }

    // The second argument only sets the width through its number of digits: 100 has three, so 3
    // becomes "003". Longer numbers are not cut, and a minus sign takes up one place, with the
    // zeros put before it.
    EXPECT_EQ(SkinReader::getZeroPaddedNumber(7, 12), "07");
    EXPECT_EQ(SkinReader::getZeroPaddedNumber(12, 12), "12");
    EXPECT_EQ(SkinReader::getZeroPaddedNumber(3, 100), "003");
    EXPECT_EQ(SkinReader::getZeroPaddedNumber(123, 9), "123");
    EXPECT_EQ(SkinReader::getZeroPaddedNumber(-5, 100), "0-5");

    // Five characters from the opening bracket on are replaced, whatever they are. "[1-10]" has
    // six, so its closing bracket stays behind: "frame12].png". A pattern without a bracket gives
    // an empty string, not the pattern.
    EXPECT_EQ(SkinReader::replaceRange("frame[1-9].bmp", "07"), "frame07.bmp");
    EXPECT_EQ(SkinReader::replaceRange("frame.bmp", "07"), "");
    EXPECT_EQ(SkinReader::replaceRange("frame[nnn].png", "12"), "frame12.png");
    EXPECT_EQ(SkinReader::replaceRange("frame[1-10].png", "12"), "frame12].png");
    EXPECT_EQ(SkinReader::replaceRange("a[1-", "x"), "ax");
    EXPECT_EQ(SkinReader::replaceRange("[1-9]", "5"), "5");
}

TEST(SkinReaderValues, ANumberedListFillsItsPatternFromTheBounds) {
    DescriptionReader d("<range>[8-10]</range>\n");
    ASSERT_TRUE(d.reader.readLine());
    std::vector<std::string> names;
    // The upper bound ends the loop and also sets the padding: 10 has two digits, so 8 becomes
    // "08". The 1 and 9 in the pattern play no part.
    const int last = d.reader.getRangeEnd();
    for (int i = d.reader.getRangeStart(); i <= last; ++i) {
        names.push_back(SkinReader::replaceRange("anim[1-9].bmp", SkinReader::getZeroPaddedNumber(i, last)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"anim08.bmp", "anim09.bmp", "anim10.bmp"}));
}

TEST(SkinReaderValues, ARangeOfMoreThanTheLimitIsReportedAndRefused) {
    DescriptionReader d("<range>[0-2000000000]</range>\n");
    ASSERT_TRUE(d.reader.readLine());
    // Both bounds count, so 1 to maxRangeCount is exactly the limit and still passes. A reversed
    // range names no entries and passes too.
    EXPECT_TRUE(d.reader.checkRange(1, SkinReader::maxRangeCount));
    EXPECT_TRUE(d.reader.checkRange(5, 1));
    EXPECT_TRUE(d.reader.getErrors().empty());
    EXPECT_FALSE(d.reader.checkRange(d.reader.getRangeStart(), d.reader.getRangeEnd()));
    // This range holds 2^32 entries, a count that does not fit an int, so the size has to be
    // worked out in a wider type.
    EXPECT_FALSE(d.reader.checkRange(INT_MIN, INT_MAX));
    ASSERT_EQ(d.reader.getErrors().size(), 2u);
    EXPECT_EQ(d.reader.getErrors()[0], "Parse Error: Line 0: Range [0-2000000000] names more than 10000 entries!");
}

TEST(SkinReaderLines, LineNumbersErrorsAndTheEndOfTheText) {
    DescriptionReader d("<skin>\n# comment\n\n<x>1</x>\n<y>2</y>\n");
    SkinReader& reader = d.reader;
    // Numbers start at 0 with the first line read; -1 means that none has been read yet.
    EXPECT_EQ(reader.getLineNumber(), -1);
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.getTag(), "skin");
    EXPECT_TRUE(reader.isTopLevelTag() == false);
    reader.addError("first");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.getTag(), "y");
    EXPECT_EQ(reader.getLineNumber(), 4);
    reader.addError("second");
    // The last line ends with a line break: it is read once, then the end.
    EXPECT_FALSE(reader.readLine());
    EXPECT_EQ(reader.getTag(), "");
    // The failed read after the final line break still moves the number from 4 to 5, but further
    // ones leave it there.
    EXPECT_EQ(reader.getLineNumber(), 5);
    EXPECT_FALSE(reader.readLine());
    EXPECT_EQ(reader.getLineNumber(), 5);
    EXPECT_EQ(reader.getErrors(),
              (std::vector<std::string>{"Parse Error: Line 0: first", "Parse Error: Line 4: second"}));

    // Opening again restarts the numbers and keeps the errors.
    ASSERT_TRUE(reader.open(d.folder.path()));
    EXPECT_EQ(reader.getLineNumber(), -1);
    EXPECT_EQ(reader.getErrors().size(), 2u);
    reader.clearErrors();
    EXPECT_TRUE(reader.getErrors().empty());
    EXPECT_TRUE(reader.close());
    EXPECT_EQ(reader.getLineNumber(), -1);
    EXPECT_FALSE(reader.readLine());
}

TEST(SkinReaderLines, WithoutAFinalLineBreakTheLastLineKeepsItsNumber) {
    DescriptionReader d("<a>1</a>\n<b>2</b>");
    ASSERT_TRUE(d.reader.readLine());
    ASSERT_TRUE(d.reader.readLine());
    EXPECT_EQ(d.reader.getValue(), "2");
    // Here the end was already met while reading "2", so the failed read changes neither number
    // nor value.
    EXPECT_FALSE(d.reader.readLine());
    EXPECT_EQ(d.reader.getLineNumber(), 1);
    EXPECT_EQ(d.reader.getValue(), "2");
}

// The sixth line has a listed tag but carries a value, and layer is no top-level tag, so both give
// false.
TEST(SkinReaderLines, TopLevelTagsOpenElementsOnlyWithoutAValue) {
    DescriptionReader d("<bitmap>\n<bitmaps>\n<bitmapfont>\n<cursor>\n<window>\n<bitmap>x</bitmap>\n<layer>\n");
    for (bool expected : {true, true, true, true, true, false, false}) {
        ASSERT_TRUE(d.reader.readLine());
        EXPECT_EQ(d.reader.isTopLevelTag(), expected) << d.reader.getTag();
    }
}

TEST(SkinFileLines, LinesArriveWholeOrInPiecesOfTheBufferSize) {
    TempFolder folder;
    SkinFile file;
    folder.write("skin.zeml", std::string(2500, 'a') + "\n");
    ASSERT_TRUE(file.open(folder.path()));
    // 2500 letters arrive as 1023 + 1023 + 454, and only the last piece carries the line break.
    EXPECT_EQ(file.readLine(), std::string(1023, 'a'));
    EXPECT_EQ(file.readLine(), std::string(1023, 'a'));
    EXPECT_EQ(file.readLine(), std::string(454, 'a') + "\n");
    // The end shows only once a read runs into it, so a text with a final line break takes one
    // more, empty read.
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(file.readLine(), "");
    EXPECT_TRUE(file.atEnd());
    file.close();

    folder.write("skin.zeml", "<skin>");
    ASSERT_TRUE(file.open(folder.path()));
    EXPECT_EQ(file.readLine(), "<skin>");
    EXPECT_TRUE(file.atEnd());
    file.close();

    folder.write("skin.zeml", "<skin>\n");
    ASSERT_TRUE(file.open(folder.path()));
    EXPECT_EQ(file.readLine(), "<skin>\n");
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(file.readLine(), "");
    EXPECT_TRUE(file.atEnd());
    file.close();

    folder.write("skin.zeml", "");
    ASSERT_TRUE(file.open(folder.path()));
    EXPECT_EQ(file.readLine(), "");
    EXPECT_TRUE(file.atEnd());
    file.close();

    // A zero byte does not cut the line short.
    folder.write("skin.zeml", std::string("<x>a\0b</x>\n", 11));
    ASSERT_TRUE(file.open(folder.path()));
    // The length 11 is passed because a string built from the bare literal would stop at the zero
    // byte.
    EXPECT_EQ(file.readLine(), std::string("<x>a\0b</x>\n", 11));
}

TEST(SkinFileLines, AMissingDescriptionIsReportedOnceOnStandardOutput) {
    TempFolder folder;
    SkinFile file;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(file.open(folder.path()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening skinfile\n");
    // A failed open counts as being at the end, so a loop that reads until atEnd stops at once.
    EXPECT_TRUE(file.atEnd());

    SkinReader reader;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(reader.open(folder.path() + "/missing"));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(reader.readLine());
}

TEST(SkinFileLines, TheReservedNameReadsTheLinesHeldInMemory) {
    SkinFile file;
    // No lines were set, yet opening succeeds; the end is reached without a read.
    ASSERT_TRUE(file.open(SkinFile::reservedSkinName));
    EXPECT_TRUE(file.atEnd());
    file.close();

    SkinReader reader;
    // These lines carry no line breaks, and the end follows right after the second one.
    reader.getFile().setMemoryLines({"<skin>", "<x>3</x>"});
    ASSERT_TRUE(reader.open("[vorta]"));
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.getTag(), "skin");
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.getIntValue(), 3);
    EXPECT_FALSE(reader.readLine());
    // Closing rewinds the memory lines.
    reader.close();
    // The lines are not set again: they outlast close and are read from the first one.
    ASSERT_TRUE(reader.open("[vorta]"));
    ASSERT_TRUE(reader.readLine());
    EXPECT_EQ(reader.getTag(), "skin");
}

}  // namespace
