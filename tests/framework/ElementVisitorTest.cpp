/*
 * Checks two visitors that carry element values to and from other forms: one writes XML
 * attributes, the other writes or reads words in a string stream. Both work through
 * element.accept, and both need their target, a DOM element or a stream, set first. ElementSet
 * supplies one element of each supported class in a fixed order, and the stream form depends on
 * it, since it stores values without names. Bit arrays are refused by both visitors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "framework/NameValueElement.h"
#include "framework/StringStreamNameValueElementVisitor.h"
#include "framework/TypedNameValueElements.h"
#include "framework/XmlNameValueElementVisitor.h"
#include "framework/XmlText.h"
#include "framework/XmlUtility.h"
#include "framework/ZembException.h"

namespace {

// The copy includes the closing zero byte, while callers set the size without it. The array comes
// from new[], as setData expects of a buffer it later releases.
unsigned char* bytes(const std::string& text) {
    auto* data = new unsigned char[text.size() + 1];
    std::memcpy(data, text.data(), text.size() + 1);
    return data;
}

// One element of every class the visitors write, with distinct values.
struct ElementSet {
    ElementSet() {
        int16.set(-12);
        // 65 shows the difference between the two visitors: XML gets the text "65", the stream
        // gets the single byte 'A'.
        uint8.set(65);
        uint16.set(65535);
        uint24.set(70000);
        uint64.set(0x4847464544434241ull);  // the bytes "ABCDEFGH"
        float16.set(0.25f);
        chars.setData(bytes("raw"));
        chars.setSize(3);
    }
    // The order matters: it fixes the order of the words in the stream, and the round-trip test
    // pairs two sets by index. The pointers are valid only while the set lives.
    std::vector<NameValueElement*> all() {
        return {&text, &int16, &integer, &longValue, &flag, &float16, &floating, &uint8, &uint16, &uint24, &uint32,
                &uint64, &chars};
    }

    StringNameValueElement text{"text", "word"};
    Int16NameValueElement int16{"int16"};
    IntNameValueElement integer{"initialSize", 25};
    LongNameValueElement longValue{"long", -7};
    BoolNameValueElement flag{"flag", true};
    Float16NameValueElement float16{"float16"};
    FloatNameValueElement floating{"float", 1.5f};
    UnsignedInt8NameValueElement uint8{"uint8"};
    UnsignedInt16NameValueElement uint16{"uint16"};
    UnsignedInt24NameValueElement uint24{"uint24"};
    UnsignedInt32NameValueElement uint32{"uint32", 4000000000u};
    UnsignedInt64NameValueElement uint64{"uint64"};
    UnsignedCharArrayNameValueElement chars{"chars"};
};

class XmlVisitorTest : public ::testing::Test {
protected:
    XmlVisitorTest() : document(XmlUtility::createDocument("", "Object")) {
        // The visitor gets a plain pointer to the root, which belongs to the document, so the
        // document must stay alive while elements are visited.
        visitor.setElement(document->getDocumentElement());
    }
    std::string attribute(const std::string& name) {
        return XmlUtility::getAttributeValue(document->getDocumentElement(), name);
    }
    std::string written() {
        std::unique_ptr<RawXml> raw = xml.writeNode(document.get());
        return raw ? raw->getData() : "<null>";
    }

    XmlUtility xml;
    DomDocumentPtr document;
    XmlNameValueElementVisitor visitor;
};

}  // namespace

TEST_F(XmlVisitorTest, EveryElementBecomesAnAttributeHoldingItsText) {
    ElementSet set;
    for (NameValueElement* element : set.all()) element->accept(visitor);
    EXPECT_EQ(visitor.getElement(), document->getDocumentElement());
    // Numbers appear as their value text, hence "0.250000" here but 0.25 in the stream. The byte
    // array is the exception: its bytes "raw" are written, not its value text.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"text", "word"},      {"int16", "-12"},    {"initialSize", "25"},         {"long", "-7"},
        {"flag", "true"},      {"float16", "0.250000"}, {"float", "1.500000"}, {"uint8", "65"},
        {"uint16", "65535"},   {"uint24", "70000"}, {"uint32", "4000000000"},
        {"uint64", std::to_string(0x4847464544434241ull)}, {"chars", "raw"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(attribute(name), value) << name;
    // The equal count shows that no attribute beyond the expected ones was written.
    EXPECT_EQ(document->getDocumentElement()->getAttributes()->getLength(), expected.size());
}

TEST_F(XmlVisitorTest, CharArrayStopsAtTheFirstZeroByte) {
    UnsignedCharArrayNameValueElement chars("chars");
    // The zero at index 1 ends the text although the size is 3, so 'b' is lost.
    chars.setData(new unsigned char[3]{'a', 0, 'b'});
    chars.setSize(3);
    chars.accept(visitor);
    EXPECT_EQ(attribute("chars"), "a");
    // An element without data gives an empty attribute, not an error.
    UnsignedCharArrayNameValueElement empty("empty");
    empty.accept(visitor);
    EXPECT_EQ(written(), "<Object chars=\"a\" empty=\"\"/>");
}

TEST_F(XmlVisitorTest, SameNameTwiceKeepsTheLaterValueAndValuesAreEscaped) {
    StringNameValueElement first("name", "first");
    StringNameValueElement second("name", "a&b \"c\" <d>");
    first.accept(visitor);
    second.accept(visitor);
    // The second value replaces the first. Ampersand, quote and "<" are escaped, while ">" may
    // stand as it is in an attribute value.
    EXPECT_EQ(written(), "<Object name=\"a&amp;b &quot;c&quot; &lt;d>\"/>");
}

TEST_F(XmlVisitorTest, Failures) {
    BitArrayNameValueElement bits("bits");
    try {
        bits.accept(visitor);
        FAIL() << "no exception";
    } catch (const VisitorConfigurationException& e) {
        EXPECT_EQ(e.getType(), ExceptionType::errorStop);
        EXPECT_EQ(e.getId(), VisitorConfigurationException::visitorMethodNotImplemented);
        EXPECT_EQ(e.getMessage(), "XmlNameValueElementVisitor::visitBitArrayNameValueElement()");
    }
    // The refused visit leaves the root element without attributes.
    EXPECT_EQ(written(), "<Object/>");

    // An XML name cannot contain blanks, so the DOM refuses the attribute.
    StringNameValueElement badName("not a name", "x");
    EXPECT_THROW(badName.accept(visitor), XmlException);

    XmlNameValueElementVisitor unset;
    IntNameValueElement number("n", 1);
    EXPECT_THROW(number.accept(unset), ExecutionException);
}

namespace {

// A new visitor starts in writing mode, so only the stream has to be set. The elements are written
// in the order given.
std::string writeAll(std::vector<NameValueElement*> elements) {
    std::stringstream stream;
    StringStreamNameValueElementVisitor visitor;
    visitor.setStream(&stream);
    EXPECT_FALSE(visitor.isReading());
    for (NameValueElement* element : elements) element->accept(visitor);
    return stream.str();
}

// Words are assigned by position alone, so the elements must come in the order in which they were
// written; their old values are overwritten.
void readAll(const std::string& text, std::vector<NameValueElement*> elements) {
    std::stringstream stream(text);
    StringStreamNameValueElementVisitor visitor;
    visitor.setStream(&stream);
    visitor.setReading(true);
    EXPECT_EQ(visitor.getStream(), &stream);
    for (NameValueElement* element : elements) element->accept(visitor);
}

}  // namespace

TEST(StringStreamVisitor, WritesBlankSeparatedValuesAndReadsThemBack) {
    ElementSet original;
    const std::string text = writeAll(original.all());
    // Each value is followed by a blank, even the last. The 8-bit value is one raw byte, and the
    // 64-bit value is eight raw bytes, lowest first: 0x41 is 'A' and 0x48 is 'H'.
    EXPECT_EQ(text, "word -12 25 -7 true 0.25 1.5 A 65535 70000 4000000000 ABCDEFGH raw ");

    // A new set already holds the same values as the original, so they are cleared first;
    // otherwise a read that did nothing would pass.
    ElementSet copy;
    copy.text.setValue("");
    copy.int16.set(0);
    copy.integer.set(0);
    copy.longValue.set(0);
    copy.flag.set(false);
    copy.float16.set(0);
    copy.floating.set(0);
    copy.uint8.set(0);
    copy.uint16.set(0);
    copy.uint24.set(0);
    copy.uint32.set(0);
    copy.uint64.set(0);
    copy.chars.setData(nullptr);
    copy.chars.setSize(0);
    readAll(text, copy.all());
    std::vector<NameValueElement*> before = original.all();
    std::vector<NameValueElement*> after = copy.all();
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i]->getValue(), before[i]->getValue()) << before[i]->getName();
    }
    EXPECT_EQ(copy.uint64.get(), original.uint64.get());
    // The byte array's value text does not reflect its data, so the loop above cannot prove this
    // element and its size and bytes are checked separately.
    ASSERT_EQ(copy.chars.getSize(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.chars.getData()), 3), "raw");
}

TEST(StringStreamVisitor, ReadingEdgeCases) {
    // A value with a blank is written whole but read back in two pieces.
    StringNameValueElement spaced("a", "two words");
    StringNameValueElement next("b", "x");
    const std::string text = writeAll({&spaced, &next});
    EXPECT_EQ(text, "two words x ");
    // The first element takes "two" and the second takes "words", which leaves "x" unread.
    readAll(text, {&spaced, &next});
    EXPECT_EQ(spaced.getValue(), "two");
    EXPECT_EQ(next.getValue(), "words");

    // A blank byte is written but cannot be read back.
    UnsignedInt8NameValueElement blank("blank");
    blank.set(32);
    UnsignedInt8NameValueElement after("after");
    after.set(66);
    const std::string blanks = writeAll({&blank, &after});
    // The first blank is the value and the second its separator. Reading skips both as white space
    // and so arrives at 'B', which is 66.
    EXPECT_EQ(blanks, "  B ");
    readAll(blanks, {&blank});
    EXPECT_EQ(blank.get(), 66);

    // Bool words are compared without case; short 64-bit words fill with zeros.
    BoolNameValueElement flag("flag", false);
    UnsignedInt64NameValueElement wide("wide");
    Int16NameValueElement narrow("narrow");
    // 'A' (0x41) fills the lowest byte and 'B' (0x42) the next, giving 0x4241. 65537 wraps to 16
    // bits as 65537 - 65536 = 1.
    readAll("TRUE AB 65537 ", {&flag, &wide, &narrow});
    EXPECT_TRUE(flag.get());
    EXPECT_EQ(wide.get(), 0x4241u);
    EXPECT_EQ(narrow.get(), 1);

    // An exhausted stream gives empty words and zero numbers.
    StringNameValueElement word("word", "old");
    IntNameValueElement number("number", 5);
    UnsignedCharArrayNameValueElement chars("chars");
    readAll("", {&word, &number, &chars});
    EXPECT_EQ(word.getValue(), "");
    EXPECT_EQ(number.get(), 0);
    EXPECT_EQ(chars.getSize(), 0u);
    // Even with no bytes read, the element holds an allocated buffer rather than null.
    ASSERT_NE(chars.getData(), nullptr);
}

TEST(StringStreamVisitor, Failures) {
    BitArrayNameValueElement bits("bits");
    for (bool reading : {false, true}) {
        std::stringstream stream("1 ");
        StringStreamNameValueElementVisitor visitor;
        visitor.setStream(&stream);
        visitor.setReading(reading);
        try {
            bits.accept(visitor);
            FAIL() << "no exception";
        } catch (const VisitorConfigurationException& e) {
            EXPECT_EQ(e.getId(), VisitorConfigurationException::visitorMethodNotImplemented);
            EXPECT_EQ(e.getMessage(), "StringStreamNameValueElementVisitor::visitBitArrayNameValueElement()");
        }
        // str() returns the whole buffer regardless of the read position, so this shows that
        // nothing was written in either mode.
        EXPECT_EQ(stream.str(), "1 ");
    }
    // Visiting before setStream raises an ExecutionException, as the XML visitor does without its
    // element.
    StringStreamNameValueElementVisitor unset;
    IntNameValueElement number("n", 1);
    EXPECT_THROW(number.accept(unset), ExecutionException);
}
