/*
 * Checks the text that a graph factory writes for a tree of objects, and that the text loads again
 * into an equal tree. A test loads a short document, sometimes changes the objects, writes them
 * with `buildElement` and compares the exact string. The fixture registers the test classes before
 * the test body runs and counts their live objects after the body's locals are gone, so a tree
 * still held then counts as a leak.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GraphTestClasses.h"
#include "framework/GraphFactory.h"

using graphtest::describe;
using graphtest::Gadget;
using graphtest::liveObjects;
using graphtest::PrefixedGadget;
using graphtest::TestFactory;

namespace {

class GraphFactoryWriteTest : public ::testing::Test {
protected:
    GraphFactoryWriteTest() { factory.addFactory(&tests); }
    ~GraphFactoryWriteTest() override { EXPECT_EQ(liveObjects(), 0) << "objects left behind"; }

    std::unique_ptr<GraphNodePattern> load(const std::string& text) {
        return std::unique_ptr<GraphNodePattern>(factory.loadString(text));
    }

    GraphFactory factory;
    TestFactory tests;
};

// The DOM keeps attributes in the order of their names.
std::string gadgetAttributes(const std::string& name, const std::string& label = "none", const std::string& size = "0",
                             const std::string& enabled = "false", const std::string& ratio = "1.000000") {
    // The defaults are the texts of a fresh Gadget's values, so a caller names only what differs.
    // Values are pasted in unchanged and must already be escaped.
    return " enabled=\"" + enabled + "\" label=\"" + label + "\" name=\"" + name + "\" ratio=\"" + ratio +
           "\" size=\"" + size + "\"";
}

}  // namespace

TEST_F(GraphFactoryWriteTest, AnObjectWithoutChildrenIsOneEmptyElement) {
    auto gadget = load("<cfg:Gadget name=\"g\" label=\"x\"/>");
    EXPECT_EQ(factory.buildElement(gadget.get()), "<Gadget" + gadgetAttributes("g", "x") + "/>");

    // Links are not written; of two attribute elements of one name the later text is.
    auto* g = dynamic_cast<Gadget*>(gadget.get());
    // The link leads back to the gadget itself, so a writer that followed links would never come
    // to an end.
    g->links.emplace_back("peer", gadget.get());
    StringNameValueElement second("label", "second");
    g->getAttributes().push_back(&second);
    EXPECT_EQ(factory.buildElement(gadget.get()), "<Gadget" + gadgetAttributes("g", "second") + "/>");
    // The list holds the address of a local that dies before the gadget, so it is taken out first.
    g->getAttributes().pop_back();
}

TEST_F(GraphFactoryWriteTest, ATreeWrittenAndLoadedAgainIsEqual) {
    const std::string original =
        "<zb:PrefixedGadget name=\"r\" label=\"a&amp;b&lt;c&quot;d>e &#10;f\" size=\"3\" enabled=\"true\">"
        "<zb:PrefixedGadget name=\"p1\"/>"
        "<Gadget name=\"plain\" label=\"&#233;t&#233;\"><zb:PrefixedGadget name=\"deep\" ratio=\"2.5\"/></Gadget>"
        "<StringNameValueElement name=\"text\" value=\"v w\"/>"
        "</zb:PrefixedGadget>";
    auto first = load(original);
    const std::string written = factory.buildElement(first.get());
    // The prefix is declared once, on the outermost element; "deep" relies on it although an
    // unprefixed Gadget stands between. The line feed stays a character reference, because a
    // parser turns a raw one in an attribute into a space.
    EXPECT_EQ(written, "<zb:PrefixedGadget xmlns:zb=\"urn:zemb:gadget\"" +
                           gadgetAttributes("r", "a&amp;b&lt;c&quot;d>e &#10;f", "3", "true") + ">" +
                           "<zb:PrefixedGadget" + gadgetAttributes("p1") + "/>" +
                           "<Gadget" + gadgetAttributes("plain", "\xC3\xA9t\xC3\xA9") + ">" +
                           "<zb:PrefixedGadget" + gadgetAttributes("deep", "none", "0", "false", "2.500000") + "/>" +
                           "</Gadget>" +
                           "<StringNameValueElement name=\"text\" nameSpace=\"NAMESPACE NOT SET\" value=\"v w\"/>" +
                           "</zb:PrefixedGadget>");

    auto second = load(written);
    EXPECT_EQ(describe(second.get()), describe(first.get()));
    EXPECT_EQ(factory.buildElement(second.get()), written);
}

TEST_F(GraphFactoryWriteTest, ReferenceTextsAreWrittenAsTheyStand) {
    auto gadget = load("<Gadget name=\"g\"/>");
    // Set after the load, since a loaded "*x" would be resolved as a reference.
    dynamic_cast<Gadget*>(gadget.get())->label.setValue("*x");
    const std::string written = factory.buildElement(gadget.get());
    EXPECT_NE(written.find(" label=\"*x\""), std::string::npos);
    // Loaded again, the text is a reference.
    try {
        load(written);
        FAIL() << "loaded";
    } catch (const MvcNotFoundException& e) {
        EXPECT_EQ(e.getMessage(), "Object reference : ( label=x ) not defined. node : Gadget");
    }
}

TEST_F(GraphFactoryWriteTest, APrefixTheDocumentRefusesStopsTheWrite) {
    auto tree = load("<Gadget name=\"root\"><Gadget name=\"child\"/></Gadget>");
    // The root fails first, then the child, so the error is also met below the top.
    for (GraphNodePattern* bad : {tree.get(), tree->getGraphNode("child")}) {
        bad->setPrefix("bad prefix");
        try {
            factory.buildElement(tree.get());
            FAIL() << "written";
        } catch (const XmlException& e) {
            EXPECT_EQ(e.getMessage().rfind("GraphFactory::buildElement() Error calling domNode.setPrefix : bad prefix ", 0),
                      0u)
                << e.getMessage();
        }
        // Cleared so that in the second round only the child carries the refused prefix.
        bad->setPrefix("");
    }
    // A prefix needs a namespace.
    tree->setNameSpace("");
    // "zb" is a well-formed prefix, so only the empty namespace can cause this failure.
    tree->setPrefix("zb");
    EXPECT_THROW(factory.buildElement(tree.get()), XmlException);
    // Without a prefix no namespace is needed.
    tree->setPrefix("");
    EXPECT_EQ(factory.buildElement(tree.get()).rfind("<Gadget" + gadgetAttributes("root") + "><Gadget", 0), 0u);
}
