/*
 * Checks how typed elements keep a value next to its text, how accept treats exceptions thrown by
 * a visitor, and how the property visitor turns text into typed values. The visitor tests go
 * through applyProperty, which loads a name and a text into a visitor and calls the element's
 * accept. A match is signalled by a thrown VisitorConfigurationException with the id
 * "visitorSucceeded", not by a return value. A text element ends that signal inside its own
 * accept, while the number, bool and byte array elements tested here let it reach the caller.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "RecordingEnvironment.h"
#include "framework/NameValueElementVisitor.h"
#include "framework/PropertyNameValueElementVisitor.h"
#include "framework/TypedNameValueElements.h"
#include "framework/ZembException.h"

TEST(StringNameValueElement, DefaultsAndSubElements) {
    StringNameValueElement element;
    EXPECT_EQ(element.getName(), "NAME NOT SET");
    EXPECT_EQ(element.getValue(), "VALUE NOT SET");
    EXPECT_EQ(element.getClassType(), "StringNameValueElement");
    AttributeList& subs = element.getAttributes();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0]->getName(), "name");
    EXPECT_EQ(subs[1]->getName(), "nameSpace");
    EXPECT_EQ(subs[2]->getName(), "value");
    EXPECT_EQ(subs[0]->getValue(), "NAME NOT SET");
    EXPECT_EQ(subs[1]->getValue(), "NAMESPACE NOT SET");
    EXPECT_EQ(subs[2]->getValue(), "VALUE NOT SET");

    element.setName("fileName");
    EXPECT_EQ(element.getName(), "fileName");
    // Renaming changes the value of the first sub-element, never its name, and the list reference
    // taken before setName shows the change.
    EXPECT_EQ(subs[0]->getName(), "name");
    EXPECT_EQ(subs[0]->getValue(), "fileName");
}

TEST(TypedNameValueElement, SetWritesTextSetValueDoesNotTouchTheValue) {
    IntNameValueElement element("initialSize");
    element.set(-5);
    EXPECT_EQ(element.get(), -5);
    EXPECT_EQ(element.getValue(), "-5");
    // setValue replaces the text alone, so text "7" and typed value -5 stand side by side until
    // the next set call.
    element.setValue("7");
    EXPECT_EQ(element.getValue(), "7");
    EXPECT_EQ(element.get(), -5);
}

TEST(TypedNameValueElement, TextForms) {
    BoolNameValueElement b("b", true);
    EXPECT_EQ(b.getValue(), "true");
    b.set(false);
    EXPECT_EQ(b.getValue(), "false");

    FloatNameValueElement f("f", 1.5f);
    EXPECT_EQ(f.getValue(), "1.500000");
    EXPECT_EQ(FloatNameValueElement().getByteSize(), 4);
    EXPECT_EQ(FloatNameValueElement("x").getByteSize(), 4);
    EXPECT_EQ(f.getByteSize(), 4);

    UnsignedInt8NameValueElement u8("u8");
    // An 8-bit value is printed as a number, not as the character with that code.
    u8.set(200);
    EXPECT_EQ(u8.getValue(), "200");
    UnsignedInt16NameValueElement u16("u16");
    u16.set(65535);
    EXPECT_EQ(u16.getValue(), "65535");
    Int16NameValueElement i16("i16");
    i16.set(-1);
    EXPECT_EQ(i16.getValue(), "-1");
    UnsignedInt64NameValueElement u64("u64");
    // The sum 4294967296 + 5 needs more than 32 bits; a cut to 32 bits would print "5".
    u64.set((uint64_t{1} << 32) + 5);
    EXPECT_EQ(u64.getValue(), "4294967301");
    BitArrayNameValueElement bits("bits");
    bits.setBits((uint64_t{1} << 32) + 5);
    EXPECT_EQ(bits.getValue(), "4294967301");
    LongNameValueElement l("l", std::numeric_limits<int32_t>::min());
    EXPECT_EQ(l.getValue(), "-2147483648");

    UnsignedCharArrayNameValueElement array("a");
    array.setData(new unsigned char[4]{1, 2, 3, 4});
    array.setSize(4);
    array.setData(new unsigned char[2]{5, 6});  // replaces and releases the first array
    // Raw bytes have no text form here, so the value text keeps its default after setData and
    // setSize.
    EXPECT_EQ(array.getValue(), "VALUE NOT SET");
    EXPECT_EQ(array.getClassType(), "UnsignedCharArrayNameValueElement");
    EXPECT_EQ(UnsignedInt24NameValueElement("x").getClassType(), "UnsignedInt24NameValueElement");
}

TEST(TypedNameValueElement, CompareKnowsOnlyEquality) {
    IntNameValueElement a("a", 3), b("b", 3);
    EXPECT_TRUE(a.compare(b, "=="));
    EXPECT_FALSE(a.compare(b, "!="));
    EXPECT_FALSE(a.compare(b, "<"));
    IntNameValueElement c("c");
    // Only the text is set and "03" is not taken as the number 3, so the comparison with 3 fails.
    c.setValue("03");
    EXPECT_FALSE(a.compare(c, "=="));

    UnsignedInt24NameValueElement x("x"), y("y");
    x.set(1193046);
    y.set(1193046);
    // The texts now differ while both typed values are 1193046, so a true result means that the
    // typed values decide.
    y.setValue("different text");
    EXPECT_TRUE(x.compare(y, "=="));

    UnsignedInt8NameValueElement p("p"), q("q");
    p.set(9);
    q.set(9);
    q.setValue("other");
    EXPECT_TRUE(p.compare(q, "=="));
    // A comparison with an element of another class is false, never a bad read.
    StringNameValueElement text("t", "9");
    EXPECT_FALSE(p.compare(text, "=="));
}

namespace {

// Throws a chosen thing from every visit operation.
class ThrowingVisitor : public PropertyNameValueElementVisitor {
public:
    // Success is told from Failure by the exception's id, since both are the same class; Foreign
    // is outside the ZembException family.
    enum class What { Success, Failure, Foreign };
    explicit ThrowingVisitor(What what) : what_(what) {}
    // The parameter is the base class, so a plain NameValueElement arrives here too, which
    // CatchRules uses for its foreign exception.
    void visitStringNameValueElement(NameValueElement&) override { raise(); }
    void visitIntNameValueElement(IntNameValueElement&) override { raise(); }

private:
    void raise() {
        switch (what_) {
            case What::Success:
                throw VisitorConfigurationException("okException", "visitorSucceeded", "");
            case What::Failure:
                throw VisitorConfigurationException("errorStop", "visitorMethodNotImplemented", "no");
            case What::Foreign:
                throw std::runtime_error("foreign");
        }
    }
    What what_;
};

}  // namespace

TEST(NameValueElementAccept, CatchRules) {
    StringNameValueElement text("t", "v");
    ThrowingVisitor success(ThrowingVisitor::What::Success);
    // The text element swallows the success signal, whereas the int element below passes the same
    // exception on to its caller.
    EXPECT_NO_THROW(text.accept(success));

    IntNameValueElement number("n", 1);
    EXPECT_THROW(number.accept(success), VisitorConfigurationException);

    ThrowingVisitor failure(ThrowingVisitor::What::Failure);
    // A text element swallows success only; a real failure of the same exception class still gets
    // out.
    EXPECT_THROW(text.accept(failure), VisitorConfigurationException);

    RecordingEnvironment environment;
    ThrowingVisitor foreign(ThrowingVisitor::What::Foreign);
    NameValueElement plain("p", "v");
    try {
        // A std::runtime_error comes out as a ZembException, whose message names the class whose
        // accept caught it.
        plain.accept(foreign);
        FAIL();
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getId(), "unknownSystemExceptionType");
        EXPECT_EQ(e.getMessage(), "Unknown Exception caught by NameValueElement::accept");
    }
    try {
        text.accept(foreign);
        FAIL();
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown Exception caught by StringNameValueElement::accept");
    }
}

namespace {

// Visits one element with the property visitor; true when it signalled success.
bool applyProperty(NameValueElement& element, const std::string& name, const std::string& value) {
    PropertyNameValueElementVisitor visitor;
    visitor.setPropertyName(name);
    visitor.setPropertyValue(value);
    try {
        element.accept(visitor);
    } catch (const VisitorConfigurationException& e) {
        if (e.getId() == "visitorSucceeded") return true;
        // Other ids are real failures and must reach the test; BitArrayIsNotSupported depends on
        // this.
        throw;
    }
    return false;
}

}  // namespace

TEST(PropertyVisitor, ConversionsByType) {
    struct Case {
        const char* what;
        std::string text;
        std::string expectedText;
    };
    // The element's own name is used, so the name always matches and only the conversion is under
    // test. Text elements cannot be checked this way, because applyProperty returns false for
    // them.
    auto check = [](NameValueElement& element, const std::string& text, const std::string& expected) {
        EXPECT_TRUE(applyProperty(element, element.getName(), text)) << element.getClassType() << " " << text;
        EXPECT_EQ(element.getValue(), expected) << element.getClassType() << " from \"" << text << "\"";
    };

    IntNameValueElement i("initialSize");
    // Leading blanks are skipped, parsing stops at the first non-digit, and text without a number
    // gives 0. 4294967296 is 2^32, whose low 32 bits are 0. The 23-digit number gives -1, as when
    // a value clamped to the 64-bit maximum keeps only its low 32 bits, all ones.
    for (auto [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"25", "25"}, {"", "0"}, {"12abc", "12"}, {" -7", "-7"}, {"abc", "0"},
             {"4294967296", "0"}, {"99999999999999999999999", "-1"}}) {
        check(i, text, expected);
    }

    BoolNameValueElement b("synchronousEvents", false);
    // Only the word "true", in any case, gives true. "yes" follows a true entry, so its false
    // result shows that the visitor really writes false.
    for (auto [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"TRUE", "true"}, {"True", "true"}, {"true", "true"}, {"yes", "false"}, {"1", "false"},
             {"", "false"}}) {
        check(b, text, expected);
    }

    UnsignedInt8NameValueElement u8("u8");
    // The 8-bit element takes the first byte of the text, not its number: '7' has the code 55, and
    // empty text gives 0.
    check(u8, "7", "55");
    check(u8, "", "0");
    check(u8, "\xff", "255");

    Int16NameValueElement i16("i16");
    // Too large a number wraps to 16 bits: 70000 - 65536 = 4464. In the same way -1 becomes 65535
    // in the unsigned element below.
    check(i16, "70000", "4464");
    UnsignedInt16NameValueElement u16("u16");
    check(u16, "-1", "65535");
    UnsignedInt32NameValueElement u32("u32");
    check(u32, "-1", "4294967295");
    UnsignedInt24NameValueElement u24("u24");
    check(u24, "1193046", "1193046");
    UnsignedInt64NameValueElement u64("u64");
    check(u64, "18446744073709551615", "18446744073709551615");
    // One digit more than the 64-bit maximum overflows and is clamped to that maximum instead of
    // wrapping.
    check(u64, "184467440737095516150", "18446744073709551615");
    LongNameValueElement l("l", 0);
    check(l, "-2147483648", "-2147483648");

    FloatNameValueElement f("f");
    // The byte size does not affect the conversion, and the visit leaves it at 2.
    f.setByteSize(2);
    check(f, "1.5", "1.500000");
    EXPECT_EQ(f.getByteSize(), 2);
    Float16NameValueElement f16("f16");
    check(f16, "junk", "0.000000");

    // A text element ends the success signal inside its own accept.
    StringNameValueElement s("fileName", "old");
    EXPECT_FALSE(applyProperty(s, "fileName", "x.xml"));
    EXPECT_EQ(s.getValue(), "x.xml");
}

TEST(PropertyVisitor, ByteArrayTakesTheTextBytes) {
    UnsignedCharArrayNameValueElement array("data");
    EXPECT_TRUE(applyProperty(array, "data", "abc"));
    // The size counts the three text bytes only, without a terminating zero.
    ASSERT_EQ(array.getSize(), 3u);
    EXPECT_EQ(array.getData()[0], 'a');
    EXPECT_EQ(array.getData()[2], 'c');
    EXPECT_EQ(array.getValue(), "VALUE NOT SET");
}

TEST(PropertyVisitor, NamesMatchExactly) {
    IntNameValueElement i("initialSize", 1);
    // A name that differs only in case is no match: the visit ends without a signal and the value
    // stays 1.
    EXPECT_FALSE(applyProperty(i, "InitialSize", "9"));
    EXPECT_EQ(i.get(), 1);
    PropertyNameValueElementVisitor fresh;
    EXPECT_EQ(fresh.getPropertyName(), "");
    EXPECT_EQ(fresh.getConsumedBits(), 0);
}

TEST(PropertyVisitor, BitArrayIsNotSupported) {
    BitArrayNameValueElement bits("bits");
    try {
        // The name "other" does not match "bits", yet the visit still throws, so the failure does
        // not depend on a name match.
        applyProperty(bits, "other", "1");
        FAIL();
    } catch (const VisitorConfigurationException& e) {
        EXPECT_EQ(e.getId(), "visitorMethodNotImplemented");
        EXPECT_EQ(e.getMessage(), "PropertyNameValueElementVisitor::visitBitArrayNameValueElement()");
    }
}

TEST(PropertyVisitor, LowerCase) {
    EXPECT_EQ(lowerCase("TRUE"), "true");
    EXPECT_EQ(lowerCase(""), "");
    // Digits and punctuation pass through unchanged.
    EXPECT_EQ(lowerCase("A1.-z"), "a1.-z");
}
