/*
 * Checks the XML layer built on Xerces: parsing into a DOM, writing a node back as text, the small
 * tree helpers, the SAX check and the text conversion. Most tests use a fixture that parses a
 * text, writes a node or captures the message of a failed parse. Parsing is tested for its limits
 * as well as its results: no outside files, capped entity expansion, nesting and element count,
 * and errors that do not repeat the document. The writer is held to the rule that its output can
 * be parsed again. Xerces must be initialised before its classes are used, which a living
 * XmlUtility ensures.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include "RecordingEnvironment.h"
#include "framework/DOMErrorHandler.h"
#include "framework/MemParseHandlers.h"
#include "framework/RawXml.h"
#include "framework/XmlText.h"
#include "framework/XmlUtility.h"
#include "framework/ZembException.h"
#include "support/PeakMemory.h"

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

class XmlUtilityTest : public ::testing::Test {
protected:
    DomDocumentPtr parse(const std::string& text) { return xml.parseDom(text.data(), text.size()); }

    std::string write(const DOMNode* node) {
        // A missing result becomes the visible text "<null>", which keeps it apart from an empty
        // one. The string is built from the reported size, so a wrong size shows up in the
        // comparisons.
        std::unique_ptr<RawXml> raw = xml.writeNode(node);
        if (!raw) return "<null>";
        return std::string(raw->getData(), static_cast<std::size_t>(raw->getSize()));
    }

    // The message of the XmlException that parsing the text raises.
    std::string parseFailure(const std::string& text) {
        try {
            parse(text);
        } catch (const XmlException& e) {
            return e.getMessage();
        }
        // Reached only when the parse succeeded. The failure is recorded without ending the test,
        // and the empty text lets the caller's checks run on.
        ADD_FAILURE() << "no XmlException";
        return std::string();
    }

    static std::string name(const DOMNode* node) { return XmlText::fromXml(node->getNodeName()); }
    static DOMElement* root(const DomDocumentPtr& document) { return document->getDocumentElement(); }

    XmlUtility xml;
};

// A folder of its own for files that documents try to pull in.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp() replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zemb-xml-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name, const std::string& content) const {
        std::string path = path_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the path is returned.
        std::ofstream(path) << content;
        return path;
    }

private:
    std::string path_;
};

// Gives one chain of elements, each inside the one before: a depth of 2 yields <e><e></e></e>.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

}  // namespace

TEST(XmlUtilityLifetime, LibraryStaysUpWhileUtilitiesOrDocumentsExist) {
    // The count is for the whole process, so the test compares with the value it finds instead of
    // assuming zero.
    const int before = XmlUtility::getLiveCount();
    DomDocumentPtr document;
    {
        auto first = std::make_unique<XmlUtility>();
        auto second = std::make_unique<XmlUtility>();
        EXPECT_EQ(XmlUtility::getLiveCount(), before + 2);
        const std::string text = "<a><b x=\"1\"/></a>";
        document = first->parseDom(text.data(), text.size());
        first.reset();
        EXPECT_EQ(XmlUtility::getLiveCount(), before + 1);
    }
    // The document is still alive here, yet the count is back at its start: it counts utilities,
    // not documents.
    EXPECT_EQ(XmlUtility::getLiveCount(), before);
    // The document outlived its parser and every XmlUtility.
    DOMNode* b = document->getDocumentElement()->getFirstChild();
    EXPECT_EQ(XmlUtility::getAttributeValue(b, "x"), "1");
    // The handle holds a share of the document, so its node stays valid when the last named
    // pointer is reset on the next line.
    DomNodeHandle handle(document, b);
    document.reset();
    EXPECT_EQ(XmlText::fromXml(handle.getNode()->getNodeName()), "b");
    // Starting again after the library went down works.
    XmlUtility again;
    const std::string text = "<c/>";
    EXPECT_NE(again.parseDom(text.data(), text.size()), nullptr);
}

TEST_F(XmlUtilityTest, ParseKeepsWhiteSpaceTextNodes) {
    DomDocumentPtr document = parse("<a>\n  <b/>\n</a>");
    DOMNode* first = root(document)->getFirstChild();
    ASSERT_NE(first, nullptr);
    // The line break and blanks before <b/> form a text node of their own, so code that walks
    // children has to expect it.
    EXPECT_EQ(name(first), "#text");
    EXPECT_EQ(name(first->getNextSibling()), "b");
}

TEST_F(XmlUtilityTest, ParseOnlyTheGivenLength) {
    const std::string text = "<a/>garbage";
    // The length 4 covers just <a/>. Reading any further would meet text after the root element
    // and fail.
    DomDocumentPtr document = xml.parseDom(text.data(), 4);
    EXPECT_EQ(name(root(document)), "a");
}

TEST_F(XmlUtilityTest, MalformedTextReportsPositionAndMessageButNotTheText) {
    // Makes itself the process-wide environment, so what the parser reports to the logger ends up
    // in its message list.
    RecordingEnvironment environment;
    const std::string message = parseFailure("<a key=\"TopSecretKey\">\n<b></a>");
    EXPECT_EQ(message.rfind("SAXParseException : Fatal Error at line 2, char ", 0), 0u) << message;
    EXPECT_NE(message.find("expected end of tag 'b'"), std::string::npos) << message;
    EXPECT_EQ(message.find("TopSecretKey"), std::string::npos);
    ASSERT_FALSE(environment.logger.messages.empty());
    // The logged text is the same as the one thrown, so checking one for leaks covers both.
    EXPECT_EQ(environment.logger.messages.back(), message);

    EXPECT_EQ(parseFailure("").rfind("SAXParseException : Fatal Error at line ", 0), 0u);
    EXPECT_THROW(xml.parseDom(nullptr, 0), XmlException);
}

TEST_F(XmlUtilityTest, WarningsAloneDoNotFailTheParse) {
    // A second declaration of the same attribute draws only a warning.
    DomDocumentPtr document = parse("<!DOCTYPE a [<!ATTLIST a x CDATA \"1\"><!ATTLIST a x CDATA \"2\">]><a/>");
    // XML makes the first declaration of an attribute binding, so the default is 1 and not 2.
    EXPECT_EQ(XmlUtility::getAttributeValue(root(document), "x"), "1");
}

TEST(DOMErrorHandler, TheLastReportWinsAndOnlyErrorsCount) {
    XmlUtility xml;  // the library's reports need it initialised
    DOMErrorHandler handler;
    auto report = [](const char16_t* message, int line, int column) {
        return xercesc::SAXParseException(message, u"", u"bufferIdDom", line, column);
    };
    // A warning fills in the text but leaves the error flag alone.
    handler.warning(report(u"first", 1, 2));
    EXPECT_FALSE(handler.getErrorsSeen());
    EXPECT_EQ(handler.getErrorText(), "SAXParseException : Warning at line 1, char 2: first\n");
    handler.error(report(u"second", 3, 4));
    handler.fatalError(report(u"third", 5, 6));
    EXPECT_TRUE(handler.getErrorsSeen());
    // Only the latest report is kept: the text of "second" is gone, replaced by that of "third".
    EXPECT_EQ(handler.getErrorText(), "SAXParseException : Fatal Error at line 5, char 6: third\n");
    handler.warning(report(u"fourth", 7, 8));
    // The flag stays set although the text now comes from a warning; the text alone does not tell
    // whether the parse failed.
    EXPECT_TRUE(handler.getErrorsSeen());
    EXPECT_EQ(handler.getErrorText(), "SAXParseException : Warning at line 7, char 8: fourth\n");
    handler.error(report(u"fifth", 9, 10));
    EXPECT_EQ(handler.getErrorText(), "SAXParseException : Error at line 9, char 10: fifth\n");
    // Clears the flag and the text together, as a handler needs before it serves another parse.
    handler.resetErrors();
    EXPECT_FALSE(handler.getErrorsSeen());
    EXPECT_EQ(handler.getErrorText(), "");
}

TEST_F(XmlUtilityTest, ExternalEntitiesAreNeverPulledIn) {
    TempFolder folder;
    // The content is a marker: if it turned up in a message, the file would have been read.
    const std::string secret = folder.file("secret.txt", "SecretFileContent");
    const std::string dtd = folder.file("defaults.dtd", "<!ATTLIST a injected CDATA \"yes\">");

    // A general entity naming a local file: refused, the file is not read.
    for (const std::string& id : {"file://" + secret, secret}) {
        const std::string message =
            parseFailure("<!DOCTYPE a [<!ENTITY x SYSTEM \"" + id + "\">]>\n<a>&x;</a>");
        EXPECT_NE(message.find("Fatal Error at line 2"), std::string::npos) << message;
        EXPECT_EQ(message.find("SecretFileContent"), std::string::npos);
    }
    // A parameter entity naming it: refused as well.
    EXPECT_EQ(parseFailure("<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><a/>")
                  .find("SecretFileContent"),
              std::string::npos);
    // An external DTD subset is not loaded: its attribute default never appears.
    DomDocumentPtr document = parse("<!DOCTYPE a SYSTEM \"file://" + dtd + "\"><a>text</a>");
    // Unlike the entities above, the external subset does not fail the parse; it is left out, and
    // with it the default it would have supplied.
    EXPECT_FALSE(root(document)->hasAttribute(u"injected"));
    EXPECT_EQ(XmlText::fromXml(root(document)->getTextContent()), "text");
}

TEST_F(XmlUtilityTest, NestedEntityExpansionIsRefused) {
    std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    std::string previous = "lol";
    // Each level refers ten times to the one below, so nine levels stand for 10^9 copies of "lol",
    // about 3 GB of text from a very short document.
    for (int level = 1; level <= 9; ++level) {
        const std::string name = "lol" + std::to_string(level);
        laughs += "<!ENTITY " + name + " \"";
        for (int i = 0; i < 10; ++i) laughs += "&" + previous + ";";
        laughs += "\">";
        previous = name;
    }
    laughs += "]><lolz>&" + previous + ";</lolz>";
    const std::string message = parseFailure(laughs);
    // The message must name the expansions, so that a failure for some other reason does not pass.
    EXPECT_NE(message.find("entity expansions"), std::string::npos) << message;

    // A few internal entities and any number of predefined ones are fine.
    std::string amps;
    for (int i = 0; i < 500; ++i) amps += "&amp;";
    // &two; expands to two references to &one;, which gives "11". The 500 &amp; references must
    // not count towards the limit.
    DomDocumentPtr document = parse("<!DOCTYPE a [<!ENTITY one \"1\"><!ENTITY two \"&one;&one;\">]><a>&two;" + amps +
                                    "</a>");
    EXPECT_EQ(XmlText::fromXml(root(document)->getTextContent()), "11" + std::string(500, '&'));
}

TEST_F(XmlUtilityTest, NestingDepthIsCapped) {
    // The limit itself is still accepted; one level more is refused.
    EXPECT_NE(parse(nested(XmlUtility::maxNestingDepth)), nullptr);
    EXPECT_NE(parseFailure(nested(XmlUtility::maxNestingDepth + 1)).find("nested deeper"), std::string::npos);
    // Empty elements do not nest.
    std::string flat = "<a>";
    // A thousand siblings sit at the same level, far more than the cap of 256. A counter that was
    // not lowered at each closing tag would refuse them.
    for (int i = 0; i < 1000; ++i) flat += "<e/>";
    EXPECT_NE(parse(flat + "</a>"), nullptr);

    // Refused at the first element too deep, before the rest becomes a
    // tree: a whole tree of 90,000 levels costs over 40 MiB.
    const std::string deep = nested(90000);
    std::string message;
    const long riseKib = test_support::peakRiseKib([&] { message = parseFailure(deep); });
    EXPECT_EQ(message, "XmlUtility::parseDom() elements nested deeper than 256 levels");
    // The bound is 4 MiB times the sanitizer factor, well below what the whole tree would cost.
    // Checking the message alone would not show that parsing stopped early.
    EXPECT_LT(riseKib, 4 * 1024 * test_support::sanitizerPeakFactor);
}

// A caller's cap on the elements of one document, checked while parsing.
TEST_F(XmlUtilityTest, AnElementCapRefusesTheFirstElementBeyondIt) {
    // The count includes the root, which is why the loop starts at 1: a count of 10 gives <a> and
    // nine <e> elements.
    auto elements = [](int count) {
        std::string text = "<a>";
        for (int i = 1; i < count; ++i) text += "<e v=\"" + std::to_string(i) + "\"/>";
        return text + "</a>";
    };
    // Ten elements under a cap of 10 pass, so the cap is the highest number allowed.
    EXPECT_NE(xml.parseDom(elements(10).data(), elements(10).size(), 10), nullptr);
    // A cap of 0 means no limit.
    EXPECT_NE(xml.parseDom(elements(100000).data(), elements(100000).size(), 0), nullptr);
    // Built outside the measured call, so the memory for the input text is not part of the
    // measured rise.
    const std::string many = elements(100000);
    std::string message;
    const long riseKib = test_support::peakRiseKib([&] {
        try {
            xml.parseDom(many.data(), many.size(), 10);
        } catch (const XmlException& e) {
            message = e.getMessage();
        }
    });
    EXPECT_EQ(message, "XmlUtility::parseDom() more than 10 elements");
    EXPECT_LT(riseKib, 4 * 1024 * test_support::sanitizerPeakFactor);
}

TEST_F(XmlUtilityTest, WriterEscapesAttributesAndText) {
    struct Case {
        const char* input;
        const char* written;
    };
    // Tab, line feed and carriage return in attributes must be written as character references,
    // since a parser turns the raw characters into blanks. In text, a raw carriage return would be
    // read as a line feed. A > is escaped in text only after ]], where XML forbids it. Entity
    // references stay references, and attributes follow the order of the DOM, not of the source.
    const Case cases[] = {
        {"<a/>", "<a/>"},
        {"<a></a>", "<a/>"},
        {"<a v=\"x&amp;y&quot;z&lt;w>\"/>", "<a v=\"x&amp;y&quot;z&lt;w>\"/>"},
        {"<a v=\"tab&#9;line&#10;cr&#13;\"/>", "<a v=\"tab&#9;line&#10;cr&#13;\"/>"},
        {"<a>1&lt;2>0</a>", "<a>1&lt;2>0</a>"},
        {"<a>x]]&gt;y &amp; z&#13;</a>", "<a>x]]&gt;y &amp; z&#13;</a>"},
        {"<a><?target?><?t data here?></a>", "<a><?target?><?t data here?></a>"},
        {"<a><!-- note --><![CDATA[<raw & ]]></a>", "<a><!-- note --><![CDATA[<raw & ]]></a>"},
        {"<a xmlns:p=\"urn:p\" p:x=\"1\"><p:b/></a>", "<a p:x=\"1\" xmlns:p=\"urn:p\"><p:b/></a>"},
        {"<!DOCTYPE a [<!ENTITY e \"v\">]><a>&e;</a>", "<!DOCTYPE a[<!ENTITY e \"v\">]><a>&e;</a>"},
        {"<!DOCTYPE a PUBLIC \"-//P\" \"sys.dtd\"><a/>", "<!DOCTYPE a PUBLIC \"-//P\" \"sys.dtd\"><a/>"},
        {"<a>Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9D\x84\x9E</a>", "<a>Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9D\x84\x9E</a>"},
    };
    for (const Case& c : cases) {
        DomDocumentPtr document = parse(c.input);
        const std::string written = write(document.get());
        EXPECT_EQ(written, c.written) << c.input;
        // What is written reads back to the same document.
        EXPECT_EQ(write(parse(written).get()), written) << c.input;
    }
}

TEST_F(XmlUtilityTest, WriterKeepsTheXmlDeclaration) {
    DomDocumentPtr document = parse("<?xml version=\"1.0\"?>\n<!--c--><a/>");
    // The output is encoded as UTF-8 and says so, and the declaration ends with a carriage return
    // and line feed although the source had only a line feed.
    EXPECT_EQ(write(document.get()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--c--><a/>");
    // The single byte E9 is an e with acute accent in ISO-8859-1 and comes out as the two bytes C3
    // A9. The standalone value is kept, while the encoding name changes with the encoding.
    document = parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><a>\xE9</a>");
    EXPECT_EQ(write(document.get()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a>\xC3\xA9</a>");
    // A part of a document, or a document read without declaration, gets none.
    EXPECT_EQ(write(root(document)), "<a>\xC3\xA9</a>");
    EXPECT_EQ(write(parse("<a/>").get()), "<a/>");
}

TEST_F(XmlUtilityTest, NamespaceDeclaredOncePerPrefix) {
    DomDocumentPtr document = XmlUtility::createDocument("urn:one", "zp:Top");
    DOMElement* top = root(document);
    // Shares the root's prefix but not its namespace. The expected text has no second declaration
    // for it, because the writer goes by the prefix.
    DOMElement* samePrefix = document->createElementNS(u"urn:other", u"zp:Child");
    DOMElement* otherPrefix = document->createElementNS(u"urn:two", u"q:Child");
    DOMElement* noPrefix = document->createElementNS(u"urn:three", u"Plain");
    DOMElement* noNamespace = document->createElement(u"Bare");
    top->setAttribute(u"name", u"a&b\"c");
    top->appendChild(samePrefix);
    top->appendChild(otherPrefix);
    // Gets no declaration, since its parent has already declared q.
    otherPrefix->appendChild(document->createElementNS(u"urn:two", u"q:Grandchild"));
    top->appendChild(noPrefix);
    top->appendChild(noNamespace);
    EXPECT_EQ(write(document.get()),
              "<zp:Top xmlns:zp=\"urn:one\" name=\"a&amp;b&quot;c\"><zp:Child/>"
              "<q:Child xmlns:q=\"urn:two\"><q:Grandchild/></q:Child><Plain/><Bare/></zp:Top>");
    // Written on its own, a child declares its prefix itself.
    DOMElement* detached = document->createElementNS(u"urn:two", u"q:Alone");
    // Nothing above this element has declared q, so the same kind of element that relied on its
    // parent before now has to do it.
    EXPECT_EQ(write(detached), "<q:Alone xmlns:q=\"urn:two\"/>");
}

TEST_F(XmlUtilityTest, WriterNeverProducesTextItCannotReadBack) {
    DomDocumentPtr document = XmlUtility::createDocument("", "a");
    DOMElement* a = root(document);
    // XML 1.0 does not allow this control character even as a reference, so the writer puts the
    // replacement character U+FFFD in its place.
    a->setAttribute(u"v", u"bell\u0007");
    a->appendChild(document->createTextNode(u"x\u0001y"));
    // The sequence ]]> would end the section early. The writer splits it over two sections, after
    // ]] and before >, and reading them together gives the text back.
    a->appendChild(document->createCDATASection(u"p]]>q"));
    const std::string written = write(document.get());
    EXPECT_EQ(written, "<a v=\"bell\xEF\xBF\xBD\">x\xEF\xBF\xBDy<![CDATA[p]]]]><![CDATA[>q]]></a>");
    DomDocumentPtr again = parse(written);
    EXPECT_EQ(XmlText::fromXml(root(again)->getTextContent()), "x\xEF\xBF\xBDyp]]>q");
}

TEST_F(XmlUtilityTest, EachWriteOwnsItsText) {
    DomDocumentPtr document = parse("<a/>");
    std::unique_ptr<RawXml> first = xml.writeNode(document.get());
    std::string big(10000, 'x');
    // The document is a temporary that is gone after this statement, so the result must hold its
    // own text.
    std::unique_ptr<RawXml> second = xml.writeNode(parse("<b>" + big + "</b>").get());
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->getData(), "<a/>");
    EXPECT_EQ(first->getSize(), 4);
    // The 10000 characters plus 3 for <b> and 4 for </b>; the terminator is not counted.
    EXPECT_EQ(second->getSize(), 10007);
    EXPECT_EQ(xml.writeNode(nullptr), nullptr);
}

TEST_F(XmlUtilityTest, UnwritableNodeTypesAreReported) {
    DomDocumentPtr document = parse("<a x=\"1\"/>");
    testing::internal::CaptureStderr();
    const std::string written = write(root(document)->getAttributeNode(u"x"));
    // Type 2 is an attribute node in the DOM, which is not written by itself.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unrecognized node type = 2\n");
    // The result is empty but not null, for write() would have returned "<null>".
    EXPECT_EQ(written, "");
}

TEST_F(XmlUtilityTest, AttributeAndChildHelpers) {
    DomDocumentPtr document = parse("<a x=\"\xC3\xA9\">text<!--c--><b/><![CDATA[d]]><?p?>&amp;</a>");
    DOMElement* a = root(document);
    EXPECT_EQ(XmlUtility::getAttributeValue(a, "x"), "\xC3\xA9");
    EXPECT_EQ(XmlUtility::getAttributeValue(a, "missing"), "");
    // The first child is a text node, which has no attributes; asking it gives an empty text.
    EXPECT_EQ(XmlUtility::getAttributeValue(a->getFirstChild(), "x"), "");
    std::vector<std::string> names;
    for (DOMNode* child : XmlUtility::getChildElements(a)) names.push_back(name(child));
    // Text and comments are left out, but CDATA sections and processing instructions are kept, so
    // the result is wider than elements alone.
    EXPECT_EQ(names, (std::vector<std::string>{"b", "#cdata-section", "p"}));
    EXPECT_TRUE(XmlUtility::getChildElements(parse("<a> x <!--y--> </a>")->getDocumentElement()).empty());
}

TEST_F(XmlUtilityTest, FirstNonInformationalNode) {
    // Returns the message of the exception, which is the name of the node that could not be
    // accepted.
    auto failure = [](DOMNode* node) {
        try {
            XmlUtility::firstNonInformationalNode(node);
        } catch (const XmlException& e) {
            EXPECT_EQ(e.getType(), ExceptionType::okException);
            EXPECT_EQ(e.getId(), XmlException::nonInformationalNodeFound);
            return e.getMessage();
        }
        return std::string("no exception");
    };
    DomDocumentPtr document = parse("<a>t<!--c--></a>");
    EXPECT_EQ(XmlUtility::firstNonInformationalNode(document.get()), root(document));
    EXPECT_EQ(failure(root(document)->getFirstChild()), "#text");
    EXPECT_EQ(failure(root(document)->getLastChild()), "#comment");
    // A comment before the root is not skipped; the search fails on it. A document type is
    // skipped, as the case below shows.
    EXPECT_EQ(failure(parse("<!--first--><a/>").get()), "#comment");
    DomDocumentPtr typed = parse("<!DOCTYPE a><a/>");
    EXPECT_EQ(XmlUtility::firstNonInformationalNode(typed.get()), root(typed));
    DomDocumentPtr empty = XmlUtility::createDocument("", "x");
    // A removed node still takes up memory in its document until it is released.
    empty->removeChild(root(empty))->release();
    // With no child to report, the message names the document itself.
    EXPECT_EQ(failure(empty.get()), "#document");
}

TEST_F(XmlUtilityTest, SaxCheckReportsOnTheErrorStreamOnly) {
    testing::internal::CaptureStderr();
    // parseSax() returns nothing, so silence on the error stream is the only sign of success.
    xml.parseSax("<a x=\"1\"><b/>text</a>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    xml.parseSax("<a><b></a>");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.rfind("\nFatal Error at (file bufferID, line 1, char ", 0), 0u) << report;
    EXPECT_NE(report.find("): expected end of tag 'b'\n"), std::string::npos) << report;

    TempFolder folder;
    const std::string secret = folder.file("secret.txt", "SecretFileContent");
    testing::internal::CaptureStderr();
    // The joined string is a temporary that lives until the call ends, long enough for the pointer
    // from c_str().
    xml.parseSax(("<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secret + "\">]><a>&x;</a>").c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Fatal Error"), std::string::npos);
}

TEST_F(XmlUtilityTest, SaxHandlersCount) {
    // Uses the Xerces parser directly, which works because the fixture's XmlUtility has already
    // initialised the library.
    xercesc::SAXParser parser;
    MemParseHandlers handlers;
    parser.setDocumentHandler(&handlers);
    parser.setErrorHandler(&handlers);
    const std::string text = "<a x=\"1\" y=\"2\"><b z=\"3\">four</b>56</a>";
    // The last argument, false, leaves the buffer with the caller, so text must stay alive until
    // parse() is done.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "bufferID", false);
    parser.parse(source);
    // The elements are a and b, the attributes x, y and z, and the six characters are "four" and
    // "56" added up across both elements.
    EXPECT_EQ(handlers.getElementCount(), 2u);
    EXPECT_EQ(handlers.getAttributeCount(), 3u);
    EXPECT_EQ(handlers.getCharacterCount(), 6u);
    handlers.resetDocument();
    EXPECT_EQ(handlers.getElementCount(), 0u);
}

TEST(RawXml, OwnsATerminatedCopy) {
    char source[] = "abcdef";
    // Takes only the first three of six characters and adds the terminator itself. The change to
    // the source afterwards shows that it is a copy.
    RawXml raw(source, 3);
    source[0] = 'z';
    EXPECT_STREQ(raw.getData(), "abc");
    EXPECT_EQ(raw.getSize(), 3);
    char* replacement = new char[3]{'x', 'y', '\0'};
    // The object takes over this very array without copying it, so it has to come from new[] and
    // must not be deleted here. The size is not worked out from it and is set separately.
    raw.setData(replacement);
    raw.setSize(2);
    EXPECT_EQ(raw.getData(), replacement);
    EXPECT_STREQ(raw.getData(), "xy");
}

TEST(XmlText, ConvertsUtf8BothWaysAndReplacesBrokenBytes) {
    // Holds characters of one, two, three and four bytes. The last one needs a surrogate pair in
    // UTF-16.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC";
    EXPECT_EQ(XmlText::toXml(text), u"a\u00E9\u20AC\U0001F3AC");
    EXPECT_EQ(XmlText::fromXml(XmlText::toXml(text).c_str()), text);
    // Latin-1 bytes, a truncated sequence, an overlong form and a lone surrogate.
    EXPECT_EQ(XmlText::toXml("\xE9x\xE2\x82"), u"\uFFFDx\uFFFD\uFFFD");
    // Each byte of a broken sequence becomes a replacement character of its own: two here, three
    // for the encoded surrogate below.
    EXPECT_EQ(XmlText::toXml("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(XmlText::toXml("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(XmlText::fromXml(lone), "a\xEF\xBF\xBD" "b");
    // A null pointer is taken as an empty text.
    EXPECT_EQ(XmlText::fromXml(nullptr), "");
}

TEST(XmlUtilityThreads, ParseAndWriteOnSeveralThreads) {
    XmlUtility xml;
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never moves its elements. Each thread writes
    // only to its own slot, which needs no lock.
    std::vector<std::string> results(4);
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by value because the loop changes it while the threads run; the
        // utility is shared by reference on purpose.
        threads.emplace_back([&xml, &results, t] {
            const std::string text = "<a n=\"" + std::to_string(t) + "\"><b>&amp;</b></a>";
            for (int i = 0; i < 50; ++i) {
                DomDocumentPtr document = xml.parseDom(text.data(), text.size());
                std::unique_ptr<RawXml> raw = xml.writeNode(document.get());
                results[t] = raw ? raw->getData() : "<null>";
            }
        });
    }
    // The results may be read only after all threads have ended.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(results[t], "<a n=\"" + std::to_string(t) + "\"><b>&amp;</b></a>");
    }
}
