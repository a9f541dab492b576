/*
 * Tests the node tree that the other classes build on: names, children, links to other objects and
 * named objects, along with two node kinds that ignore or refuse parts of this. A parent deletes
 * its children, so children are made on the heap, and a counter of destructions shows who deleted
 * what. Searches are checked with repeated names, where the order of adding decides the result.
 * Failed links throw, and a recording environment catches what the exceptions log.
 */
#include <gtest/gtest.h>

#include "RecordingEnvironment.h"
#include "framework/GraphNode.h"
#include "framework/GraphNodeFactory.h"
#include "framework/GraphNodeVirtual.h"
#include "framework/NameValueElement.h"
#include "framework/ZembException.h"

namespace {

// Counts destructions so ownership can be checked.
class CountedNode : public GraphNode {
public:
    // The counter is optional: tests that look only at names or order leave it null. Where given,
    // it must outlive the node, which is why it is declared outside the block that destroys the
    // parent.
    explicit CountedNode(const std::string& name, int* deaths = nullptr) : deaths_(deaths) { setName(name); }
    ~CountedNode() override {
        if (deaths_) ++*deaths_;
    }

private:
    int* deaths_;
};

// The smallest factory possible, as create is all it supplies. It knows no class and so answers
// null for each name.
class EmptyFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string&) override { return nullptr; }
};

}  // namespace

TEST(GraphNode, Defaults) {
    GraphNode node;
    EXPECT_EQ(node.getName(), "NAME NOT SET");
    EXPECT_EQ(node.getNameSpace(), "NAMESPACE NOT SET");
    EXPECT_EQ(node.getPrefix(), "");
    EXPECT_EQ(node.getClassType(), "");
    ASSERT_EQ(node.getAttributes().size(), 1u);
    EXPECT_EQ(node.getAttributes()[0]->getName(), "name");
    EXPECT_EQ(node.getAttributes()[0]->getValue(), "NAME NOT SET");
    EXPECT_TRUE(node.getGraphNodes().empty());
    // A plain node answers with an empty list here, not with null as an element does.
    ASSERT_NE(node.getNamedObjects(), nullptr);
    EXPECT_TRUE(node.getNamedObjects()->empty());
}

TEST(GraphNode, SetNameChangesTheNameAttribute) {
    GraphNode node;
    node.setName("player");
    EXPECT_EQ(node.getName(), "player");
    EXPECT_EQ(node.getAttributes()[0]->getValue(), "player");
}

