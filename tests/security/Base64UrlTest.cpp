/*
 * Fixes the text form that Base64Url gives to bytes and how it is read back. Whole groups of three
 * bytes become four digits, while a tail of one or two bytes is written as a single number in two
 * or three digits. The decoder also gets text the encoder does not write, because it ends quietly
 * at the first foreign character instead of failing. Random bytes of lengths 0 to 70 then go both
 * ways.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/security/Base64Url.h"

using rpk::Base64Url;

namespace {

std::vector<unsigned char> bytesOf(std::initializer_list<int> values) {
    std::vector<unsigned char> bytes;
    for (int v : values) bytes.push_back(static_cast<unsigned char>(v));
    return bytes;
}

std::string encode(const std::vector<unsigned char>& bytes) { return Base64Url::encode(bytes.data(), bytes.size()); }

}  // namespace

// A tail has its spare zero bits in front, where standard Base64 puts them behind: 0xFF gives D_
// here and would be _w there. An ordinary Base64 routine cannot replace this one once a tail is
// present.
TEST(Base64Url, EncodesGroupsAndRightAlignedTails) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {bytesOf({0xFF}), "D_"},            // digits 3 and 63
        {bytesOf({0x00}), "AA"},
        {bytesOf({0x41}), "BB"},            // 65 = 1 * 64 + 1
        {bytesOf({0x12, 0x34}), "BI0"},     // 0x1234 = 1 * 4096 + 8 * 64 + 52
        {bytesOf({0xFF, 0xFF}), "P__"},
        {bytesOf({'M', 'a', 'n'}), "TWFu"},
        {bytesOf({0xFB, 0xEF, 0xFF}), "--__"},
        {bytesOf({'M', 'a', 'n', 0xFF}), "TWFuD_"},
        {bytesOf({'M', 'a', 'n', 0x12, 0x34}), "TWFuBI0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.bytes), c.text);
        EXPECT_EQ(Base64Url::decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64Url, DecoderTakesPlusAndSlashAndStopsAtAnyOtherCharacter) {
    EXPECT_EQ(Base64Url::decode("++//"), bytesOf({0xFB, 0xEF, 0xFF}));
    EXPECT_EQ(Base64Url::decode("D/"), bytesOf({0xFF}));
    const std::string man = "Man";
    const std::vector<unsigned char> manBytes(man.begin(), man.end());
    // The last text needs its explicit length of 9; without it the string would end at the zero
    // byte and leave the decoder nothing to stop at.
    const std::vector<std::string> texts = {"TWFu TWFu", "TWFu=", "TWFu\nTWFu", "TWFu.", std::string("TWFu\0TWFu", 9)};
    for (const std::string& text : texts) {
        EXPECT_EQ(Base64Url::decode(text), manBytes);
        EXPECT_EQ(Base64Url::decodedLength(text), 3u);
    }
    EXPECT_EQ(Base64Url::decode(" TWFu"), std::vector<unsigned char>());
}

TEST(Base64Url, DecodedLengthIsFloorOfSixCOverEight) {
    // A lone last digit carries no whole byte and is dropped.
    EXPECT_EQ(Base64Url::decode("TWFuA"), bytesOf({'M', 'a', 'n'}));
    const std::size_t expected[] = {0, 0, 1, 2, 3, 3, 4, 5, 6};
    for (std::size_t c = 0; c < 9; ++c) {
        const std::string text(c, 'A');
        EXPECT_EQ(Base64Url::decodedLength(text), expected[c]) << c;
        EXPECT_EQ(Base64Url::decode(text).size(), expected[c]) << c;
    }
}

// 4095 is 0xFFF, of which the single byte keeps 0xFF.
TEST(Base64Url, TailDigitsBeyondTheByteRangeKeepTheirLowBits) {
    // No encoder writes these, but a hostile text may hold them.
    EXPECT_EQ(Base64Url::decode("__"), bytesOf({0xFF}));            // 4095
    EXPECT_EQ(Base64Url::decode("___"), bytesOf({0xFF, 0xFF}));     // 262143
}

TEST(Base64Url, RoundTripsEveryLengthWithTheEncodedSize) {
    std::mt19937 random(7);
    for (std::size_t n = 0; n <= 70; ++n) {
        std::vector<unsigned char> bytes(n);
        for (auto& b : bytes) b = static_cast<unsigned char>(random());
        const std::string text = encode(bytes);
        // This is 8n / 6 rounded up: 1 byte gives 13 / 6 = 2 digits, 3 bytes give 29 / 6 = 4.
        EXPECT_EQ(text.size(), (8 * n + 5) / 6) << n;
        EXPECT_EQ(Base64Url::decodedLength(text), n);
        EXPECT_EQ(Base64Url::decode(text), bytes) << n;
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
}
