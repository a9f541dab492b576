/*
 * Fixes the text form in which request settings travel between event source and model: seven
 * words, each followed by a blank, written and read by the stream operators. The words do not
 * follow the order of the constructor, since the query comes first and the port stands before the
 * host.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tools/http/HttpRequestSettings.h"

TEST(HttpRequestSettingsTest, TextFormIsSevenWordsAndReadsBack) {
    HttpRequestSettings settings("h", 80, "/x y", HttpRequestSettings::textXml, "a b", false, false);
    // A blank inside a field is written as "^", because blanks separate the words.
    EXPECT_EQ("a^b 80 h /x^y text/xml false false ", settings.toText());

    std::istringstream in(settings.toText());
    HttpRequestSettings back;
    ASSERT_TRUE(in >> back);
    EXPECT_EQ(settings, back);
}

TEST(HttpRequestSettingsTest, RoundTripKeepsEveryField) {
    // The version check's query of one blank and an escaped sign-up path.
    HttpRequestSettings settings("server.example", 8080, "/join?email=a%26b%40c&fname=J%20R",
                                 HttpRequestSettings::textHtml, " ", true, true);
    std::stringstream text;
    text << settings;
    // A query of one blank becomes a lone "^"; written as it is, the word would vanish and the
    // others would move up.
    EXPECT_EQ("^ 8080 server.example /join?email=a%26b%40c&fname=J%20R text/html true true ", text.str());
    HttpRequestSettings back;
    ASSERT_TRUE(text >> back);
    EXPECT_EQ(settings, back);
    EXPECT_EQ(" ", back.getQuery());
    EXPECT_TRUE(back.getFlag());
    EXPECT_TRUE(back.getEncrypted());
}

TEST(HttpRequestSettingsTest, IncompleteOrBadTextFailsAndKeepsTheRecord) {
    const HttpRequestSettings before("keep", 81, "/keep", HttpRequestSettings::textXml, "q", false, false);
    // Six words instead of seven, then ports that are no number, negative, above 65535 or too
    // large for an int.
    for (const char* text : {"", "^ 80 h /p text/xml false", "^ eighty h /p text/xml false false ",
                             "^ -1 h /p text/xml false false ", "^ 70000 h /p text/xml false false ",
                             "^ 99999999999999999999 h /p text/xml false false "}) {
        HttpRequestSettings settings = before;
        std::istringstream in(text);
        in >> settings;
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_EQ(before, settings) << text;
    }
}

TEST(HttpRequestSettingsTest, OnlyTheWordTrueSetsAFlag) {
    std::istringstream in("q 80 h /p text/xml TRUE 1 ");
    HttpRequestSettings settings;
    // Both flags start as true, so reading "TRUE" and "1" has to clear them, and does so without
    // failing the stream.
    settings.setFlag(true);
    settings.setEncrypted(true);
    ASSERT_TRUE(in >> settings);
    EXPECT_FALSE(settings.getFlag());
    EXPECT_FALSE(settings.getEncrypted());
}
