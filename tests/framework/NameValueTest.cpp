/*
 * Tests the typed name and value pairs, the factory that makes them from class names, and the
 * holder that turns them into text elements. Values go in and out as text, so most tests set a
 * text, then compare both the typed value and the text it is turned back into. Objects from the
 * factory belong to the caller and are kept in smart pointers here.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/MetaData.h"
#include "framework/NameValue.h"
#include "framework/NameValueFactory.h"
#include "framework/StringNameValueElementConstants.h"
#include "framework/TypedNameValueElements.h"
#include "framework/ZembException.h"

namespace {

std::unique_ptr<NameValue> make(const std::string& className) {
    // The factory returns the general node type. The cast gives null both for an unknown class
    // name and for a class that is not a NameValue.
    NameValueFactory factory;
    return std::unique_ptr<NameValue>(dynamic_cast<NameValue*>(factory.create(className)));
}

}  // namespace

TEST(NameValue, ClassesTypeCodesAndDefaults) {
    // One row for each class: its factory name, its type code and the text of its default value.
    // The codes are compared as plain numbers, so renumbering a type fails here.
    struct Case {
        const char* className;
        int typeCode;
        const char* text;
    };
    const Case cases[] = {{"StringNameValue", 0, ""},
                          {"IntNameValue", 1, "0"},
                          {"LongNameValue", 2, "0"},
                          {"BoolNameValue", 3, "false"},
                          {"FloatNameValue", 4, "0.000000"}};
    for (const Case& c : cases) {
        // Adds the class name to each failure message, since all rows share the same checks.
        SCOPED_TRACE(c.className);
        std::unique_ptr<NameValue> value = make(c.className);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->getClassType(), c.className);
        EXPECT_EQ(value->getTypeCode(), c.typeCode);
        EXPECT_EQ(value->getValueText(), c.text);
        EXPECT_EQ(value->getTag(), 0);
        EXPECT_EQ(value->getName(), "NAME NOT SET");
        // The graph writer sees name, then value.
        ASSERT_EQ(value->getAttributes().size(), 2u);
        EXPECT_EQ(value->getAttributes()[0]->getName(), "name");
        EXPECT_EQ(value->getAttributes()[1]->getName(), "value");
        EXPECT_EQ(value->getAttributes()[1]->getValue(), c.text);
    }
}

TEST(NameValue, BoolTextIsTrueOnlyForTwoSpellings) {
    BoolNameValue value;
    for (const char* text : {"true", "TRUE"}) {
        // Starts from the opposite value, so that a call that changes nothing can't pass. The
        // second loop does the same with true.
        value.set(false);
        value.setValueText(text);
        EXPECT_TRUE(value.get()) << text;
        EXPECT_EQ(value.getValueText(), "true");
    }
    // Other spellings set the value to false; they don't leave it as it was. This differs from the
    // number types, where unreadable text keeps the old value.
    for (const char* text : {"True", "1", "yes", ""}) {
        value.set(true);
        value.setValueText(text);
        EXPECT_FALSE(value.get()) << text;
        EXPECT_EQ(value.getValueText(), "false");
    }
}

TEST(NameValue, NumbersReadAsStreamExtraction) {
    IntNameValue number;
    // The leading blank is skipped and reading stops at the first character that is not part of
    // the number: " 42abc" gives 42, and the rest is dropped without an error.
    number.setValueText(" 42abc");
    EXPECT_EQ(number.get(), 42);
    EXPECT_EQ(number.getValueText(), "42");
    number.setValueText("-17");
    EXPECT_EQ(number.get(), -17);
    // No number at the start: nothing to store, the value stays.
    number.setValueText("abc");
    EXPECT_EQ(number.get(), -17);
    number.setValueText("");
    EXPECT_EQ(number.getValueText(), "-17");
    // Out of range: the nearest limit.
    number.setValueText("99999999999");
    EXPECT_EQ(number.get(), 2147483647);

    LongNameValue wide;
    wide.setValueText("-2147483648");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, and the minus sign is
    // applied only after the literal is read.
    EXPECT_EQ(wide.get(), -2147483647 - 1);
    EXPECT_EQ(wide.getValueText(), "-2147483648");

    FloatNameValue real;
    real.setValueText("2.5");
    EXPECT_FLOAT_EQ(real.get(), 2.5f);
    // The text form has six decimals whatever was put in, so "2.5" does not come back letter for
    // letter.
    EXPECT_EQ(real.getValueText(), "2.500000");
    real.setValueText("x1");
    EXPECT_FLOAT_EQ(real.get(), 2.5f);

    StringNameValue text;
    // Unlike the numbers, a string value is not read by extraction: blanks at both ends and in the
    // middle are kept.
    text.setValueText("  keep blanks ");
    EXPECT_EQ(text.get(), "  keep blanks ");
}

TEST(NameValue, CloneCopiesNameTagAndValueOnly) {
    IntNameValue source;
    source.setName("Volume");
    source.setNameSpace("players");
    source.setTag(7);
    source.set(80);
    std::unique_ptr<NameValue> copy(source.clone());
    auto* typed = dynamic_cast<IntNameValue*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getName(), "Volume");
    EXPECT_EQ(typed->getTag(), 7);
    EXPECT_EQ(typed->get(), 80);
    // The namespace "players" is left behind, so the clone shows the default. Code that needs it
    // must set it on the clone itself.
    EXPECT_EQ(typed->getNameSpace(), "NAMESPACE NOT SET");
    typed->set(5);
    typed->setName("Other");
    EXPECT_EQ(source.get(), 80);
    EXPECT_EQ(source.getName(), "Volume");

    for (const char* className :
         {"StringNameValue", "IntNameValue", "LongNameValue", "BoolNameValue", "FloatNameValue"}) {
        std::unique_ptr<NameValue> value = make(className);
        value->setName("n");
        // A text that differs from the default is needed, or a clone that lost its value would
        // still match. For a bool, "3" would read as false, which is the default.
        value->setValueText(std::string(className) == "BoolNameValue" ? "true" : "3");
        std::unique_ptr<NameValue> clone(value->clone());
        EXPECT_EQ(clone->getClassType(), className);
        EXPECT_EQ(clone->getValueText(), value->getValueText()) << className;
    }
}

TEST(NameValue, NameLinkRenamesAndOtherLinksAreRefused) {
    StringNameValue value;
    // The link takes the element's value, not its name: the pair is called "Brightness" afterwards
    // and "anything" is not used.
    StringNameValueElement element("anything", "Brightness");
    value.addObjectPointer("name", &element);
    EXPECT_EQ(value.getName(), "Brightness");
    try {
        // A link name other than "name" is refused even when the object is a proper element.
        value.addObjectPointer("value", &element);
        FAIL() << "no exception";
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getId(), "addObjectPointerError");
        EXPECT_EQ(e.getMessage(), "Node : StringNameValue.addObjectPointer() Unhandled object : value");
    }
    // A "name" link to something that is not an element cannot name it.
    IntNameValue notAnElement;
    // The refusal must come before any change, so the earlier name is still in place below.
    EXPECT_THROW(value.addObjectPointer("name", &notAnElement), ConfigurationException);
    EXPECT_EQ(value.getName(), "Brightness");
}

TEST(NameValueFactory, MakesItsClassesOnly) {
    NameValueFactory factory;
    const char* known[] = {"StringNameValue",
                           "IntNameValue",
                           "LongNameValue",
                           "BoolNameValue",
                           "FloatNameValue",
                           "MetaData",
                           "StringNameValueElement",
                           "StringNameValueElementConstants",
                           "UnsignedInt8NameValueElement",
                           "UnsignedInt24NameValueElement"};
    for (const char* name : known) {
        // The holder and the elements come from the same factory as the pairs, so the general node
        // type is used and each object is deleted through it.
        std::unique_ptr<GraphNodePattern> object(factory.create(name));
        ASSERT_NE(object, nullptr) << name;
        // The holder takes its class type from the graph factory.
        if (std::string(name) != "StringNameValueElementConstants") {
            EXPECT_EQ(object->getClassType(), name);
        }
    }
    // Names must match exactly: wrong case, a trailing blank and an empty name all give null. An
    // integer element is no class of this factory either, though IntNameValue is.
    for (const char* name : {"IntNameValueElement", "stringnamevalue", "StringNameValue ", ""}) {
        EXPECT_EQ(factory.create(name), nullptr) << name;
    }
}

TEST(StringNameValueElementConstants, InitTurnsNamedValuesIntoTextElements) {
    StringNameValueElementConstants constants;
    auto* a = new StringNameValue();
    a->setName("a");
    a->set("x");
    auto* b = new IntNameValue();
    b->setName("b");
    b->set(12);
    // The holder takes over both pairs. After init the test reads the children again and does not
    // touch a and b, because other objects have replaced them.
    constants.addGraphNode(a);
    constants.addGraphNode(b);
    constants.init();

    GraphNodeList children = constants.getGraphNodes();
    ASSERT_EQ(children.size(), 2u);
    // The order of the children survives the conversion, so index 0 is still the pair added first.
    auto* first = dynamic_cast<StringNameValueElement*>(children[0]);
    auto* second = dynamic_cast<StringNameValueElement*>(children[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getName(), "a");
    EXPECT_EQ(first->getValue(), "x");
    EXPECT_EQ(second->getName(), "b");
    // The number goes through its text form, so the element holds "12" and the integer type is
    // gone.
    EXPECT_EQ(second->getValue(), "12");
    EXPECT_EQ(constants.getGraphNode("b"), second);
    // The name now leads to an element, so asking for the old type gives null.
    EXPECT_EQ(dynamic_cast<NameValue*>(constants.getGraphNode("a")), nullptr);
}
