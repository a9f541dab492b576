/*
 * Checks how the visitor turns a byte payload into the values of typed name-value elements. Each
 * case puts literal bytes in a Decoder, lets elements accept its visitor one after another, and
 * compares the decoded values, often with the count of bits consumed. The elements share the
 * visitor's one cursor, so the order of the accept calls decides which bytes each of them gets. An
 * element's size or bit count has to be set before it accepts the visitor.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/TypedNameValueElements.h"
#include "mp4/Mpeg4NameValueElementVisitor.h"

namespace {

// Borrows the string's buffer: the pointer holds only while that string lives unchanged.
const unsigned char* bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

struct Decoder {
    // `this->data` is the member; plain `data` would name the parameter, often a temporary that is
    // gone before the first accept.
    explicit Decoder(const std::string& data) : data(data) { visitor.setData(bytes(this->data), this->data.size()); }
    std::string data;
    Mpeg4NameValueElementVisitor visitor;
};

TEST(Mpeg4NameValueElementVisitorTest, IntegersAreBigEndian) {
    // The length is given because the literal holds zero bytes, at the first of which it would
    // otherwise end. The fields take 2 + 3 + 8 + 4 + 1 = 18 bytes.
    Decoder d(std::string("\xFF\xFE\x01\x02\x03\x00\x00\x00\x01\x00\x00\x00\x02\x80\x00\x00\x00\xAB", 18));
    Int16NameValueElement s16("s16");
    UnsignedInt24NameValueElement u24("u24");
    UnsignedInt64NameValueElement u64("u64");
    IntNameValueElement s32("s32");
    UnsignedInt8NameValueElement u8("u8");
    s16.accept(d.visitor);
    u24.accept(d.visitor);
    u64.accept(d.visitor);
    s32.accept(d.visitor);
    u8.accept(d.visitor);
    // 0xFFFE is 65534, less 65536 as a signed 16-bit value.
    EXPECT_EQ(s16.get(), -2);
    EXPECT_EQ(s16.getValue(), "-2");
    EXPECT_EQ(u24.get(), 66051u);
    EXPECT_EQ(u64.get(), (uint64_t{1} << 32) | 2);
    EXPECT_EQ(s32.get(), INT32_MIN);
    EXPECT_EQ(u8.get(), 0xAB);
    EXPECT_EQ(d.visitor.getBitsConsumed(), 18 * 8);
    EXPECT_EQ(d.visitor.getConsumedBits(), 18 * 8);
}

// Half the bytes hold the integer part and half the fraction: 0x0180 / 256 = 1.5 in two bytes,
// 0x01400000 / 65536 = 320 in four. 0xFF00 gives 255, where a signed integer part would give -1.
TEST(Mpeg4NameValueElementVisitorTest, FixedPointHasAnUnsignedIntegerPart) {
    struct Case {
        std::string data;
        int byteSize;  // 0: Float16NameValueElement
        float expected;
    } cases[] = {
        {std::string("\x01\x80", 2), 0, 1.5f},
        {std::string("\xFF\x00", 2), 0, 255.0f},
        {std::string("\x00\x01\x80\x00", 4), 4, 1.5f},
        {std::string("\x01\x40\x00\x00", 4), 4, 320.0f},
        {std::string("\xFF\xFF\x00\x00", 4), 4, 65535.0f},
        {std::string("\x01\x80", 2), 2, 1.5f},
    };
    for (const Case& c : cases) {
        Decoder d(c.data);
        if (c.byteSize == 0) {
            Float16NameValueElement element("f");
            element.accept(d.visitor);
            EXPECT_FLOAT_EQ(element.get(), c.expected);
        } else {
            FloatNameValueElement element("f");
            element.setByteSize(c.byteSize);
            element.accept(d.visitor);
            EXPECT_FLOAT_EQ(element.get(), c.expected);
        }
        EXPECT_EQ(d.visitor.getBitsConsumed(), static_cast<int64_t>(c.data.size()) * 8);
    }
}

TEST(Mpeg4NameValueElementVisitorTest, LongAndBoolArePassedOver) {
    Decoder d("abcde");
    LongNameValueElement longField("l", 7);
    BoolNameValueElement boolField("b", true);
    longField.accept(d.visitor);
    boolField.accept(d.visitor);
    // The value set at construction stays, though the cursor moves on. Only the sum for both
    // fields, 5 bytes, is checked below, not its split.
    EXPECT_EQ(longField.get(), 7);
    EXPECT_TRUE(boolField.get());
    EXPECT_EQ(d.visitor.getBitsConsumed(), 40);
}

TEST(Mpeg4NameValueElementVisitorTest, ByteStringsEndAtTheirFirstZeroButConsumeAll) {
    Decoder d(std::string("vide\0xyzQ", 9));
    UnsignedCharArrayNameValueElement empty("e");
    UnsignedCharArrayNameValueElement text("t");
    text.setSize(8);
    UnsignedCharArrayNameValueElement last("l");
    last.setSize(1);
    empty.accept(d.visitor);
    text.accept(d.visitor);
    // Gets "Q" only because the text before it consumed all its 8 bytes; had it stopped at the
    // zero, this would read "x".
    last.accept(d.visitor);
    ASSERT_NE(empty.getData(), nullptr);
    EXPECT_EQ(empty.getData()[0], 0);
    EXPECT_EQ(empty.getValue(), "");
    EXPECT_EQ(text.getValue(), "vide");
    // Nine bytes for a size of 8: the buffer ends in an added zero, which is also why the element
    // of size 0 has data to point at.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.getData()), 9), std::string("vide\0xyz\0", 9));
    EXPECT_EQ(last.getValue(), "Q");
    EXPECT_EQ(d.visitor.getBitsConsumed(), 72);
}

TEST(Mpeg4NameValueElementVisitorTest, BitFieldsShareBytesMostSignificantFirst) {
    Decoder d(std::string("\xA5\x0F\xF0", 3));
    BitArrayNameValueElement three("a");
    three.setBitCount(3);
    BitArrayNameValueElement five("b");
    five.setBitCount(5);
    BitArrayNameValueElement twelve("c");
    twelve.setBitCount(12);
    three.accept(d.visitor);
    five.accept(d.visitor);
    twelve.accept(d.visitor);
    // 0xA5 is 101 00101, so the 3-bit and the 5-bit field both read 5. The next twelve bits, 0x0F
    // and the high half of 0xF0, make 0x0FF and leave 4 bits.
    EXPECT_EQ(three.getBits(), 5u);
    EXPECT_EQ(five.getBits(), 5u);
    EXPECT_EQ(twelve.getBits(), 0x0FFu);
    EXPECT_EQ(twelve.getValue(), "255");
    EXPECT_EQ(d.visitor.getBitsLeft(), 4);
    // The raw copy is taken at the cursor before any bit is read.
    ASSERT_NE(five.getRawBytes(), nullptr);
    // The 3-bit read had already moved the byte cursor past 0xA5, so this copy starts at the
    // second byte although the field's own bits come from the first.
    EXPECT_EQ(five.getRawBytes()[0], 0x0F);
    EXPECT_EQ(d.visitor.getBitsConsumed(), 20);
}

TEST(Mpeg4NameValueElementVisitorTest, LongBitFieldsKeepTheirLastSixtyFourBits) {
    Decoder d(std::string("\xAA\x01\x02\x03\x04\x05\x06\x07\x08", 9));
    BitArrayNameValueElement wide("w");
    wide.setBitCount(72);
    wide.accept(d.visitor);
    // The leading 0xAA is shifted out at the top: 72 bits are consumed, the last 64 kept.
    EXPECT_EQ(wide.getBits(), 0x0102030405060708u);
    ASSERT_NE(wide.getRawBytes(), nullptr);
    // 72 / 8 + 2 bytes; the two past the payload read as zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wide.getRawBytes()), 11),
              std::string("\xAA\x01\x02\x03\x04\x05\x06\x07\x08\x00\x00", 11));
    EXPECT_EQ(d.visitor.getBitsConsumed(), 72);
}

TEST(Mpeg4NameValueElementVisitorTest, EmptyAndNegativeBitFieldsDecodeToZero) {
    Decoder d(std::string("\xFF\xFF", 2));
    BitArrayNameValueElement none("n");
    BitArrayNameValueElement negative("m");
    // By the raw copy's size rule, -40 / 8 + 2 is below zero, so there is no copy; a count of 0
    // still gets one of 2 bytes.
    negative.setBitCount(-40);
    none.accept(d.visitor);
    negative.accept(d.visitor);
    EXPECT_EQ(none.getBits(), 0u);
    EXPECT_NE(none.getRawBytes(), nullptr);
    EXPECT_EQ(negative.getBits(), 0u);
    EXPECT_EQ(negative.getRawBytes(), nullptr);
    EXPECT_EQ(d.visitor.getBitsConsumed(), 0);
}

TEST(Mpeg4NameValueElementVisitorTest, BytesPastThePayloadReadAsZero) {
    Decoder d(std::string("\x12\x34\x56", 3));
    UnsignedInt32NameValueElement word("w");
    UnsignedInt16NameValueElement after("a");
    UnsignedCharArrayNameValueElement text("t");
    text.setSize(5);
    word.accept(d.visitor);
    after.accept(d.visitor);
    text.accept(d.visitor);
    EXPECT_EQ(word.get(), 0x12345600u);
    EXPECT_EQ(after.get(), 0u);
    EXPECT_EQ(text.getValue(), "");
    // The cursor counts the sizes asked for, 11 bytes, though the payload has 3, so the count can
    // exceed the payload.
    EXPECT_EQ(d.visitor.getBitsConsumed(), (4 + 2 + 5) * 8);
}

TEST(Mpeg4NameValueElementVisitorTest, ByteFieldsAfterABitRunStartAtTheNextByte) {
    Decoder d(std::string("\xE0\x42", 2));
    BitArrayNameValueElement three("a");
    three.setBitCount(3);
    UnsignedInt8NameValueElement byte("b");
    three.accept(d.visitor);
    byte.accept(d.visitor);
    EXPECT_EQ(three.getBits(), 7u);
    // 0xE0 has five unread bits after the first three; a byte field drops them, and no bits are
    // left over afterwards.
    EXPECT_EQ(byte.get(), 0x42);
    EXPECT_EQ(d.visitor.getBitsLeft(), 0);
}

}  // namespace
