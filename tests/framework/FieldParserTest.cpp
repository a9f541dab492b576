/*
 * Reads byte records through an XML description and checks what the fields hold. A FieldParser has
 * its GraphFactory turn the description into a graph on the first read, looks up the node to run
 * by name, and passes it arguments that carry a visitor, which supplies the bits, and a vector,
 * which receives the bit width of each decoded field. The fixture uses one parser for several
 * reads, so decoded values stay in the graph from one read to the next. The remaining tests take
 * the parser's set-up, the field classes and the visitor on their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "framework/ByteRecordNameValueElementVisitor.h"
#include "framework/FieldCommandArguments.h"
#include "framework/FieldNode.h"
#include "framework/FieldParser.h"
#include "framework/FieldParserFactory.h"
#include "framework/GraphFactory.h"
#include "framework/TypedNameValueElements.h"
#include "framework/ZembException.h"

namespace {

// A record that opens with a kind byte and a 24-bit length; kind 2 is audio
// (a 32-bit rate follows), anything else video (8 flag bits, a text and a
// 64-bit stamp). "unequal" compares with an operator no element knows.
const char* kDescription = R"(<FieldContainer name="description">
  <FieldContainer name="header">
    <FieldWrapper name="kind" fieldType="UnsignedInt8NameValueElement"/>
    <FieldWrapper name="length" fieldType="UnsignedInt24NameValueElement"/>
    <FieldWrapper name="audioKind" fieldType="UnsignedInt8NameValueElement" isConstant="true" value="2"/>
    <CompareField name="branch" compareOperator="==" successTest="*kind" failTest="*audioKind"
                  successValue="*audio" failValue="*video"/>
  </FieldContainer>
  <FieldContainer name="audio">
    <FieldWrapper name="rate" fieldType="UnsignedInt32NameValueElement"/>
  </FieldContainer>
  <FieldContainer name="video">
    <FieldWrapper name="flags" fieldType="BitArrayNameValueElement" value="8"/>
    <FieldWrapper name="title" fieldType="StringNameValueElement"/>
    <FieldWrapper name="stamp" fieldType="UnsignedInt64NameValueElement"/>
  </FieldContainer>
  <CompareField name="unequal" compareOperator="!=" successTest="*kind" failTest="*audioKind"
                successValue="*audio" failValue="*video"/>
  <StringNameValue name="comment" value="named values may sit in a description"/>
</FieldContainer>)";

class FieldParserTest : public ::testing::Test {
protected:
    FieldParserTest() {
        parser.setGraphFactory(&graphFactory);
        parser.setFileName(folder.write("record.xml", kDescription));
        arguments.setVisitor(&input);
        arguments.setSizes(&sizes);
    }

    // Gives the decoded value as text, or "(none)" when the name belongs to no FieldWrapper or the
    // wrapper has no element. It needs an earlier successful read, since the root is null until
    // the description is loaded.
    std::string field(const std::string& name) {
        auto* wrapper = dynamic_cast<FieldWrapper*>(parser.getRoot()->findGraphNode(name));
        return wrapper != nullptr && wrapper->getFieldElement() != nullptr ? wrapper->getFieldElement()->getValue()
                                                                             : "(none)";
    }

    // Swaps in a new record and empties the sizes before the parser runs, so that both describe
    // this read alone, even if it throws.
    void read(const std::string& node, std::vector<uint8_t> record) {
        input.setRecord(std::move(record));
        sizes.clear();
        parser.read(node, &arguments);
    }

    TempFolder folder;
    GraphFactory graphFactory;
    FieldParser parser;
    ByteRecordNameValueElementVisitor input;
    std::vector<int> sizes;
    FieldCommandArguments arguments;
};

}  // namespace

TEST_F(FieldParserTest, DecodesAndBranchesOnComparedFields) {
    // Kind 0x02 equals the constant 2, so audio follows: the length 00 00 10 is 16 and the rate 00
    // 00 AC 44 is 44100, high byte first. The sizes add up to the 64 consumed bits; the constant
    // adds no entry.
    read("header", {0x02, 0x00, 0x00, 0x10, 0x00, 0x00, 0xAC, 0x44});
    EXPECT_EQ(sizes, (std::vector<int>{8, 24, 32}));
    EXPECT_EQ(field("kind"), "2");
    EXPECT_EQ(field("length"), "16");
    EXPECT_EQ(field("rate"), "44100");
    EXPECT_EQ(input.getConsumedBits(), 64);

    // Any operator but "==" runs the fail branch, even for equal fields
    // (kind is 2 now): flags, an empty title and the stamp.
    read("unequal", std::vector<uint8_t>(10, 0));
    // Ten zero bytes split into one for the flags, one that ends the title at once and eight for
    // the stamp.
    EXPECT_EQ(sizes, (std::vector<int>{8, 8, 64}));

    // Kind 1 differs from 2, so video runs: A5 is 165, the title takes three bytes with its
    // closing zero and so reports 24 bits, and the stamp is 1 * 2^32 + 5 = 4294967301.
    read("header", {0x01, 0x00, 0x00, 0x0B, 0xA5, 'H', 'i', 0x00, 0, 0, 0, 1, 0, 0, 0, 5});
    EXPECT_EQ(sizes, (std::vector<int>{8, 24, 8, 24, 64}));
    EXPECT_EQ(field("kind"), "1");
    EXPECT_EQ(field("flags"), "165");
    EXPECT_EQ(field("title"), "Hi");
    EXPECT_EQ(field("stamp"), "4294967301");
    // The constant decoded nothing and kept its value.
    EXPECT_EQ(field("audioKind"), "2");
}

// The file is overwritten with text that is no XML after the first read, so the second read can
// succeed only on the graph the parser already has.
TEST_F(FieldParserTest, DescriptionIsLoadedOnce) {
    read("audio", {0x00, 0x00, 0x00, 0x07});
    EXPECT_EQ(field("rate"), "7");
    GraphNodePattern* root = parser.getRoot();
    folder.write("record.xml", "not a description");
    read("video", {0x80, 'x', 0x00, 0, 0, 0, 0, 0, 0, 0, 9});
    EXPECT_EQ(parser.getRoot(), root);
    EXPECT_EQ(field("stamp"), "9");
}

TEST_F(FieldParserTest, UnknownNodesAndShortRecordsAreRefused) {
    try {
        read("trailer", {});
        FAIL() << "no exception";
    } catch (const FieldParseException& e) {
        EXPECT_EQ(e.getId(), "unhandledFieldParameter");
    }
    // This node does exist in the description, but it is a plain named value and not a field.
    EXPECT_THROW(read("comment", {}), FieldParseException);

    // Three bytes of a four-byte field: nothing is read past the end.
    try {
        read("audio", {0x01, 0x02, 0x03});
        FAIL() << "no exception";
    } catch (const ExecutionException& e) {
        EXPECT_EQ(e.getId(), "arrayBoundsError");
    }
    // The refused field moved neither the position nor the sizes, so a failed read leaves no
    // half-counted field behind.
    EXPECT_EQ(input.getConsumedBits(), 0);
    EXPECT_TRUE(sizes.empty());

    FieldCommandArguments noVisitor;
    EXPECT_THROW(parser.read("audio", &noVisitor), ExecutionException);
}

TEST(FieldParser, NeedsAGraphFactory) {
    FieldParser parser;
    EXPECT_EQ(parser.getGraphFactory(), nullptr);
    FieldCommandArguments arguments;
    try {
        // The arguments have no visitor either, but the missing graph factory is what gets
        // reported.
        parser.read("header", &arguments);
        FAIL() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "FieldParser::read() this->graphFactory == NULL");
    }
    EXPECT_EQ(parser.getRoot(), nullptr);

    // A missing file is loadFile's failure; the next read tries again.
    GraphFactory graphFactory;
    parser.setGraphFactory(&graphFactory);
    parser.setFileName("/nonexistent/record.xml");
    EXPECT_THROW(parser.read("header", &arguments), ConfigurationException);
    EXPECT_EQ(parser.getRoot(), nullptr);
}

// A parser made from an XML element gets the GraphFactory that built it, with no setter call
// needed.
TEST(FieldParser, MadeByTheFrameworkFactoryWithItsGraphFactory) {
    TempFolder folder;
    const std::string description = folder.write(
        "d.xml", "<FieldContainer><FieldWrapper name=\"only\" fieldType=\"UnsignedInt8NameValueElement\"/>"
                 "</FieldContainer>");
    GraphFactory graphFactory;
    std::unique_ptr<GraphNodePattern> root(
        graphFactory.loadString("<cfg:FieldParser name=\"parser\" fileName=\"" + description + "\"/>"));
    auto* parser = dynamic_cast<FieldParser*>(root.get());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->getGraphFactory(), &graphFactory);
    ByteRecordNameValueElementVisitor input({0x2A});
    std::vector<int> sizes;
    FieldCommandArguments arguments;
    arguments.setVisitor(&input);
    arguments.setSizes(&sizes);
    parser->read("only", &arguments);
    EXPECT_EQ(sizes, std::vector<int>{8});
    EXPECT_EQ(dynamic_cast<FieldWrapper*>(parser->getRoot()->getGraphNode("only"))->getFieldElement()->getValue(),
              "42");
}

TEST(FieldWrapper, MakesTheElementsOfItsTableOnly) {
    const char* accepted[] = {"StringNameValueElement",        "BitArrayNameValueElement",
                              "UnsignedInt64NameValueElement", "UnsignedInt32NameValueElement",
                              "UnsignedInt24NameValueElement", "UnsignedInt8NameValueElement"};
    for (const char* type : accepted) {
        FieldWrapper wrapper;
        // Index 1 is the fieldType attribute; the order check at the end of the test guards this
        // index.
        wrapper.getAttributes()[1]->setValue(type);
        wrapper.init();
        ASSERT_NE(wrapper.getFieldElement(), nullptr) << type;
        EXPECT_EQ(wrapper.getFieldElement()->getClassType(), type);
        EXPECT_EQ(wrapper.getFieldElement()->getName(), "fieldElement");
    }
    // Some of these are working element classes elsewhere, such as IntNameValueElement, yet a
    // wrapper refuses them, as it does an empty type.
    for (const char* type : {"UnsignedInt16NameValueElement", "IntNameValueElement", "BoolNameValueElement", ""}) {
        FieldWrapper wrapper;
        wrapper.setName("w");
        wrapper.getAttributes()[1]->setValue(type);
        try {
            wrapper.init();
            ADD_FAILURE() << type << " accepted";
        } catch (const ConfigurationException& e) {
            EXPECT_EQ(e.getType(), "okException");
            EXPECT_EQ(e.getId(), "unhandledClassType");
            EXPECT_EQ(e.getMessage(), std::string("FieldWrapper::init() nodeName: w unhandled class type: ") + type);
        }
        EXPECT_EQ(wrapper.getFieldElement(), nullptr);
    }
    // Attribute order as the description sees it.
    FieldWrapper wrapper;
    const char* names[] = {"name", "fieldType", "value", "isConstant"};
    ASSERT_EQ(wrapper.getAttributes().size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wrapper.getAttributes()[i]->getName(), names[i]);
}

TEST(FieldWrapper, ABadDescriptionEndsTheLoad) {
    TempFolder folder;
    GraphFactory graphFactory;
    FieldParser parser;
    parser.setGraphFactory(&graphFactory);
    parser.setFileName(folder.write(
        "bad.xml", "<FieldContainer><FieldWrapper name=\"w\" fieldType=\"IntNameValueElement\"/></FieldContainer>"));
    FieldCommandArguments arguments;
    EXPECT_THROW(parser.read("w", &arguments), ConfigurationException);
    EXPECT_EQ(parser.getRoot(), nullptr);

    // As no root was kept, the next read loads the new file. For a bit array the value attribute
    // is the bit count, and 65 is refused with another exception class.
    parser.setFileName(folder.write(
        "wide.xml", "<FieldContainer><FieldWrapper name=\"w\" fieldType=\"BitArrayNameValueElement\" value=\"65\"/>"
                    "</FieldContainer>"));
    EXPECT_THROW(parser.read("w", &arguments), FieldParseException);
}

// Two errors are told apart: an unknown link name is a ConfigurationException that names class and
// link, while a known name with an object of the wrong class is a FieldParseException.
TEST(CompareField, LinksByNameAndClass) {
    CompareField compare;
    FieldWrapper wrapper;
    FieldContainer container;
    compare.addObjectPointer("successTest", &wrapper);
    compare.addObjectPointer("successValue", &container);
    try {
        compare.addObjectPointer("otherwise", &container);
        FAIL() << "no exception";
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getId(), "addObjectPointerError");
        EXPECT_NE(e.getMessage().find("CompareField"), std::string::npos);
        EXPECT_NE(e.getMessage().find("otherwise"), std::string::npos);
    }
    EXPECT_THROW(compare.addObjectPointer("failTest", &container), FieldParseException);
    // An operand without its element, or never linked, cannot be compared.
    FieldCommandArguments arguments;
    // Here failTest is still unlinked and the linked wrapper never ran init, so it has no element.
    EXPECT_THROW(compare.execute(&arguments), FieldParseException);

    // The container takes any link and ignores it.
    container.addObjectPointer("anything", &compare);
}

TEST(ByteRecordVisitor, DecodesEveryElementType) {
    // Split by element: FF FE, then 80 00 00 01, 01, 80 00, 01 80, the letters a and b, and the
    // upper half of F0. Numbers are stored high byte first.
    ByteRecordNameValueElementVisitor input(
        {0xFF, 0xFE, 0x80, 0x00, 0x00, 0x01, 0x01, 0x80, 0x00, 0x01, 0x80, 'a', 'b', 0xF0});
    Int16NameValueElement small("s");
    IntNameValueElement number("i");
    BoolNameValueElement flag;
    Float16NameValueElement half("h");
    FloatNameValueElement real("f");
    // Makes the float take two bytes in the same fixed-point form as half: 0x0180 is 384, and 384
    // / 256 = 1.5.
    real.setByteSize(2);
    UnsignedCharArrayNameValueElement bytes("b");
    bytes.setSize(2);
    BitArrayNameValueElement nibble("n");
    nibble.setBitCount(4);
    for (NameValueElement* element :
         std::vector<NameValueElement*>{&small, &number, &flag, &half, &real, &bytes, &nibble}) {
        element->accept(input);
    }
    EXPECT_EQ(small.get(), -2);
    EXPECT_EQ(number.get(), -2147483647);
    EXPECT_TRUE(flag.get());
    // 0x8000 as a signed 16-bit number is -32768, and divided by 256 that is -128.
    EXPECT_FLOAT_EQ(half.get(), -128.0f);
    EXPECT_FLOAT_EQ(real.get(), 1.5f);
    EXPECT_EQ(bytes.getValue(), "ab");
    EXPECT_EQ(nibble.getBits(), 15u);
    ASSERT_NE(nibble.getRawBytes(), nullptr);
    EXPECT_EQ(nibble.getRawBytes()[0], 0xF0);
    EXPECT_EQ(input.getConsumedBits(), 13 * 8 + 4);

    // Four bits are left: a byte does not fit, a text reads as empty.
    UnsignedInt8NameValueElement byte("late");
    EXPECT_THROW(byte.accept(input), ExecutionException);
    // The starting value shows that a read without a full byte replaces the text instead of
    // leaving it.
    StringNameValueElement text("t", "old");
    text.accept(input);
    EXPECT_EQ(text.getValue(), "");
    EXPECT_EQ(input.getRemainingBits(), 4u);
}
