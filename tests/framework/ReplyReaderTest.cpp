/*
 * Takes parameter and named-value objects through XML and back, then checks the reader that
 * answers questions about a reply. A GraphFactory writes an object as text and builds objects from
 * text, asking the factories registered with it which class an element stands for.
 * GraphFactoryHolder does the reading in one call, with a factory given for that call only, and
 * either returns the tree or looks up parameters in it. The tests fix what happens with escapes,
 * defaults, wrong values, duplicates, broken text and classes that the factory does not know.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/CallParameters.h"
#include "framework/CallResults.h"
#include "framework/GraphFactory.h"
#include "framework/GraphFactoryHolder.h"
#include "framework/MetaData.h"
#include "framework/NameValue.h"
#include "framework/NameValueFactory.h"
#include "framework/Parameter.h"
#include "framework/ParameterFactory.h"
#include "framework/RunList.h"
#include "framework/StringNameValueElementConstants.h"
#include "framework/ZembException.h"

namespace {

// The prefix pg must be bound to this namespace on the outermost element; the same text opens the
// expected output of the writer.
const std::string kNamespace = "xmlns:pg=\"com.zemb.util.parameterGenerator.\"";

// Builds a reply with two fixed parameters. The extra text goes in behind them, so anything it
// adds comes last in document order.
std::string versionReply(const std::string& extra = "") {
    return "<pg:CallResults " + kNamespace +
           " name=\"reply\" success=\"true\">"
           "<pg:Parameter name=\"r0\" paramName=\"minVersion\" value=\"1.2.3\"/>"
           "<pg:Parameter name=\"r1\" paramName=\"updateURL\" value=\"http://example.org/get?a=1&amp;b=2\"/>" +
           extra + "</pg:CallResults>";
}

}  // namespace

TEST(ParameterXml, CallResultsWrittenAndReadBackEqual) {
    GraphFactory graphFactory;
    ParameterFactory parameters;
    // The factory is a local passed by address, so the graph factory only borrows it.
    graphFactory.addFactory(&parameters);

    CallResults form;
    form.setName("r");
    form.setSuccess("true");
    form.addResult("email", "ann@example.org");
    // The value holds a quote, an ampersand and both angle brackets, so the comparison after
    // reading back fails if either direction mishandles an escape.
    form.addResult("fname", "Ann <\"&\">");
    const std::string xml = graphFactory.buildElement(&form);
    // rfind() with position 0 can match only at the start, which makes this a test for the
    // beginning of the text.
    EXPECT_EQ(xml.rfind("<pg:CallResults " + kNamespace, 0), 0u) << xml;
    EXPECT_NE(xml.find("<pg:Parameter name=\"rCParam000\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<pg:Parameter name=\"rCParam001\""), std::string::npos) << xml;
    // The declaration is written once, on the outermost element.
    EXPECT_EQ(xml.find("xmlns:pg", xml.find("<pg:Parameter")), std::string::npos) << xml;

    // The tree that loadString() returns belongs to the caller, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<GraphNodePattern> root(graphFactory.loadString(xml));
    auto* copy = dynamic_cast<CallResults*>(root.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "r");
    EXPECT_EQ(copy->getSuccess(), "true");
    EXPECT_EQ(copy->getPrefix(), "pg");
    GraphNodeList children = copy->getGraphNodes();
    ASSERT_EQ(children.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Children are compared by index, which also checks that reading keeps their order.
        auto* original = dynamic_cast<Parameter*>(form.getGraphNodes()[i]);
        auto* read = dynamic_cast<Parameter*>(children[i]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getName(), original->getName());
        EXPECT_EQ(read->getParamName(), original->getParamName());
        EXPECT_EQ(read->getValue(), original->getValue());
    }
    // Written again, the copy gives the same text.
    EXPECT_EQ(graphFactory.buildElement(copy), xml);
}

TEST(ParameterXml, TypedParametersAndSetsTravelAsPlainForms) {
    GraphFactory graphFactory;
    ParameterFactory parameters;
    graphFactory.addFactory(&parameters);

    ParameterInt number;
    number.setName("n");
    number.setInt(-5);
    const std::string xml = graphFactory.buildElement(&number);
    // The element is named after the class type, which is "Parameter" for a ParameterInt too. The
    // integer type is therefore lost in the text, and the object read back is a plain Parameter
    // that holds "-5".
    EXPECT_EQ(xml.rfind("<pg:Parameter ", 0), 0u) << xml;
    std::unique_ptr<GraphNodePattern> read(graphFactory.loadString(xml));
    auto* plain = dynamic_cast<Parameter*>(read.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<ParameterInt*>(read.get()), nullptr);
    EXPECT_EQ(plain->getValue(), "-5");

    Parameter fresh;
    const std::string defaults = graphFactory.buildElement(&fresh);
    EXPECT_NE(defaults.find("paramName=\"PARAM NAME NOT SET\""), std::string::npos);
    EXPECT_NE(defaults.find("value=\"VALUE NOT SET\""), std::string::npos);

    RunList list;
    list.setName("runs");
    // addCallParameters() returns the set that is already in the list, so a parameter can be added
    // to it in the same statement.
    list.addCallParameters("first", "player", "false")->addParameter("file", "a.avi");
    std::unique_ptr<GraphNodePattern> listCopy(graphFactory.loadString(graphFactory.buildElement(&list)));
    auto* readList = dynamic_cast<RunList*>(listCopy.get());
    ASSERT_NE(readList, nullptr);
    auto* set = dynamic_cast<CallParameters*>(readList->getGraphNode("first"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getTargetName(), "player");
    EXPECT_EQ(set->findParameterValue("file"), "a.avi");
}

TEST(NameValueXml, ValuesAndRecordsReadFromAConfiguration) {
    GraphFactory graphFactory;
    NameValueFactory values;
    graphFactory.addFactory(&values);

    IntNameValue volume;
    volume.setName("Volume");
    volume.set(80);
    const std::string xml = graphFactory.buildElement(&volume);
    // Named values carry no prefix, so their element has no namespace declaration either.
    EXPECT_EQ(xml, "<IntNameValue name=\"Volume\" value=\"80\"/>");
    std::unique_ptr<GraphNodePattern> read(graphFactory.loadString(xml));
    auto* copy = dynamic_cast<IntNameValue*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get(), 80);

    // Mixes a record, a group of texts and single values under one node. The value text "TRUE" and
    // the extra attribute name2 are there to show that neither stops the load.
    const std::string document =
        "<GraphNode name=\"top\">"
        "<MetaData name=\"movieInfo\"><StringNameValue name=\"title\" value=\"Blue Sky\"/>"
        "<BoolNameValue name=\"seen\" value=\"TRUE\"/><FloatNameValue name=\"rate\" value=\"2.5\"/></MetaData>"
        "<StringNameValueElementConstants name=\"texts\"><StringNameValue name=\"a\" value=\"x\"/>"
        "<StringNameValue name=\"b\" value=\"y\"/></StringNameValueElementConstants>"
        "<StringNameValueElement name=\"renamer\" value=\"Contrast\"/>"
        "<LongNameValue name=\"to be renamed\" value=\"-7\" name2=\"ignored\"/>"
        "</GraphNode>";
    std::unique_ptr<GraphNodePattern> top(graphFactory.loadString(document));
    ASSERT_NE(top, nullptr);
    auto* record = dynamic_cast<MetaData*>(top->getGraphNode("movieInfo"));
    ASSERT_NE(record, nullptr);
    // A record gives each field as text whatever its type: "TRUE" comes back as "true", and 2.5 is
    // written with six decimals.
    EXPECT_EQ(record->retrieveFieldStringValue("title"), "Blue Sky");
    EXPECT_EQ(record->retrieveFieldStringValue("seen"), "true");
    EXPECT_EQ(record->retrieveFieldStringValue("rate"), "2.500000");

    GraphNodePattern* texts = top->getGraphNode("texts");
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(texts->getGraphNodes().size(), 2u);
    // The group's children are written as StringNameValue elements, yet the objects made from them
    // must pass the cast to StringNameValueElement.
    auto* b = dynamic_cast<StringNameValueElement*>(texts->getGraphNode("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getValue(), "y");
}

TEST(NameValueXml, WrongValueTextsGiveTheDefinedValues) {
    GraphFactory graphFactory;
    NameValueFactory values;
    graphFactory.addFactory(&values);
    std::unique_ptr<GraphNodePattern> top(graphFactory.loadString(
        "<GraphNode><IntNameValue name=\"i\" value=\"abc\"/><BoolNameValue name=\"b\" value=\"yes\"/>"
        "<FloatNameValue name=\"f\" value=\"\"/><LongNameValue name=\"l\" value=\"12x\"/></GraphNode>"));
    ASSERT_NE(top, nullptr);
    // Text that is no number gives 0, and "yes" does not count as true. An empty float gives zero,
    // while "12x" keeps its leading digits and gives 12.
    EXPECT_EQ(dynamic_cast<NameValue*>(top->getGraphNode("i"))->getValueText(), "0");
    EXPECT_EQ(dynamic_cast<NameValue*>(top->getGraphNode("b"))->getValueText(), "false");
    EXPECT_EQ(dynamic_cast<NameValue*>(top->getGraphNode("f"))->getValueText(), "0.000000");
    EXPECT_EQ(dynamic_cast<NameValue*>(top->getGraphNode("l"))->getValueText(), "12");
    // A class the factories do not make ends the load.
    EXPECT_THROW(graphFactory.loadString("<GraphNode><IntNameValueElement/></GraphNode>"), MvcNotFoundException);
}

TEST(NameValueXml, NameLinkFromAnElementObject) {
    GraphFactory graphFactory;
    NameValueFactory values;
    graphFactory.addFactory(&values);
    // The element is attached before the value that names itself after it.
    std::unique_ptr<GraphNodePattern> top(graphFactory.loadString(
        "<GraphNode><StringNameValueElement name=\"source\" value=\"Brightness\"/>"
        "<IntNameValue name=\"*source\" value=\"3\"/></GraphNode>"));
    ASSERT_NE(top, nullptr);
    // The name "*source" refers to the object called source, and the value takes that object's
    // text as its name. It is therefore found as "Brightness".
    EXPECT_NE(top->getGraphNode("Brightness"), nullptr);
}

// --- the reply reader --------------------------------------------------------

TEST(GraphFactoryHolder, AnswersParametersOfAReply) {
    GraphFactoryHolder holder;
    ParameterFactory parameters;
    EXPECT_EQ(holder.findParameterValue(versionReply(), &parameters, "minVersion"), "1.2.3");
    // The lookup returns the decoded value: the &amp; of the reply comes back as a plain
    // ampersand.
    EXPECT_EQ(holder.findParameterValue(versionReply(), &parameters, "updateURL"), "http://example.org/get?a=1&b=2");
    // Names are compared with their case, and a name that is not found gives an empty text instead
    // of an exception.
    EXPECT_EQ(holder.findParameterValue(versionReply(), &parameters, "minversion"), "");
    EXPECT_EQ(holder.findParameterValue(versionReply(), &parameters, "missing"), "");
    EXPECT_EQ(holder.getParameterNames(versionReply(), &parameters),
              (std::vector<std::string>{"minVersion", "updateURL"}));

    // The first of two equal names; a value not given keeps its default.
    const std::string twice = versionReply(
        "<pg:Parameter paramName=\"minVersion\" value=\"9\"/><pg:Parameter paramName=\"bare\"/>");
    // The extra parameter with value 9 stands behind the fixed one, so the first match is still
    // 1.2.3.
    EXPECT_EQ(holder.findParameterValue(twice, &parameters, "minVersion"), "1.2.3");
    EXPECT_EQ(holder.findParameterValue(twice, &parameters, "bare"), "VALUE NOT SET");

    // Without a factory the reader knows the parameter classes.
    EXPECT_EQ(holder.findParameterValue(versionReply(), nullptr, "minVersion"), "1.2.3");

    const std::string empty = "<pg:CallResults " + kNamespace + "/>";
    EXPECT_EQ(holder.findParameterValue(empty, &parameters, "minVersion"), "");
    EXPECT_TRUE(holder.getParameterNames(empty, &parameters).empty());
    // A document that opens with a comment yields no object.
    EXPECT_TRUE(holder.getParameterNames("<!-- nothing --><x/>", &parameters).empty());
    // Such a document is well formed, so load() returns null and does not throw.
    EXPECT_EQ(holder.load("<!-- nothing --><pg:CallResults/>", &parameters), nullptr);
}

TEST(GraphFactoryHolder, LoadHandsTheTreeOver) {
    ParameterFactory parameters;
    std::unique_ptr<GraphNodePattern> root;
    {
        GraphFactoryHolder holder;
        // The holder is destroyed at the end of this block while the tree is used after it, so the
        // tree must not depend on the holder. The factory is declared outside and outlives both.
        root.reset(holder.load(versionReply(), &parameters));
    }
    auto* results = dynamic_cast<CallResults*>(root.get());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->getSuccess(), "true");
    EXPECT_EQ(results->getGraphNodes().size(), 2u);
}

TEST(GraphFactoryHolder, BadDocumentsFailAndTheHolderStaysUsable) {
    GraphFactoryHolder holder;
    ParameterFactory parameters;
    // An empty text, an element left open, plain words and tags closed in the wrong order must all
    // fail in the same way.
    const std::string bad[] = {"", "<pg:CallResults>", "not xml at all", "<a><b></a>"};
    for (const std::string& text : bad) {
        EXPECT_THROW(holder.findParameterValue(text, &parameters, "minVersion"), ZembException) << text;
    }
    // A reply may hold parameters only: nothing of the program is made.
    const char* intruders[] = {"GraphNode", "Environment", "EventSupport", "FieldParser", "GraphFactoryWrapper",
                               "Container", "XMLSwitchNode", "StringNameValue", "MetaData"};
    for (const char* name : intruders) {
        // Each name is added to a reply that is valid without it, so only the extra element can
        // cause the refusal.
        const std::string reply = versionReply(std::string("<") + name + " name=\"x\"/>");
        try {
            holder.getParameterNames(reply, &parameters);
            // ADD_FAILURE() records the failure and goes on, so the remaining names are still
            // tried.
            ADD_FAILURE() << name << " was made";
        } catch (const MvcNotFoundException& e) {
            EXPECT_EQ(e.getId(), "ClassNotInstantiatedByFactories");
            EXPECT_EQ(e.getMessage(),
                      std::string("GraphFactory::getGraphNodePattern() Unhandled Object Type : ") + name);
        }
    }
    // References are taken as plain text.
    const std::string linked = versionReply("<pg:Parameter paramName=\"link\" value=\"*r0\"/>");
    // The fixed part of the reply does hold an object named r0, so a reader that followed
    // references would have something to find here.
    EXPECT_EQ(holder.findParameterValue(linked, &parameters, "link"), "*r0");
    // The same holder has by now failed on every bad document and every refused class, and must
    // still answer correctly.
    EXPECT_EQ(holder.findParameterValue(versionReply(), &parameters, "minVersion"), "1.2.3");
}

TEST(GraphFactoryHolder, OnlyTheFactoryOfTheCallIsAsked) {
    GraphFactoryHolder holder;
    {
        NameValueFactory values;
        // Both classes in this text come from the named-value factory, which lives only until the
        // end of the block.
        std::unique_ptr<GraphNodePattern> root(holder.load("<MetaData><StringNameValue/></MetaData>", &values));
        EXPECT_NE(dynamic_cast<MetaData*>(root.get()), nullptr);
    }
    // The named-value factory is gone; the next call must not reach it.
    ParameterFactory parameters;
    // MetaData was made a moment ago by the same holder. If the holder kept the earlier factory,
    // this call would use a destroyed object instead of raising the exception.
    EXPECT_THROW(holder.load("<MetaData/>", &parameters), MvcNotFoundException);
}
