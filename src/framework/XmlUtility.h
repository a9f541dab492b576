#ifndef ZEMB_FRAMEWORK_XMLUTILITY_H
#define ZEMB_FRAMEWORK_XMLUTILITY_H

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/DomNodeHandle.h"
#include "framework/RawXml.h"

// What a streaming parse reports: the elements that a walk of the parsed
// tree from its document element would meet, each as its start tag is read
// (its name as written and its attributes in document order) and again at
// its end. Elements that an entity reference brings in sit under the
// reference's node in a tree and are not reported, nor are text, comments and
// processing instructions inside elements.
class XmlElementHandler {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    virtual ~XmlElementHandler() = default;
    // A comment or processing instruction comes before the document element:
    // the document's first node is no element. Called at most once.
    virtual void documentStartsWithNonElement() {}
    virtual void startElement(const std::string& name, const Attributes& attributes) = 0;
    virtual void endElement() = 0;
};

// Writes elements and their attributes straight to UTF-8 text, exactly as
// writeNode writes a tree of such elements without prefixes or namespaces,
// for documents too large to be worth building as a tree first.
class XmlElementWriter {
public:
    // A writer whose text may not grow beyond limit bytes, nor a start tag
    // beyond tagLimit bytes (0: no limit): the write that would take either
    // further throws std::length_error.
    explicit XmlElementWriter(std::size_t limit = 0, std::size_t tagLimit = 0) : limit_(limit), tagLimit_(tagLimit) {}

    void open(const std::string& name);
    void attribute(const std::string& name, const std::string& value);
    // An element without children closes as "/>".
    void close();
    // The text written so far; the writer starts afresh.
    std::string take();

private:
    void finishStartTag();
    void checkLimit() const;

    std::size_t limit_ = 0;
    std::size_t tagLimit_ = 0;
    std::size_t tagStart_ = 0;
    std::string text_;
    std::vector<std::string> open_;
    bool startTagOpen_ = false;
};

// The framework's one gateway to the XML library. Making the first instance
// initialises the library; it is terminated once the last instance and the
// last document it handed out are gone.
//
// Documents are read with external DTD loading and entity resolution off and
// a cap on entity expansions, so a document can neither pull in a local file
// nor blow up in memory; documents from outside the program are refused as
// soon as they declare a document type (setDocumentTypeRefused). Parse
// failures report position and the parser's message, never the input text.
class XmlUtility {
public:
    // Entity expansions allowed in one document (the predefined entities
    // such as &amp; do not count).
    static const unsigned entityExpansionLimit = 100;
    // Deepest element nesting accepted; the loaders walk trees recursively.
    static const int maxNestingDepth = 256;
    // Why a document with a document type declaration was refused.
    static const char* const documentTypeRefusal;

    XmlUtility();
    virtual ~XmlUtility();
    XmlUtility(const XmlUtility&) = delete;
    XmlUtility& operator=(const XmlUtility&) = delete;

    // The document of the first `length` bytes of `text`; raises XmlException
    // when the text is not well-formed or breaks one of the limits above, or
    // holds more than maxElements elements (0: no such cap). The limits are
    // checked while the text is parsed, before the tree is built.
    // White-space text nodes stay in the document.
    DomDocumentPtr parseDom(const char* text, std::size_t length, std::size_t maxElements = 0);

    // Reads the text with the settings, limits and failures of parseDom, but
    // builds no tree: the handler sees the elements as they are read. An
    // exception that the handler raises ends the parse and passes out as it
    // is. The handler may have seen elements of a text that fails later on.
    void parseElements(const char* text, std::size_t length, XmlElementHandler& handler, std::size_t maxElements = 0);

    // The node and its subtree as UTF-8 XML text, or null when the library
    // fails to write. Each call has its own formatter, so writes may run on
    // several threads at once.
    std::unique_ptr<RawXml> writeNode(const xercesc::DOMNode* node);

    // An attribute value as writeNode writes it (escaped, UTF-8). The text
    // ends at its first NUL character, as the library's strings do.
    static std::string attributeText(const std::string& value);

    // The attribute's value; empty when absent or when the node is not an element.
    static std::string getAttributeValue(const xercesc::DOMNode* node, const std::string& name);
    // The children in document order without text, comment and document nodes.
    static std::vector<xercesc::DOMNode*> getChildElements(const xercesc::DOMNode* node);
    // The node itself, or for a document its first child after any document
    // type. A text or comment node (or a document without such a child)
    // raises XmlException of type "okException", id
    // "nonInformationalNodeFound", with the node name as message.
    static xercesc::DOMNode* firstNonInformationalNode(xercesc::DOMNode* node);

    // A well-formedness check of a NUL-terminated text: counts what it sees
    // and reports problems on the error stream only.
    void parseSax(const char* text);

    // A new empty document whose top element has the given namespace and
    // qualified name; raises XmlException when the DOM refuses the names.
    static DomDocumentPtr createDocument(const std::string& namespaceUri, const std::string& qualifiedName);
    // Takes over a document made by the library; it is released with the
    // last copy of the result.
    static DomDocumentPtr adoptDocument(xercesc::DOMDocument* document);

    // Whether writeNode begins the document with an XML declaration. Parsed
    // documents keep the declaration they were read with.
    static void setXmlDeclaration(xercesc::DOMDocument* document, bool present);
    static bool hasXmlDeclaration(const xercesc::DOMDocument* document);

    // The number of XmlUtility objects that initialised the library.
    static int getLiveCount();

    // Whether parseDom and parseElements refuse any document that declares a
    // document type, before its declarations are read. The expansion limit
    // counts expansions, not bytes: a hundred references to one entity of a
    // large internal subset still multiply a text by a hundred. Without a
    // document type only the predefined entities and character references
    // remain, and no text grows when it is read.
    void setDocumentTypeRefused(bool refused) { documentTypeRefused_ = refused; }

    // The parser holds a whole start tag, and an object of a few hundred
    // bytes for each attribute in it, before anyone hears of the element:
    // one tag of a million attributes costs hundreds of MB. With limits set
    // (maxBytes not 0), parseDom and parseElements read the text as UTF-8
    // whatever it declares, and measure its start tags before the parse:
    // a tag longer than maxBytes or with more than maxAttributes attributes
    // is refused.
    struct StartTagLimits {
        std::size_t maxBytes = 0;
        std::size_t maxAttributes = 0;
    };
    void setStartTagLimits(const StartTagLimits& limits) { startTagLimits_ = limits; }

private:
    bool initialised_ = false;
    bool documentTypeRefused_ = false;
    StartTagLimits startTagLimits_;
};

#endif