TEST(GraphNode, ChildAddedTwiceIsOwnedOnce) {
    int deaths = 0;
    {
        GraphNode parent;
        auto* child = new CountedNode("c", &deaths);
        parent.addGraphNode(child);
        // Adding the same child again has no effect. A second entry would make the parent delete
        // it twice, which the count of 1 rules out.
        parent.addGraphNode(child);
        EXPECT_EQ(parent.getGraphNodes().size(), 1u);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(GraphNode, RemovedChildSurvivesItsFormerParent) {
    int deaths = 0;
    auto* child = new CountedNode("c", &deaths);
    {
        GraphNode parent;
        parent.addGraphNode(child);
        GraphNode stranger;
        // Removing a node that is not a child is ignored and leaves the list as it was.
        parent.removeGraphNode(&stranger);
        EXPECT_EQ(parent.getGraphNodes().size(), 1u);
        parent.removeGraphNode(child);
        EXPECT_TRUE(parent.getGraphNodes().empty());
    }
    EXPECT_EQ(deaths, 0);
    // Removal passes ownership back to the caller, so the count is still 0 and the child has to be
    // deleted here.
    delete child;
}

TEST(GraphNode, GetGraphNodesIsACopy) {
    GraphNode parent;
    // The list is taken before the child is added and stays empty, so callers may keep a list or
    // loop over it while the tree changes.
    GraphNodeList before = parent.getGraphNodes();
    parent.addGraphNode(new GraphNode);
    EXPECT_TRUE(before.empty());
}

TEST(GraphNode, GetGraphNodeFindsDirectChildrenFirstAdded) {
    GraphNode parent;
    auto* first = new CountedNode("same");
    auto* second = new CountedNode("same");
    auto* grandParent = new CountedNode("middle");
    grandParent->addGraphNode(new CountedNode("deep"));
    parent.addGraphNode(first);
    parent.addGraphNode(second);
    parent.addGraphNode(grandParent);
    EXPECT_EQ(parent.getGraphNode("same"), first);
    // Only direct children are considered; "deep" sits one level lower. The deep search is
    // findGraphNode.
    EXPECT_EQ(parent.getGraphNode("deep"), nullptr);
    EXPECT_EQ(parent.getGraphNode("Same"), nullptr);
}

TEST(GraphNode, FindGraphNodeIsDepthFirstPreOrder) {
    GraphNode root;
    root.setName("root");
    auto* first = new CountedNode("first");
    auto* grandchild = new CountedNode("target");
    first->addGraphNode(new CountedNode("other"));
    first->addGraphNode(grandchild);
    auto* second = new CountedNode("target");
    root.addGraphNode(first);
    root.addGraphNode(second);
    // The visiting order is first, other, the target below first, then the target below root. The
    // deeper node wins because the whole branch of first is searched before its sibling.
    EXPECT_EQ(root.findGraphNode("target"), grandchild);
    // The search starts with the children, so a node does not find itself by name.
    EXPECT_EQ(root.findGraphNode("root"), nullptr);
    EXPECT_EQ(root.findGraphNode("first"), first);
    EXPECT_EQ(root.findGraphNode("missing"), nullptr);
}

TEST(GraphNode, UnknownLinkFailsWithClassTypeAndLinkName) {
    RecordingEnvironment environment;
    GraphNode node;
    try {
        node.addObjectPointer("inputFilter", nullptr);
        FAIL();
    } catch (const ConfigurationException& e) {
        // The class type is still empty, so nothing stands between the colon and the dot. It is
        // filled in once setClassType was called, as the second message shows.
        EXPECT_EQ(e.getMessage(), "Node : .addObjectPointer() Unhandled object : inputFilter");
        EXPECT_EQ(e.getId(), "addObjectPointerError");
        EXPECT_EQ(e.getType(), "errorStop");
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(e.toText().rfind("NoClassTypeSet ", 0), 0u);
    }
    node.setClassType("Filter");
    try {
        node.addObjectPointer("x", nullptr);
        FAIL();
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getMessage(), "Node : Filter.addObjectPointer() Unhandled object : x");
    }
    ASSERT_EQ(environment.logger.messages.size(), 2u);
    // A logged exception has its message, type and identifier, in this order, separated by tabs.
    // Both exceptions were logged although the test caught them.
    EXPECT_EQ(environment.logger.messages[0],
              "Node : .addObjectPointer() Unhandled object : inputFilter\terrorStop\taddObjectPointerError");
}

TEST(GraphNode, NamedObjectsAreOwnedAndFoundByName) {
    GraphNode node;
    auto* a = new NamedObjectPair("platform");
    auto* b = new NamedObjectPair("platform");
    node.addNamedObject(a);
    node.addNamedObject(b);
    // Equal names are allowed, and the one added first is found. Both pairs belong to the node, so
    // the test deletes neither.
    EXPECT_EQ(node.getNamedObject("platform"), a);
    EXPECT_EQ(node.getNamedObject("other"), nullptr);
    NamedObjectPair fresh;
    EXPECT_EQ(fresh.getName(), "");
    EXPECT_EQ(fresh.getObject(), nullptr);
}

TEST(GraphNodeVirtual, IgnoresNamesChildrenAndLinks) {
    GraphNodeVirtual node;
    node.setName("x");
    EXPECT_EQ(node.getName(), "");
    node.setNameSpace("y");
    EXPECT_EQ(node.getNameSpace(), "");
    GraphNode child;
    // A local object may be passed only because this node doesn't keep children. An ordinary
    // parent would later delete it, though it is not on the heap.
    node.addGraphNode(&child);
    EXPECT_TRUE(node.getGraphNodes().empty());
    EXPECT_NO_THROW(node.addObjectPointer("anything", &child));
    EXPECT_EQ(node.findGraphNode("x"), nullptr);
    // Named objects are the exception: they are stored and found as in an ordinary node.
    node.addNamedObject(new NamedObjectPair("platform"));
    EXPECT_NE(node.getNamedObject("platform"), nullptr);
}

TEST(Element, TreeOperationsAnswerNothing) {
    NameValueElement element("n", "v");
    // An element has no list of named objects at all, so callers that walk a tree must check for
    // null before using it.
    EXPECT_EQ(element.getNamedObjects(), nullptr);
    EXPECT_TRUE(element.getGraphNodes().empty());
    EXPECT_EQ(element.getNameSpace(), "");
    EXPECT_EQ(element.getPrefix(), "");
    EXPECT_NO_THROW(element.addObjectPointer("any", nullptr));
    EXPECT_EQ(element.getNamedObject("n"), nullptr);
}

TEST(GraphNodeFactory, UnknownNameGivesNull) {
    EmptyFactory factory;
    EXPECT_EQ(factory.create("Nothing"), nullptr);
}
