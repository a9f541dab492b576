/*
 * Exercises how graph factories resolve references, build subtrees on request and refuse what a
 * restricted load may not contain. In a plain load "*name" links to an object of the same tree,
 * while "#name" hands the object a reference that builds a fresh tree from the named element
 * whenever it is asked. The builder tests cover who owns a built graph, and the restricted tests
 * run the same text through two ways of loading and compare tree, failure and `init` order. The
 * `init` log and the count of live objects are shared by the whole process, so a test clears the
 * log before it reads it and expects the count to return to zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GraphTestClasses.h"
#include "TempFolder.h"
#include "framework/Builder.h"
#include "framework/DomGnpReference.h"
#include "framework/EnvironmentInterface.h"
#include "framework/GraphFactory.h"
#include "framework/LoggerContext.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/XmlUtility.h"

using graphtest::describe;
using graphtest::EagerGadget;
using graphtest::Gadget;
using graphtest::initLog;
using graphtest::liveObjects;
using graphtest::TestFactory;

namespace {

class GraphReferenceTest : public ::testing::Test {
protected:
    GraphReferenceTest() {
        factory.addFactory(&tests);
        initLog().clear();
    }
    // Runs after the test body's locals are destroyed, so trees held there are already released
    // and a remaining object is a leak.
    ~GraphReferenceTest() override { EXPECT_EQ(liveObjects(), 0) << "objects left behind"; }

    std::unique_ptr<GraphNodePattern> load(const std::string& text) {
        return std::unique_ptr<GraphNodePattern>(factory.loadString(text));
    }
    static Gadget* gadget(GraphNodePattern* node) { return dynamic_cast<Gadget*>(node); }
    // Gives null when the root is no Gadget or has no such link; the count is looked up first
    // because `operator[]` would insert an empty entry. The gadget keeps ownership, so the result
    // is valid only while the root lives.
    static GnpReference* maker(const std::unique_ptr<GraphNodePattern>& root, const std::string& link = "maker") {
        Gadget* holder = gadget(root.get());
        if (holder == nullptr || holder->makers.count(link) == 0) return nullptr;
        return holder->makers[link].get();
    }

    GraphFactory factory;
    TestFactory tests;
};

// The load passes over "template" because of its instantiate="false"; the element is built only
// through the "#template" reference. "first" points to a sibling that stands after it, so its link
// can't be resolved at the moment it is read.
const char* const templateDocument =
    "<Gadget name=\"main\" maker=\"#template\">"
    "<Gadget name=\"template\" instantiate=\"false\" label=\"t\">"
    "<Gadget name=\"first\" peer=\"*second\"/>"
    "<Gadget name=\"second\" instantiate=\"false\"/>"
    "</Gadget>"
    "</Gadget>";

}  // namespace

TEST_F(GraphReferenceTest, EachRequestBuildsAFreshTree) {
    auto root = load(templateDocument);
    EXPECT_EQ(root->findGraphNode("template"), nullptr);  // not part of the load
    GnpReference* reference = maker(root);
    ASSERT_NE(reference, nullptr);
    EXPECT_NE(dynamic_cast<DomGnpReference*>(reference), nullptr);
    EXPECT_EQ(reference->getName(), "NAME NOT SET");

    initLog().clear();
    // Both calls hand over a new tree that the caller owns, so each result goes straight into a
    // `unique_ptr`.
    std::unique_ptr<GraphNodePattern> one(reference->getGraphNodePattern());
    std::unique_ptr<GraphNodePattern> two(reference->newInstance());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one.get(), two.get());
    EXPECT_EQ(describe(one.get()), describe(two.get()));
    EXPECT_EQ(one->getName(), "template");
    EXPECT_EQ(gadget(one.get())->label.getValue(), "t");
    // instantiate="false" inside the referenced element is not looked at,
    // and "*" references resolve within the new tree.
    ASSERT_EQ(one->getGraphNodes().size(), 2u);
    EXPECT_EQ(gadget(one->getGraphNode("first"))->link("peer"), one->getGraphNode("second"));
    EXPECT_EQ(gadget(two->getGraphNode("first"))->link("peer"), two->getGraphNode("second"));
    // Children are initialised before their parent, but an object with a "*" reference waits until
    // that is resolved. So each build logs "second", "template" and then "first", although "first"
    // stands earliest in the text.
    EXPECT_EQ(initLog(), (std::vector<std::string>{"second", "template", "first", "second", "template", "first"}));
    EXPECT_TRUE(factory.isOnDemand());
    // The factory's root follows the most recent build, which is the second tree here.
    EXPECT_EQ(factory.getRoot(), two.get());
}

TEST_F(GraphReferenceTest, AReferenceOutlivesLaterLoadsOfItsFactory) {
    auto root = load(templateDocument);
    GnpReference* reference = maker(root);
    // This document has its own "template" with another label. Getting "t" below shows that the
    // reference looks in the document it came from and not in the one loaded last.
    auto other = load("<Gadget name=\"other\"><Gadget name=\"template\" label=\"impostor\"/></Gadget>");
    auto third = load(std::string(templateDocument));
    other.reset();
    std::unique_ptr<GraphNodePattern> built(reference->getGraphNodePattern());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(gadget(built.get())->label.getValue(), "t");
    EXPECT_EQ(built->getGraphNodes().size(), 2u);
    // The next load starts afresh.
    EXPECT_FALSE(factory.isOnDemand() && factory.getRoot() != built.get());
}

TEST_F(GraphReferenceTest, ReferencesInsideSeeOnlyTheNewTree) {
    // The load itself succeeds although "lonely" and "selfish" hold references that can't be
    // resolved, because their elements are skipped until a build is asked for.
    auto root = load(
        "<Gadget name=\"main\" maker=\"#lonely\" makerSelf=\"#selfish\" makerNested=\"#outer\">"
        "<Gadget name=\"lonely\" instantiate=\"false\" peer=\"*main\"/>"
        "<Gadget name=\"selfish\" instantiate=\"false\"><Gadget name=\"inner\" peer=\"*selfish\"/></Gadget>"
        "<Gadget name=\"outer\" instantiate=\"false\" makerInner=\"#inner2\">"
        "<Gadget name=\"inner2\" instantiate=\"false\" label=\"nested\"/></Gadget>"
        "<Gadget name=\"elsewhere\" instantiate=\"false\"/>"
        "</Gadget>");
    // "lonely" points to "main", which lies outside the rebuilt subtree. "selfish" shows that even
    // the top element of the new tree can't be the target of a "*" reference from inside it.
    for (const char* link : {"maker", "makerSelf"}) {
        try {
            std::unique_ptr<GraphNodePattern> built(maker(root, link)->getGraphNodePattern());
            FAIL() << "built";
        } catch (const MvcNotFoundException& e) {
            // Only the start of the message is compared, as the name after "peer=" differs between
            // the two links.
            EXPECT_EQ(e.getMessage().rfind("Object reference : ( peer=", 0), 0u) << e.getMessage();
        }
    }
    // A "#" reference inside names an element of the referenced subtree.
    std::unique_ptr<GraphNodePattern> outer(maker(root, "makerNested")->getGraphNodePattern());
    ASSERT_NE(outer, nullptr);
    auto* outerGadget = gadget(outer.get());
    ASSERT_EQ(outerGadget->makers.size(), 1u);
    // The reference belongs to the freshly built "outer", which must therefore stay alive during
    // this call.
    std::unique_ptr<GraphNodePattern> inner(outerGadget->makers["makerInner"]->getGraphNodePattern());
    EXPECT_EQ(gadget(inner.get())->label.getValue(), "nested");
}

TEST_F(GraphReferenceTest, ABuildAskedForDuringALoadLeavesTheLoadIntact) {
    // The two eager gadgets ask for a tree at different moments. "eagerNow" has no "*" reference
    // to wait for and builds before "late" has been read, while "eager" is initialised only after
    // its own link is resolved. In both cases the nested build has "*t2" to resolve and must not
    // touch the outer load's pending "*late" links.
    auto root = load(
        "<Gadget name=\"main\" peerLate=\"*late\">"
        "<EagerGadget name=\"eager\" maker=\"#template\" peerLater=\"*late\"/>"
        "<Gadget name=\"template\" instantiate=\"false\"><Gadget name=\"t1\" peer=\"*t2\"/><Gadget name=\"t2\"/></Gadget>"
        "<EagerGadget name=\"eagerNow\" maker=\"#template\"/>"
        "<Gadget name=\"late\"/>"
        "</Gadget>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(gadget(root.get())->link("peerLate"), root->findGraphNode("late"));
    auto* eager = dynamic_cast<EagerGadget*>(root->findGraphNode("eager"));
    auto* eagerNow = dynamic_cast<EagerGadget*>(root->findGraphNode("eagerNow"));
    EXPECT_EQ(eager->link("peerLater"), root->findGraphNode("late"));
    ASSERT_NE(eager->built, nullptr);
    ASSERT_NE(eagerNow->built, nullptr);
    EXPECT_EQ(gadget(eagerNow->built->getGraphNode("t1"))->link("peer"), eagerNow->built->getGraphNode("t2"));
    // The nested builds change the factory's root and on-demand state for their own run; both must
    // be back to those of the outer load when it ends.
    EXPECT_EQ(factory.getRoot(), root.get());
    EXPECT_FALSE(factory.isOnDemand());
}

TEST_F(GraphReferenceTest, ABaseReferenceAnswersNothing) {
    // Without an element to build from, a reference answers with null instead of throwing, so a
    // caller has to check the result.
    GnpReference base;
    EXPECT_EQ(base.getGraphNodePattern(), nullptr);
    DomGnpReference unset;
    EXPECT_EQ(unset.getGraphNodePattern(), nullptr);
}

// The threads share one factory and one TestFactory, whose `asked` list is extended in `create`
// without a lock, as is the `init` log. Both rely on the factory letting only one load or build
// run at a time. The count of live objects is atomic because the trees are destroyed outside the
// factory's calls.
TEST_F(GraphReferenceTest, LoadsAndBuildsOnSeveralThreadsAreSerialised) {
    auto root = load(templateDocument);
    GnpReference* reference = maker(root);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // `t` is captured by value because the loop changes it while the thread runs; the other
        // captures are references, which stay valid because the threads are joined before the test
        // ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                try {
                    if (t == 0) {
                        std::unique_ptr<GraphNodePattern> built(reference->getGraphNodePattern());
                        // The template has two children, so another number means that a load on
                        // another thread got mixed into this build.
                        if (built == nullptr || built->getGraphNodes().size() != 2) ++failures;
                    } else {
                        std::unique_ptr<GraphNodePattern> loaded(
                            factory.loadString("<Gadget name=\"x\"><Gadget name=\"y\" peer=\"*z\"/><Gadget name=\"z\"/></Gadget>"));
                        if (factory.buildElement(loaded.get()).empty()) ++failures;
                    }
                } catch (...) {
                    // An exception that left the thread function would end the whole program, so
                    // it is counted here and reported after the join.
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// --- the builder -------------------------------------------------------------

TEST(Builder, BuildsKeepsAndDeletesTheGraph) {
    initLog().clear();
    // Declared before the builder, which is given its address, and so destroyed after it.
    TestFactory tests;
    {
        Builder builder("<Gadget name=\"root\"><Gadget name=\"child\"/></Gadget>");
        // The constructor builds nothing, which leaves time to register factories before `build`.
        EXPECT_EQ(builder.getRoot(), nullptr);
        EXPECT_EQ(builder.getEventSupport(), nullptr);
        builder.getGraphFactory().addFactory(&tests);
        builder.build();
        ASSERT_NE(builder.getRoot(), nullptr);
        EXPECT_EQ(builder.getRoot()->getName(), "root");
        EXPECT_EQ(liveObjects(), 2);
        builder.build();  // a second build replaces the first graph
        // Root and child make two objects; had the first graph been kept, the count would be four.
        EXPECT_EQ(liveObjects(), 2);
    }
    EXPECT_EQ(liveObjects(), 0);

    // Nothing to build, a broken text, no build at all: no graph, no leak.
    Builder empty("<!-- nothing --><Gadget/>");
    try {
        empty.build();
        FAIL() << "built";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "Unable to parse xml.");
    }
    EXPECT_EQ(empty.getRoot(), nullptr);
    Builder broken("<Gadget>");
    // With the class known, only the element that is never closed can make this build fail.
    broken.getGraphFactory().addFactory(&tests);
    EXPECT_THROW(broken.build(), ZembException);
    EXPECT_EQ(broken.getRoot(), nullptr);
    Builder idle("<Gadget/>");
}

TEST(BuilderDeathTest, TheLogIsClosedOnceAtExitWhateverTheNumberOfBuilders) {
    TempFolder folder;
    // The statement runs in a child process, so its exit, its change of folder and its logger
    // settings don't reach this one. `std::exit` runs no destructors of locals, so the child
    // leaves the temporary folder in place and the log can be read afterwards.
    EXPECT_EXIT(
        {
            WorkingFolder inside(folder.path());
            LoggerContext* context = LoggerContext::getInstance();
            context->setApplicationName("exit");
            context->enableFileLogging();
            { Builder first("<GraphNode/>"); }
            { Builder second("<GraphNode/>"); }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = TempFolder::read(folder.file("exit.log"));
    std::size_t count = 0;
    // Each search starts one character after the last hit, so every occurrence is counted once and
    // the loop ends at `npos`.
    for (std::size_t at = log.find("Clearing the log"); at != std::string::npos; at = log.find("Clearing the log", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << log;
}

// --- the restricted factory ------------------------------------------------

namespace {

// The only class a reply of these tests may hold.
class ReplyFactory : public GraphNodeFactory {
public:
    // Null means that the class is not known here; with no other factory to ask, the load ends
    // with the unhandled type message.
    GraphNodePattern* create(const std::string& className) override {
        return className == "Gadget" ? new Gadget() : nullptr;
    }
};

}  // namespace

TEST(RestrictedGraphFactory, MakesOnlyTheClassesOfItsFactories) {
    ReplyFactory replies;
    RestrictedGraphFactory loader({&replies});
    EXPECT_TRUE(loader.isRestricted());
    // An environment made and not withdrawn would change this count, which `liveObjects` doesn't
    // cover as it counts only test classes.
    const int environments = EnvironmentInterface::getCount();
    for (const char* name : {"Environment", "EventSupport", "GraphNode", "XMLSwitchNode", "XMLSwitchPath",
                             "GraphFactoryWrapper", "Container", "ObjectPool", "StateContext", "CallThread",
                             "FieldParser"}) {
        // The refused class stands after a valid child, so the load fails when objects may already
        // exist, and the zero count below proves that they are released.
        const std::string reply = std::string("<pg:Gadget name=\"reply\"><Gadget name=\"fine\"/><") + name +
                                  " name=\"intruder\" synchronousEvents=\"false\"/></pg:Gadget>";
        try {
            std::unique_ptr<GraphNodePattern> root(loader.loadString(reply));
            // `ADD_FAILURE` records the fault and goes on, so one class that gets through doesn't
            // hide the others; `FAIL` would leave the test.
            ADD_FAILURE() << name << " was made";
        } catch (const MvcNotFoundException& e) {
            EXPECT_EQ(e.getMessage(), std::string("GraphFactory::getGraphNodePattern() Unhandled Object Type : ") + name);
        }
        EXPECT_EQ(liveObjects(), 0) << name;
        EXPECT_EQ(EnvironmentInterface::getCount(), environments) << name;
    }
}

TEST(RestrictedGraphFactory, TakesEveryValueLiterally) {
    ReplyFactory replies;
    RestrictedGraphFactory loader;
    loader.addFactory(&replies);
    initLog().clear();
    // Every marker that steers a plain load appears here: "*", "#" and instantiate="false". "peer"
    // and "maker" are no attribute elements of Gadget, so they must neither become links nor stop
    // the load.
    const std::string reply =
        "<Gadget name=\"reply\" label=\"*reply\" peer=\"*child\" maker=\"#child\" instantiate=\"false\">"
        "<Gadget name=\"child\" label=\"#reply\" instantiate=\"false\"/></Gadget>";
    std::unique_ptr<GraphNodePattern> root(loader.loadString(reply));
    ASSERT_NE(root, nullptr);
    auto* gadget = dynamic_cast<Gadget*>(root.get());
    EXPECT_EQ(gadget->label.getValue(), "*reply");
    EXPECT_TRUE(gadget->links.empty());
    EXPECT_TRUE(gadget->makers.empty());
    auto* child = dynamic_cast<Gadget*>(root->getGraphNode("child"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->label.getValue(), "#reply");
    // Both objects are initialised, the child first, so instantiate="false" held back neither of
    // them.
    EXPECT_EQ(initLog(), (std::vector<std::string>{"child", "reply"}));

    // Written and read again, the tree is the same.
    std::unique_ptr<GraphNodePattern> again(loader.loadString(loader.buildElement(root.get())));
    EXPECT_EQ(describe(again.get()), describe(root.get()));

    // Files are read the same way.
    TempFolder folder;
    std::unique_ptr<GraphNodePattern> fromFile(loader.loadFile(folder.write("batch.xml", reply)));
    EXPECT_EQ(describe(fromFile.get()), describe(root.get()));
}

namespace {

// What one restricted load gave: the tree's description and the order of
// the `init` calls, or the failure's message.
struct LoadOutcome {
    std::string tree;
    std::vector<std::string> inits;
    std::string failure;
};

// Loads the text with a loader and classes of its own, so nothing carries over from one call to
// the next. A limit of zero sets no bound that the documents here run into. Failures other than
// `ZembException` are not caught and fail the calling test.
LoadOutcome restrictedLoad(const std::string& text, bool whileParsing, std::size_t elementLimit = 0) {
    graphtest::TestFactory classes;
    RestrictedGraphFactory loader({&classes});
    loader.setStreamingLoad(whileParsing);
    loader.setElementLimit(elementLimit);
    graphtest::initLog().clear();
    LoadOutcome outcome;
    try {
        std::unique_ptr<GraphNodePattern> root(loader.loadString(text));
        // A load may succeed and yet give no tree; the marker keeps that apart from a failure,
        // where the text stays empty.
        outcome.tree = root ? graphtest::describe(root.get()) : "(nothing)";
    } catch (const ZembException& e) {
        outcome.failure = e.getMessage();
    }
    // Copied after a failure too, so a caller can see whether anything was initialised before the
    // load stopped.
    outcome.inits = graphtest::initLog();
    return outcome;
}

// Two levels give a "g0" that holds a "g1"; zero levels give an empty text.
std::string nestedGadgets(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<Gadget name=\"g" + std::to_string(i) + "\">";
    for (int i = 0; i < levels; ++i) text += "</Gadget>";
    return text;
}

}  // namespace

// Built while the text is parsed, a document gives the objects, the order of
// initialisation and the failures of a load through its tree, and a failed
// load leaves no object behind.
TEST(RestrictedGraphFactory, ALoadWhileParsingGivesWhatALoadThroughTheTreeGives) {
    // `loads` tells whether the load through the tree ends without an error, which includes a load
    // that gives nothing. The limit counts the document element as well: one Gadget with three
    // children is four elements and breaks a limit of 3.
    const struct {
        const char* what;
        std::string text;
        std::size_t elementLimit;
        bool loads;
        // Where the load while parsing says otherwise: a foreign failure is
        // caught by the operation that was called.
        const char* failureWhileParsing = nullptr;
    } cases[] = {
        {"a tree with text, comments and prefixes",
         "<?xml version=\"1.0\"?><Gadget name=\"top\" label=\"*x\" size=\"7\"> text <!-- c -->"
         "<z:Gadget name=\"a\" enabled=\"TRUE\" ratio=\"0.5\"><Gadget name=\"a1\"/></z:Gadget>"
         "<?pi here?><Gadget name=\"b\" instantiate=\"false\" unknown=\"u\"/></Gadget>",
         0, true},
        {"a comment before the document element", "<!-- c --><Gadget name=\"top\"/>", 0, true},
        {"a processing instruction before it", "<?pi x?><Gadget name=\"top\"/>", 0, true},
        {"a comment after it", "<Gadget name=\"top\"/><!-- c -->", 0, true},
        {"elements an entity would bring in, and a default attribute",
         "<!DOCTYPE Gadget [<!ENTITY e \"<Gadget name='inner'/>\"><!ATTLIST Gadget label CDATA 'preset'>]>"
         "<Gadget name=\"top\">&e;<Gadget name=\"after\"/></Gadget>",
         0, false},
        {"a child of an attribute element", "<Gadget name=\"top\"><StringNameValueElement name=\"s\">"
         "<Gadget name=\"orphan\"/></StringNameValueElement></Gadget>", 0, true},
        {"an unknown class late in the document",
         "<Gadget name=\"top\"><Gadget name=\"a\"/><Gadget name=\"b\"><Unknown/></Gadget></Gadget>", 0, false},
        {"a value no element takes", "<Gadget name=\"top\"><BitGadget bits=\"1\"/></Gadget>", 0, false,
         "Unknown Exception caught by GraphFactory::loadString"},
        {"text cut short", "<Gadget name=\"top\"><Gadget name=\"a\"/>", 0, false},
        {"something after the document element", "<Gadget name=\"top\"/><Gadget/>", 0, false},
        {"nesting too deep", nestedGadgets(XmlUtility::maxNestingDepth + 1), 0, false},
        {"nesting just deep enough", nestedGadgets(XmlUtility::maxNestingDepth), 0, true},
        {"more elements than allowed", "<Gadget><Gadget/><Gadget/><Gadget/></Gadget>", 3, false},
        {"no document element", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps what the loads print to stderr out of the test output; the captured text is
        // dropped.
        testing::internal::CaptureStderr();
        const LoadOutcome throughTree = restrictedLoad(c.text, false, c.elementLimit);
        const LoadOutcome whileParsing = restrictedLoad(c.text, true, c.elementLimit);
        testing::internal::GetCapturedStderr();
        // Only the load through the tree is held against the table; the load while parsing is then
        // compared with its result.
        EXPECT_EQ(throughTree.failure.empty(), c.loads) << throughTree.failure;
        EXPECT_EQ(whileParsing.tree, throughTree.tree);
        EXPECT_EQ(whileParsing.failure,
                  c.failureWhileParsing != nullptr ? c.failureWhileParsing : throughTree.failure);
        // After a failure the orders may differ: a load while parsing can have initialised objects
        // before it meets the fault, whereas a text cut short fails the other load before a tree
        // exists.
        if (throughTree.failure.empty()) {
            EXPECT_EQ(whileParsing.inits, throughTree.inits);
        }
        EXPECT_EQ(graphtest::liveObjects(), 0);
    }
}

// Neither the program nor its servers write a document type, and one is all
// an entity needs to multiply a text: a document from outside that declares
// one is refused as the declaration begins, before anything in it is read,
// in both loads. The program's own configuration may still declare one.
TEST(RestrictedGraphFactory, RefusesEveryDocumentTypeBeforeReadingIt) {
    const std::string refusal = std::string("XmlUtility::parseDom() ") + XmlUtility::documentTypeRefusal;
    // Writes ASCII as little-endian UTF-16: the mark FF FE, then each character followed by a zero
    // byte, so "<" becomes 3C 00. The braces matter, as they make a string of exactly these two
    // characters.
    const auto utf16 = [](const std::string& ascii) {
        std::string text = "\xFF\xFE";
        for (char c : ascii) text += std::string{c, '\0'};
        return text;
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a bare declaration", "<!DOCTYPE Gadget><Gadget name=\"top\"/>"},
        {"an external subset", "<!DOCTYPE Gadget SYSTEM \"/etc/passwd\"><Gadget name=\"top\"/>"},
        {"a public identifier", "<!DOCTYPE Gadget PUBLIC \"-//x//y\" \"y.dtd\"><Gadget name=\"top\"/>"},
        {"an entity named by an attribute",
         "<!DOCTYPE Gadget [<!ENTITY e \"" + std::string(100000, 'x') + "\">]><Gadget name=\"top\" label=\"&e;\"/>"},
        {"after a declaration and a comment", "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE Gadget><Gadget/>"},
        // Refused before the internal subset is read: its fault is never met.
        {"an internal subset cut short", "<!DOCTYPE Gadget [<!ENTITY e \"never closed"},
        // Refused at the keyword, before the name: nothing after it is read.
        {"a declaration without a name", "<!DOCTYPE [<!ENTITY e \"x\">]><Gadget name=\"top\"/>"},
        {"a declaration cut after its keyword", "<!DOCTYPE"},
        {"after a byte-order mark", "\xEF\xBB\xBF<!DOCTYPE Gadget><Gadget name=\"top\"/>"},
        {"in UTF-16", utf16("<!DOCTYPE Gadget><Gadget name=\"top\"/>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool whileParsing : {false, true}) {
            testing::internal::CaptureStderr();
            const LoadOutcome outcome = restrictedLoad(c.text, whileParsing);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(outcome.failure, refusal) << (whileParsing ? "while parsing" : "through the tree");
            // An empty log shows that the refusal came before any object was initialised.
            EXPECT_TRUE(outcome.inits.empty());
        }
        EXPECT_EQ(graphtest::liveObjects(), 0);
    }
    // The parser tells text before the document element as it tells the
    // refusal; it is not taken for a document type.
    testing::internal::CaptureStderr();
    // The stray "x" comes first, so the parser's own message with its position must come through,
    // although a document type follows.
    const std::string text = restrictedLoad("x<!DOCTYPE Gadget><Gadget/>", false).failure;
    testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Fatal Error at line 1, char 1: invalid document structure"), std::string::npos) << text;

    // A plain factory accepts the same kind of declaration and replaces the entity, so "&e;"
    // arrives in the label as "text".
    GraphFactory configuration;
    graphtest::TestFactory classes;
    configuration.addFactory(&classes);
    std::unique_ptr<GraphNodePattern> root(
        configuration.loadString("<!DOCTYPE Gadget [<!ENTITY e \"text\">]><Gadget name=\"top\" label=\"&e;\"/>"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dynamic_cast<Gadget*>(root.get())->label.getValue(), "text");
}
