/*
 * Fixes the text form of ViewInfo: seventeen whole numbers in a set order, each followed by a
 * space, with a newline at the end. numberedRecord() is the shared yardstick for writing and
 * reading. Reading either replaces the whole record or throws and leaves it as it was, and both
 * the stream operator and fromText() are held to that.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/ZembException.h"
#include "players/media/ViewInfo.h"

namespace {

// Every field a different value, so the text shows where each one goes.
ViewInfo numberedRecord() {
    // Each number is the field's place in the text: the video width is set second here but written
    // seventh. The full-screen flag holds twelfth place and is written as 1.
    ViewInfo info;
    info.setWindowId(1);
    info.setVideoWidth(7);
    info.setVideoHeight(8);
    info.setDisplayX(2);
    info.setDisplayY(3);
    info.setDisplayWidth(4);
    info.setDisplayHeight(5);
    info.setColorKey(6);
    info.setAspectX(9);
    info.setAspectY(10);
    info.setQuality(11);
    info.setFullScreen(true);
    info.setVolume(13);
    info.setTotalTime(14);
    info.setBrightness(15);
    info.setContrast(16);
    info.setSaturation(17);
    return info;
}

}  // namespace

TEST(ViewInfo, DefaultRecordAndItsText) {
    ViewInfo info;
    EXPECT_EQ(info.getQuality(), 4);
    EXPECT_EQ(info.getVolume(), 100);
    EXPECT_FALSE(info.isFullScreen());
    EXPECT_EQ(info.getColorKey(), 0);
    // Only quality (4, in eleventh place) and volume (100, in thirteenth) start at something other
    // than zero.
    EXPECT_EQ(info.toText(), "0 0 0 0 0 0 0 0 0 0 4 0 100 0 0 0 0 \n");

    // Reading into a filled record shows that zeros in the text overwrite old values.
    ViewInfo read = numberedRecord();
    read.fromText(info.toText());
    EXPECT_EQ(read, ViewInfo());
}

TEST(ViewInfo, TextFollowsItsOwnOrderNotTheFieldOrder) {
    const ViewInfo info = numberedRecord();
    EXPECT_EQ(info.toText(), "1 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 17 \n");

    // With just two fields set, 10 lands in second place and 640 in seventh, whatever the order of
    // the setters.
    ViewInfo wide;
    wide.setVideoWidth(640);
    wide.setDisplayX(10);
    EXPECT_EQ(wide.toText(), "0 10 0 0 0 0 640 0 0 0 4 0 100 0 0 0 0 \n");
}

TEST(ViewInfo, ReadingReplacesEveryField) {
    ViewInfo read;
    read.fromText("1 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 17 \n");
    EXPECT_EQ(read, numberedRecord());
    EXPECT_EQ(read.getVideoWidth(), 7);
    EXPECT_EQ(read.getDisplayX(), 2);
    EXPECT_EQ(read.getQuality(), 11);
    EXPECT_TRUE(read.isFullScreen());
    EXPECT_EQ(read.getTotalTime(), 14);
}

TEST(ViewInfo, ExtremeAndNegativeValuesRoundTrip) {
    ViewInfo info;
    info.setColorKey(-1);
    info.setAspectX(-1);
    info.setAspectY(-1);
    // These are the ends of the 32-bit range. One step beyond either end is refused in the bad
    // texts further down.
    info.setWindowId(INT32_MAX);
    info.setBrightness(INT32_MIN);
    info.setContrast(-128);
    ViewInfo read;
    read.fromText(info.toText());
    EXPECT_EQ(read, info);
}

TEST(ViewInfo, ReaderTakesWhitespaceAndReadsOneRecordPerCall) {
    // Tabs, repeated spaces and a line break inside the record all separate numbers, and +17 reads
    // as 17. The first read stops after its seventeenth number, which leaves the next line for the
    // second.
    std::istringstream in("1\t2 3  4\n5 6 7 8 9 10 11 1 13 14 15 16 +17\n0 0 0 0 0 0 0 0 0 0 4 0 100 0 0 0 0 \n");
    ViewInfo first, second;
    in >> first >> second;
    EXPECT_EQ(first, numberedRecord());
    EXPECT_EQ(second, ViewInfo());
}

// A text that is short or not numeric is refused as a whole: the record keeps
// what it held and the reader learns of it by an exception.
TEST(ViewInfo, BadTextLeavesRecordUnchangedAndThrows) {
    // The texts cover missing numbers, letters, a fraction, stray signs, values just outside 32
    // bits, and a full-screen field that is neither 0 nor 1. A number directly followed by
    // letters, as in 17abc, is refused too, not cut to 17.
    const std::string bad[] = {
        "",
        "\n",
        "1 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 \n",
        "1 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 x \n",
        "a 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 17 \n",
        "1 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 17abc \n",
        "1 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 1.5 \n",
        "1 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 - \n",
        "1 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 +-3 \n",
        "2147483648 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 17 \n",
        "-2147483649 2 3 4 5 6 7 8 9 10 11 1 13 14 15 16 17 \n",
        "1 2 3 4 5 6 7 8 9 10 11 2 13 14 15 16 17 \n",
        "1 2 3 4 5 6 7 8 9 10 11 -1 13 14 15 16 17 \n",
        "1 2 3 4 5 6 7 8 9 10 11 true 13 14 15 16 17 \n",
    };
    for (const std::string& text : bad) {
        ViewInfo info = numberedRecord();
        std::istringstream in(text);
        try {
            in >> info;
            ADD_FAILURE() << "accepted: " << text;
        } catch (const FieldParseException& e) {
            EXPECT_EQ(e.getId(), FieldParseException::unhandledFieldParameter);
            EXPECT_EQ(e.getType(), ExceptionType::errorStop);
        }
        // The stream is marked as failed in addition to the exception, so code that checks the
        // stream state notices as well.
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_EQ(info, numberedRecord()) << text;
    }
}

TEST(ViewInfo, FromTextThrowsTheFamilyException) {
    ViewInfo info;
    // Catching the base class is enough for callers of fromText(), and the default record stays
    // untouched.
    EXPECT_THROW(info.fromText("garbage"), ZembException);
    EXPECT_EQ(info, ViewInfo());
}
