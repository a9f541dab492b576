/*
 * Loads XML text and files through GraphFactory and checks the tree of objects that results. The
 * factory walks the document, has each object made by class name, sets attributes, attaches the
 * children and resolves references, at once when the target is already in the tree and otherwise
 * after the whole document. Two helpers shared by the tests make this visible: a log of init calls
 * shows the order of initialisation, and a count of live objects shows leaks. A loaded graph
 * belongs to the caller and must be deleted before the fixture is.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GraphTestClasses.h"
#include "TempFolder.h"
#include "framework/DomGnpReference.h"
#include "framework/EnvironmentInterface.h"
#include "framework/EventSupport.h"
#include "framework/GraphFactory.h"
#include "framework/GraphFactoryWrapper.h"
#include "framework/MVC.h"
#include "framework/ObjectPool.h"
#include "framework/StateContext.h"

using graphtest::EagerGadget;
using graphtest::Gadget;
using graphtest::initLog;
using graphtest::liveObjects;
using graphtest::TestFactory;

namespace {

class GraphFactoryLoadTest : public ::testing::Test {
protected:
    GraphFactoryLoadTest() {
        factory.addFactory(&tests);
        initLog().clear();
    }
    // A test's local graphs are gone by the time the fixture is destroyed, so a count above zero
    // here means that a load leaked.
    ~GraphFactoryLoadTest() override { EXPECT_EQ(liveObjects(), 0) << "objects left behind"; }

    std::unique_ptr<GraphNodePattern> load(const std::string& text) {
        return std::unique_ptr<GraphNodePattern>(factory.loadString(text));
    }

    // The exception a load raises; a load that succeeds fails the test.
    template <typename Exception = ZembException>
    std::string failure(const std::string& text) {
        // The result of load is a temporary, so a graph that loads against expectation is deleted
        // at once. An exception of another class than the requested one passes through and fails
        // the test.
        try {
            load(text);
        } catch (const Exception& e) {
            return e.getMessage();
        }
        ADD_FAILURE() << "no failure for " << text;
        return std::string();
    }

    static Gadget* gadget(GraphNodePattern* node) { return dynamic_cast<Gadget*>(node); }
    static Gadget* find(const std::unique_ptr<GraphNodePattern>& root, const std::string& name) {
        return gadget(root->findGraphNode(name));
    }

    GraphFactory factory;
    TestFactory tests;
};

}  // namespace

TEST_F(GraphFactoryLoadTest, ElementsBecomeObjectsOfTheClassAfterThePrefix) {
    // The prefix plays no part in choosing the class. An attribute the class does not know, such
    // as colour, is passed over without an error as long as it is no reference, and TRUE reads as
    // true.
    auto root = load(
        "<anything:Gadget name=\"x\" label=\"hello\" size=\"25\" enabled=\"TRUE\" ratio=\"0.5\" colour=\"red\""
        " nameSpace=\"urn:ignored\">"
        "  <Gadget name=\"plain\"/>\n"
        "  <!-- a comment between elements -->\n"
        "  <zb:PrefixedGadget name=\"prefixed\"/>"
        "</anything:Gadget>");
    Gadget* x = gadget(root.get());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->getClassType(), "Gadget");
    EXPECT_EQ(x->getPrefix(), "");  // the document's prefix is not kept
    EXPECT_EQ(x->getNameSpace(), "NAMESPACE NOT SET");
    EXPECT_EQ(x->getName(), "x");
    EXPECT_EQ(x->label.getValue(), "hello");
    EXPECT_EQ(x->size.get(), 25);
    EXPECT_TRUE(x->enabled.get());
    EXPECT_FLOAT_EQ(x->ratio.get(), 0.5f);

    ASSERT_EQ(x->getGraphNodes().size(), 2u);
    EXPECT_EQ(x->getGraphNodes()[0]->getClassType(), "Gadget");
    EXPECT_EQ(x->getGraphNodes()[0]->getName(), "plain");
    EXPECT_EQ(x->getGraphNodes()[1]->getClassType(), "PrefixedGadget");
    EXPECT_EQ(x->getGraphNodes()[1]->getPrefix(), "zb");  // the class's own prefix
    // White space and comments never reach a factory.
    EXPECT_EQ(tests.asked, (std::vector<std::string>{"Gadget", "Gadget", "PrefixedGadget"}));

    // Only the first colon separates the prefix.
    EXPECT_EQ(failure("<a:b:c/>"), "GraphFactory::getGraphNodePattern() Unhandled Object Type : b:c");
}

// A document can be well formed and still give null without an exception, so a caller has to test
// the result. Only the first node after a declaration or document type counts: a leading comment
// or processing instruction hides the element behind it.
TEST_F(GraphFactoryLoadTest, DocumentsThatYieldNothing) {
    EXPECT_EQ(load("<!-- only a comment first --><Gadget name=\"g\"/>"), nullptr);
    EXPECT_EQ(load("<Gadget name=\"g\" instantiate=\"false\"><Gadget/></Gadget>"), nullptr);
    EXPECT_EQ(load("<?xml-stylesheet href=\"a\"?><Gadget name=\"g\"/>"), nullptr);
    EXPECT_TRUE(tests.asked.empty());
    // A declaration and a document type are looked past.
    EXPECT_NE(load("<?xml version=\"1.0\"?>\n<!DOCTYPE Gadget><Gadget name=\"g\"/>"), nullptr);
}

TEST_F(GraphFactoryLoadTest, OnlyExactlyFalseLeavesAnElementOut) {
    struct Case {
        const char* value;
        bool built;
    };
    for (const Case& c : {Case{"false", false}, Case{"FALSE", true}, Case{"no", true}, Case{"", true},
                          Case{"true", true}, Case{" false", true}}) {
        // The comparison is exact, with no trimming and no change of case, unlike the enabled
        // attribute above, where TRUE counts. An element left out takes its whole subtree with it.
        auto root = load(std::string("<Gadget name=\"root\"><Gadget name=\"child\" instantiate=\"") + c.value +
                         "\"><Gadget name=\"grandchild\"/></Gadget></Gadget>");
        EXPECT_EQ(root->findGraphNode("child") != nullptr, c.built) << c.value;
        EXPECT_EQ(root->findGraphNode("grandchild") != nullptr, c.built) << c.value;
    }
}

TEST_F(GraphFactoryLoadTest, ChildrenAreInitialisedBeforeTheirParent) {
    auto root = load(
        "<Gadget name=\"root\">"
        "<Gadget name=\"a\"><Gadget name=\"a1\"/><Gadget name=\"a2\"/></Gadget>"
        "<Gadget name=\"b\"/>"
        "</Gadget>");
    // A parent's init can rely on finished children: a1 and a2 come before a, and root is last.
    // This holds only where no reference was deferred.
    EXPECT_EQ(initLog(), (std::vector<std::string>{"a1", "a2", "a", "b", "root"}));
}

// The waiting objects stand in the document as root, z, y, n1 but are initialised as n1, root, y,
// z, sorted by name. So n is initialised before its child n1, and a class must not expect a child
// with a forward reference to be ready.
TEST_F(GraphFactoryLoadTest, ImmediateAndDeferredReferences) {
    auto root = load(
        "<Gadget name=\"root\" peerChild=\"*w\">"                      // on the top element: deferred
        "<Gadget name=\"z\" peerLater=\"*y\"/>"                         // a later sibling: deferred
        "<Gadget name=\"y\" peerLater=\"*w\" peerLast=\"*last\"/>"      // two deferred
        "<Gadget name=\"w\"/>"
        "<Gadget name=\"m\" peerEarlier=\"*w\"/>"                       // an attached sibling: at once
        "<Gadget name=\"n\">"
        "<Gadget name=\"n1\" peerOwnBranch=\"*n2\"/>"                   // the branch under construction: deferred
        "<Gadget name=\"n2\" peerUp=\"*m\"/>"                           // attached to the root: at once
        "</Gadget>"
        "<Gadget name=\"last\"/>"
        "</Gadget>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(gadget(root.get())->link("peerChild"), root->findGraphNode("w"));
    EXPECT_EQ(find(root, "z")->link("peerLater"), root->findGraphNode("y"));
    EXPECT_EQ(find(root, "y")->link("peerLater"), root->findGraphNode("w"));
    EXPECT_EQ(find(root, "y")->link("peerLast"), root->findGraphNode("last"));
    EXPECT_EQ(find(root, "m")->link("peerEarlier"), root->findGraphNode("w"));
    EXPECT_EQ(find(root, "n1")->link("peerOwnBranch"), root->findGraphNode("n2"));
    EXPECT_EQ(find(root, "n2")->link("peerUp"), root->findGraphNode("m"));

    // Objects without deferred references at the end of their element;
    // the others after the whole document, in ascending order of name.
    EXPECT_EQ(initLog(), (std::vector<std::string>{"w", "m", "n2", "n", "last", "n1", "root", "y", "z"}));
    // y had two deferred links, but init runs once per object and not once per link.
    EXPECT_EQ(find(root, "y")->initCount, 1);
    EXPECT_EQ(factory.getPendingReferenceCount(), 0u);
}

// Waiting objects are told apart by name alone. The second twin still gets its link but no init,
// so objects with forward references need distinct names.
TEST_F(GraphFactoryLoadTest, OfTwoDeferredObjectsOfOneNameOnlyTheFirstIsInitialised) {
    auto root = load(
        "<Gadget name=\"root\"><Gadget name=\"twin\" peerA=\"*t\"/><Gadget name=\"twin\" peerB=\"*t\"/>"
        "<Gadget name=\"t\"/></Gadget>");
    const GraphNodeList children = root->getGraphNodes();
    EXPECT_EQ(gadget(children[0])->initCount, 1);
    EXPECT_EQ(gadget(children[1])->initCount, 0);
    EXPECT_EQ(gadget(children[1])->link("peerB"), children[2]);
}

// A star refers to an object and a hash to an element from which objects can be made later, even
// one that is not instantiated itself. The search for dup goes depth first, so the one inside
// holder is met before the one beside it.
TEST_F(GraphFactoryLoadTest, SameNamesStarFindsTheFirstAttachedHashTheLastElement) {
    auto root = load(
        "<Gadget name=\"root\" maker=\"#tpl\">"
        "<Gadget name=\"holder\"><Gadget name=\"dup\" label=\"deep\"/></Gadget>"
        "<Gadget name=\"dup\" label=\"shallow\"/>"
        "<Gadget name=\"user\" peerDup=\"*dup\"/>"
        "<Gadget name=\"tpl\" label=\"first\" instantiate=\"false\"/>"
        "<Gadget name=\"tpl\" label=\"second\" instantiate=\"false\"/>"
        "</Gadget>");
    EXPECT_EQ(gadget(find(root, "user")->link("peerDup"))->label.getValue(), "deep");
    ASSERT_EQ(gadget(root.get())->makers.size(), 1u);
    // The reference still builds its object after the load has returned, and the caller owns what
    // it makes.
    std::unique_ptr<GraphNodePattern> made(gadget(root.get())->makers["maker"]->getGraphNodePattern());
    EXPECT_EQ(gadget(made.get())->label.getValue(), "second");
}

// A link to an earlier object is written straight into the slot and adds nothing to links; a link
// to a later one ends up in links and leaves the slot null. A class that needs the slot has to
// have the target come first.
TEST_F(GraphFactoryLoadTest, NamedSlotsAreFilledOnlyByImmediateLinks) {
    auto root = load(
        "<Gadget name=\"root\"><Gadget name=\"a\"/><Gadget name=\"now\" slot=\"*a\"/>"
        "<Gadget name=\"later\" slot=\"*b\"/><Gadget name=\"b\"/></Gadget>");
    Gadget* now = find(root, "now");
    EXPECT_EQ(now->slot(), root->findGraphNode("a"));
    EXPECT_TRUE(now->links.empty());
    Gadget* later = find(root, "later");
    EXPECT_EQ(later->slot(), nullptr);
    EXPECT_EQ(later->link("slot"), root->findGraphNode("b"));
}

// The attribute to overwrite is found by the target's name and not by the name of the link:
// sizeFrom points to an object called size, so its 42 replaces the 7 that g had.
TEST_F(GraphFactoryLoadTest, ARefusedImmediateLinkCopiesTheValueOfAnAttributeObject) {
    auto root = load(
        "<Gadget name=\"root\"><IntNameValueElement name=\"size\" value=\"42\"/>"
        "<Gadget name=\"g\" size=\"7\" sizeFrom=\"*size\"/></Gadget>");
    Gadget* g = find(root, "g");
    EXPECT_EQ(g->size.getValue(), "42");
    EXPECT_TRUE(g->links.empty());
}

TEST_F(GraphFactoryLoadTest, ElementsKeepNoChildrenAndLoseNone) {
    // An attribute element cannot own children: they are deleted, not leaked.
    auto root = load(
        "<Gadget name=\"root\"><StringNameValueElement name=\"text\" value=\"v\">"
        "<Gadget name=\"orphan\" peerUp=\"*root2\"/></StringNameValueElement><Gadget name=\"root2\"/></Gadget>");
    ASSERT_NE(root->getGraphNode("text"), nullptr);
    EXPECT_EQ(root->findGraphNode("orphan"), nullptr);
    // Root and root2 are left. The orphan's link pointed forward, so the load also has to finish
    // with a reference whose owner does not survive.
    EXPECT_EQ(liveObjects(), 2);
}

TEST_F(GraphFactoryLoadTest, EveryLoadingFailureNamesItsCause) {
    struct Case {
        const char* document;
        const char* message;
    };
    // The link wrongLink fails in two ways. If the target comes first, the factory tries to copy a
    // value and complains about the missing attribute; if it comes later, no copy is tried and the
    // node's own refusal is reported. A root's reference to its own name does not resolve.
    const Case cases[] = {
        {"<Gadget name=\"root\"><Gadget name=\"g\"/><Nothing name=\"n\"/></Gadget>",
         "GraphFactory::getGraphNodePattern() Unhandled Object Type : Nothing"},
        {"<Gadget><Broken/></Gadget>", "GraphFactory::parseDom error : Broken is not derived from GraphNodePattern"},
        {"<Gadget><Hollow/></Gadget>",
         "GraphFactory::parseDom node : Hollow was not properly instantiated, GraphNodePattern() was not called."},
        {"<Gadget name=\"root\" peer=\"*root\"/>", "Object reference : ( peer=root ) not defined. node : Gadget"},
        {"<Gadget name=\"root\"><Gadget name=\"a\"/><Gadget name=\"b\" wrongLink=\"*a\"/></Gadget>",
         "GraphFactory::updateGraphNodePatternValue() unable to find attribute: a in node: Gadget.b"},
        {"<Gadget name=\"root\" wrongLink=\"*a\"><Gadget name=\"a\"/></Gadget>",
         "Node : Gadget.addObjectPointer() Unhandled object : wrongLink"},
        {"<Gadget name=\"root\"><BitGadget bits=\"1\"/></Gadget>",
         "Unknown Exception caught by GraphFactory::parseAndResolve"},
        {"<Gadget name=\"root\" maker=\"#nobody\"/>",
         "GraphFactory::parseDom() Element reference : ( maker=#nobody ) not defined. node : Gadget"},
        // A call thread is no graph object.
        {"<Gadget><CallThread/></Gadget>", "GraphFactory::getGraphNodePattern() Unhandled Object Type : CallThread"},
        // Only an attribute element has a value to copy.
        {"<Gadget name=\"root\"><Gadget name=\"label\"/><Gadget name=\"b\" wrongLink=\"*label\"/></Gadget>",
         "GraphFactory::updateGraphNodePatternValue() object : label has no value to copy to node: Gadget.b"},
        // An XmlException inside the build arrives as a plain ZembException.
        {"<Gadget><XMLRefusingNode/></Gadget>", "XMLRefusingNode::processElement() refused"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(c.document), c.message);
        // Each failure must leave no objects, no waiting references and no root. The next case
        // reuses the same factory, so leftovers could spoil it too.
        EXPECT_EQ(liveObjects(), 0) << c.document;
        EXPECT_EQ(factory.getPendingReferenceCount(), 0u);
        EXPECT_EQ(factory.getRoot(), nullptr);
    }

    // The failures keep their classes and ids.
    try {
        load("<Unknown/>");
    } catch (const MvcNotFoundException& e) {
        EXPECT_EQ(e.getId(), MvcNotFoundException::ClassNotInstantiatedByFactories);
        EXPECT_EQ(e.getType(), ExceptionType::errorStop);
    }
    EXPECT_EQ(failure<MvcNotFoundException>("<Gadget name=\"r\" peer=\"*r\"/>"),
              "Object reference : ( peer=r ) not defined. node : Gadget");
    try {
        load("<Gadget name=\"root\"><Gadget name=\"a\"/><Gadget name=\"b\" wrongLink=\"*a\"/></Gadget>");
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getId(), ConfigurationException::addAttributeError);
    }
    try {
        load("<Gadget><XMLRefusingNode/></Gadget>");
    } catch (const ZembException& e) {
        // The catch by reference keeps the real class of the exception, so the cast would find an
        // XmlException if one had got out.
        EXPECT_EQ(dynamic_cast<const XmlException*>(&e), nullptr);
    }
}

TEST_F(GraphFactoryLoadTest, MalformedTextAndMissingFiles) {
    try {
        load("<Gadget name=\"a\"><Gadget></Gadget>");
        FAIL() << "loaded";
    } catch (const ZembException& e) {
        EXPECT_EQ(dynamic_cast<const XmlException*>(&e), nullptr);
        // Searching backwards from position 0 tests for a prefix only, so the column and the
        // parser's wording may vary.
        EXPECT_EQ(e.getMessage().rfind("SAXParseException : Fatal Error at line 1, char ", 0), 0u) << e.getMessage();
    }
    EXPECT_THROW(load(""), ZembException);

    TempFolder folder;
    const std::string path = folder.write("graph.xml", "<Gadget name=\"fromFile\"><Gadget name=\"child\"/></Gadget>");
    std::unique_ptr<GraphNodePattern> root(factory.loadFile(path));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "fromFile");
    EXPECT_NE(root->getGraphNode("child"), nullptr);
    root.reset();

    // A folder can be named but not read, and gives the same message as a missing file.
    for (const std::string& unreadable : {folder.file("missing.xml"), folder.path()}) {
        try {
            factory.loadFile(unreadable);
            FAIL() << unreadable;
        } catch (const ConfigurationException& e) {
            EXPECT_EQ(e.getMessage(), "Cant open " + unreadable);
        }
    }
}

namespace {

// A factory whose build fails with something that is not a ZembException.
class FailingGraphFactory : public GraphFactory {
public:
    // Replaces the build step that loadString calls, so the text is still parsed before this
    // throws.
    GraphNodePattern* parseAndResolve(const DomNodeHandle&, GraphNodePattern*, bool) override {
        throw std::runtime_error("outside the family");
    }
};

}  // namespace

TEST(GraphFactoryLoad, ForeignFailuresOfALoadBecomeZembExceptions) {
    FailingGraphFactory factory;
    try {
        factory.loadString("<GraphNode/>");
        FAIL() << "loaded";
    } catch (const ZembException& e) {
        // The message names the outer function. A foreign exception from inside the normal build
        // names parseAndResolve instead, as the BitGadget case shows.
        EXPECT_EQ(e.getMessage(), "Unknown Exception caught by GraphFactory::loadString");
    }
}

// No factory is added here, so these classes come from GraphFactory itself. The context stands
// before the EventSupport, whose listener link is then set at once and makes the context its only
// listener.
TEST(GraphFactoryLoad, BuiltInClasses) {
    GraphFactory factory;
    std::unique_ptr<GraphNodePattern> root(factory.loadString(
        "<cfg:Container name=\"root\">"
        "<cfg:StateContext name=\"context\"/>"
        "<mvc:EventSupport name=\"x\" listener=\"*context\"/>"
        "<cfg:ObjectPool name=\"pool\" initialSize=\"0\"/>"
        "<cfg:GraphFactoryWrapper name=\"gfw\"/>"
        "</cfg:Container>"));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(dynamic_cast<Container*>(root.get()), nullptr);
    auto* events = dynamic_cast<EventSupport*>(root->getGraphNode("x"));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->getClassType(), "EventSupport");
    EXPECT_EQ(events->getPrefix(), "");
    auto* context = dynamic_cast<StateContext*>(root->getGraphNode("context"));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(events->getListeners(), std::vector<Listener*>{context});
    EXPECT_NE(dynamic_cast<ObjectPool*>(root->getGraphNode("pool")), nullptr);
    EXPECT_NE(dynamic_cast<GraphFactoryWrapper*>(root->getGraphNode("gfw")), nullptr);
}

// Registered factories are asked before the built-in classes, but after the framework factory,
// which still makes GraphNode itself. The object is a Gadget although its class type reads
// Container.
TEST_F(GraphFactoryLoadTest, ARegisteredFactoryShadowsABuiltInClass) {
    auto root = load("<Container name=\"c\"/>");
    EXPECT_NE(gadget(root.get()), nullptr);
    EXPECT_EQ(root->getClassType(), "Container");
}

TEST_F(GraphFactoryLoadTest, TheWrapperCarriesItsFactory) {
    auto root = load("<GraphNode name=\"root\"><GraphFactoryWrapper name=\"gfw\"/><Gadget name=\"user\" peer=\"*gfw\"/>"
                     "</GraphNode>");
    auto* wrapper = dynamic_cast<GraphFactoryWrapper*>(root->getGraphNode("gfw"));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->getClassType(), "GraphFactoryWrapper");
    EXPECT_EQ(wrapper->getGraphFactory(), static_cast<GraphFactoryInterface*>(&factory));
    EXPECT_EQ(find(root, "user")->link("peer"), wrapper);
    // A configured object can load through it.
    std::unique_ptr<GraphNodePattern> loaded(wrapper->getGraphFactory()->loadString("<Gadget name=\"more\"/>"));
    EXPECT_EQ(loaded->getName(), "more");
}

TEST_F(GraphFactoryLoadTest, LocalFilesAndEntityBombsNeverGetIn) {
    TempFolder folder;
    const std::string secret = folder.write("secret.txt", "SecretFileContent");
    const std::string dtd = folder.write("defaults.dtd", "<!ATTLIST Gadget label CDATA \"injected\">");

    const std::string message =
        failure("<!DOCTYPE Gadget [<!ENTITY x SYSTEM \"file://" + secret + "\">]><Gadget name=\"g\">&x;</Gadget>");
    EXPECT_NE(message.find("Fatal Error"), std::string::npos) << message;
    EXPECT_EQ(message.find("SecretFileContent"), std::string::npos);

    // The external subset is not read: its attribute default never arrives.
    auto root = load("<!DOCTYPE Gadget SYSTEM \"file://" + dtd + "\"><Gadget name=\"g\"/>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(gadget(root.get())->label.getValue(), "none");
    root.reset();

    // Each level holds ten references to the one below, so l8 would stand for 10^8 copies of
    // "lol", or 300 million characters.
    std::string laughs = "<!DOCTYPE Gadget [<!ENTITY l0 \"lol\">";
    for (int level = 1; level <= 8; ++level) {
        laughs += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) laughs += "&l" + std::to_string(level - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><Gadget name=\"g\" label=\"&l8;\"/>";
    // The load before this one asked for a Gadget; without clearing, the last check could not tell
    // that this document is refused before any factory is asked.
    tests.asked.clear();
    EXPECT_NE(failure(laughs).find("entity expansions"), std::string::npos);
    EXPECT_TRUE(tests.asked.empty());
}
