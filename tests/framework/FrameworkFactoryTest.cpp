/*
 * Covers three things a load rests on: a map from names to pointers, the factory that makes
 * objects by class name, and the switch that keeps only the branches of the current platform. The
 * switch takes the platform from a linked Environment while the document is still being built, so
 * the Environment has to be complete before the switch starts. A test factory supplies the Gadgets
 * and logs each class name it is asked for, which shows which elements were turned into objects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GraphTestClasses.h"
#include "framework/Environment.h"
#include "framework/FrameworkFactory.h"
#include "framework/GraphFactory.h"
#include "framework/ObjectNameMap.h"
#include "framework/XMLNode.h"
#include "framework/XMLSwitchNode.h"

using graphtest::Gadget;
using graphtest::TestFactory;

TEST(ObjectNameMap, OneEntryPerNameInByteOrder) {
    ObjectNameMap map;
    int a = 0, b = 0, c = 0, d = 0;
    EXPECT_TRUE(map.values().empty());

    map.put("beta", &a);
    // The second put under a name replaces the pointer; the old object is left alone, since the
    // map holds addresses it does not own.
    map.put("beta", &b);
    EXPECT_EQ(map.get("beta"), &b);
    EXPECT_EQ(map.size(), 1u);

    // Looking up an absent name must not add an entry, so the size stays 1.
    EXPECT_EQ(map.get("never"), nullptr);
    EXPECT_EQ(map.size(), 1u);

    map.put("betamax", &c);
    // Upper case sorts first: Z is 0x5A and b is 0x62. A name also precedes a longer name that
    // begins with it, so beta comes before betamax.
    map.put("Zulu", &d);
    map.put("\xC3\xA9t\xC3\xA9", &a);  // a byte above 0x7F sorts after every ASCII letter
    const std::vector<void*> expected = {&d, &b, &c, &a};
    EXPECT_EQ(map.values(), expected);

    map.clear();
    EXPECT_EQ(map.get("beta"), nullptr);
    EXPECT_TRUE(map.values().empty());
}

TEST(FrameworkFactory, MakesItsFourClassesByExactName) {
    FrameworkFactory factory;
    EXPECT_EQ(factory.getGraphFactory(), nullptr);

    std::unique_ptr<GraphNodePattern> first(factory.create("GraphNode"));
    std::unique_ptr<GraphNodePattern> second(factory.create("GraphNode"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getName(), "NAME NOT SET");

    std::unique_ptr<GraphNodePattern> environment(factory.create("Environment"));
    EXPECT_NE(dynamic_cast<Environment*>(environment.get()), nullptr);
    std::unique_ptr<GraphNodePattern> switchNode(factory.create("XMLSwitchNode"));
    EXPECT_NE(dynamic_cast<XMLSwitchNode*>(switchNode.get()), nullptr);
    EXPECT_EQ(switchNode->getClassType(), "XMLSwitchNode");
    std::unique_ptr<GraphNodePattern> path(factory.create("XMLSwitchPath"));
    EXPECT_NE(dynamic_cast<XMLSwitchPath*>(path.get()), nullptr);

    // Case and blanks count, and a class that GraphFactory makes by other means is unknown here
    // too. Null means "not mine", which lets the next factory be asked.
    for (const char* name : {"graphnode", "GraphNode ", " GraphNode", "", "Container", "EventSupport"}) {
        EXPECT_EQ(factory.create(name), nullptr) << name;
    }
}

TEST(FrameworkFactory, EveryGraphFactoryAsksItsOwnFirst) {
    GraphFactory graphFactory;
    TestFactory tests;
    graphFactory.addFactory(&tests);
    std::unique_ptr<GraphNodePattern> root(graphFactory.loadString("<GraphNode name=\"plain\"><Gadget/></GraphNode>"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getClassType(), "GraphNode");
    EXPECT_EQ(root->getName(), "plain");
    // The test factory was asked only for what the framework factory does not make.
    EXPECT_EQ(tests.asked, std::vector<std::string>{"Gadget"});

    // This drops the framework's own factory as well, so even GraphNode can no longer be made.
    graphFactory.clearFactories();
    EXPECT_THROW(graphFactory.loadString("<GraphNode/>"), MvcNotFoundException);
}

// --- the platform switch ---------------------------------------------------

class XmlSwitchTest : public ::testing::Test {
protected:
    XmlSwitchTest() { factory.addFactory(&tests); }

    // The names of the Gadgets below the root, depth first.
    static std::vector<std::string> gadgets(GraphNodePattern* node) {
        std::vector<std::string> names;
        for (GraphNodePattern* child : node->getGraphNodes()) {
            if (dynamic_cast<Gadget*>(child) != nullptr) names.push_back(child->getName());
            for (const std::string& name : gadgets(child)) names.push_back(name);
        }
        return names;
    }

    // The argument goes in as raw attribute text and so starts with a blank. Two paths match
    // "linux"; the others differ in value or case, or have no value.
    static std::string paths(const std::string& matchThis) {
        return "<cfg:XMLSwitchNode name=\"switch\"" + matchThis +
               ">"
               "<cfg:XMLSwitchPath value=\"linux\"><cfg:Gadget name=\"penguin\"/></cfg:XMLSwitchPath>"
               "<!-- another platform -->"
               "<cfg:XMLSwitchPath value=\"win32\"><cfg:Gadget name=\"window\"/></cfg:XMLSwitchPath>"
               "<cfg:XMLSwitchPath value=\"Linux\"><cfg:Gadget name=\"capital\"/></cfg:XMLSwitchPath>"
               "<cfg:XMLSwitchPath><cfg:Gadget name=\"valueless\"/></cfg:XMLSwitchPath>"
               "<cfg:XMLSwitchPath value=\"linux\"><cfg:Gadget name=\"tux\"/></cfg:XMLSwitchPath>"
               "</cfg:XMLSwitchNode>";
    }

    GraphFactory factory;
    TestFactory tests;
};

// An environment's name always reads empty, so "*" followed by nothing names
// it: the first nameless object of a branch completed before the switch.
TEST_F(XmlSwitchTest, KeepsOnlyThePathsOfThePlatform) {
    std::unique_ptr<GraphNodePattern> root(factory.loadString(
        "<cfg:GraphNode name=\"root\"><cfg:Environment/>" + paths(" matchThis=\"*\"") +
        "</cfg:GraphNode>"));
    ASSERT_NE(root, nullptr);
    // Expects a platform that reads "linux". Both equal paths are kept in document order, while
    // "Linux" and the path without a value are dropped.
    EXPECT_EQ(gadgets(root.get()), (std::vector<std::string>{"penguin", "tux"}));
    auto* switchNode = dynamic_cast<XMLSwitchNode*>(root->getGraphNode("switch"));
    ASSERT_NE(switchNode, nullptr);
    EXPECT_EQ(switchNode->getGraphNodes().size(), 2u);
    // The link went into the "matchThis" slot, which `init` reads.
    EXPECT_EQ(switchNode->getMatchThis(), root->getGraphNodes()[0]);
    // The Gadgets of the other platforms were never made.
    for (const std::string& asked : tests.asked) EXPECT_EQ(asked, "Gadget");
    EXPECT_EQ(tests.asked.size(), 2u);
}

// A switch that has no Environment when it is built filters nothing; even the path without a value
// is kept.
TEST_F(XmlSwitchTest, WithoutAPlatformEveryPathIsBuilt) {
    const std::vector<std::string> all = {"penguin", "window", "capital", "valueless", "tux"};
    // No link at all.
    std::unique_ptr<GraphNodePattern> root(factory.loadString("<GraphNode name=\"root\">" + paths("") + "</GraphNode>"));
    EXPECT_EQ(gadgets(root.get()), all);
    // The environment comes later in the document: the link is resolved too
    // late for the switch.
    root.reset(factory.loadString("<GraphNode name=\"root\">" + paths(" matchThis=\"*\"") +
                                  "<Environment/></GraphNode>"));
    EXPECT_EQ(gadgets(root.get()), all);
}

// A link to an object of another class ends the load, unlike a missing link, and the message names
// that object.
TEST_F(XmlSwitchTest, OnlyAnEnvironmentSuppliesThePlatform) {
    try {
        std::unique_ptr<GraphNodePattern> root(factory.loadString(
            "<GraphNode name=\"root\"><Gadget name=\"notEnvironment\"/>" + paths(" matchThis=\"*notEnvironment\"") +
            "</GraphNode>"));
        FAIL() << "loaded";
    } catch (const ConfigurationException& e) {
        EXPECT_NE(e.getMessage().find("XMLSwitchNode::processElement() matchThis : notEnvironment"), std::string::npos);
    }
    // The Gadget made before the failure has been deleted along with the unfinished graph.
    EXPECT_EQ(graphtest::liveObjects(), 0);
}
