#include "framework/XmlUtility.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/parsers/DOMLSParserImpl.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "framework/DOMErrorHandler.h"
#include "framework/FormatTarget.h"
#include "framework/MemParseHandlers.h"
#include "framework/XmlText.h"
#include "framework/ZembException.h"

using xercesc::DOMNode;

const char* const XmlUtility::documentTypeRefusal = "document type declarations (DTD) are not accepted";

namespace {

// Holders of the library: every XmlUtility that initialised it and every
// document still alive. Guarded, since graph factories and documents are
// made and dropped on several threads (event and HTTP threads).
std::mutex platformMutex;
int platformHolders = 0;
int liveCount = 0;

bool holdPlatform() {
    std::lock_guard<std::mutex> lock(platformMutex);
    if (platformHolders == 0) {
        try {
            xercesc::XMLPlatformUtils::Initialize();
        } catch (const xercesc::XMLException& e) {
            std::cerr << "Error during initialization! Message:\n" << XmlText::fromXml(e.getMessage()) << std::endl;
            return false;
        }
    }
    ++platformHolders;
    return true;
}

void dropPlatform() {
    std::lock_guard<std::mutex> lock(platformMutex);
    if (platformHolders == 0) return;
    if (--platformHolders == 0) xercesc::XMLPlatformUtils::Terminate();
}

const char16_t declarationKey[] = u"zembXmlDeclaration";
// Any non-null pointer marks a document that carries a declaration.
char declarationMark;

// A document whose text begins with "<?xml " (after a UTF-8 byte-order mark)
// was written with a declaration.
bool startsWithDeclaration(const char* text, std::size_t length) {
    std::size_t start = 0;
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) start = 3;
    if (length - start < 6) return false;
    return std::memcmp(text + start, "<?xml", 5) == 0 &&
           (text[start + 5] == ' ' || text[start + 5] == '\t' || text[start + 5] == '\r' || text[start + 5] == '\n');
}

// Raised from inside a parse when a document breaks one of the limits.
struct LimitBroken {
    std::string reason;
};

// Raised from inside a parse when the element handler failed; the handler's
// own exception is passed on once the parser has unwound.
struct HandlerFailed {};

// The library's DOM parser with the safety settings of every parse, each set
// through the parser's public parameters: no validation and no namespaces,
// no external DTD and no resolution of external entities (nothing is ever
// fetched), a cap on entity expansions, and for documents from outside the
// program "disallow-doctype", which refuses a document as the scanner reads
// "<!DOCTYPE", before the declaration's name, let alone its internal subset:
// no entity of such a document is ever declared, let alone expanded. The
// parser's DOM form is used even where no tree is built (parseElements),
// since in this version of the library no other parser has that setting.
//
// Neither nesting depth nor the number of elements has a setting of its own:
// both are checked as the scanner reports each start tag, so that a hostile
// document is refused before its tree is built rather than after.
class RestrictedParser : public xercesc::DOMLSParserImpl, private xercesc::DOMErrorHandler {
public:
    RestrictedParser(const char* text, std::size_t length, std::size_t maxElements, bool refuseDocumentType)
        : text_(text), length_(length), maxElements_(maxElements), refuseDocumentType_(refuseDocumentType) {
        security_.setEntityExpansionLimit(XmlUtility::entityExpansionLimit);
        xercesc::DOMConfiguration* settings = getDomConfig();
        settings->setParameter(xercesc::XMLUni::fgDOMNamespaces, false);
        settings->setParameter(xercesc::XMLUni::fgDOMValidate, false);
        settings->setParameter(xercesc::XMLUni::fgDOMValidateIfSchema, false);
        settings->setParameter(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        settings->setParameter(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        settings->setParameter(xercesc::XMLUni::fgXercesSecurityManager, static_cast<const void*>(&security_));
        settings->setParameter(xercesc::XMLUni::fgDOMDisallowDoctype, refuseDocumentType);
        // The refusal is told by where it happens (see handleError).
        settings->setParameter(xercesc::XMLUni::fgXercesCalculateSrcOfs, refuseDocumentType);
        settings->setParameter(xercesc::XMLUni::fgDOMErrorHandler,
                               static_cast<const void*>(static_cast<xercesc::DOMErrorHandler*>(this)));
    }

    // The parser's reports: position and message, never the input.
    ::DOMErrorHandler& reports() { return reports_; }
    // The parse ended at a document type that it refuses.
    bool documentTypeRefused() const { return documentTypeRefused_; }

protected:
    // Counts a start tag against the limits before anything is made of it.
    void enterElement(bool isEmpty) {
        if (depth_ >= XmlUtility::maxNestingDepth) {
            throw LimitBroken{"elements nested deeper than " + std::to_string(XmlUtility::maxNestingDepth) + " levels"};
        }
        if (maxElements_ != 0 && ++elements_ > maxElements_) {
            throw LimitBroken{"more than " + std::to_string(maxElements_) + " elements"};
        }
        if (!isEmpty) ++depth_;
    }
    void leaveElement() {
        if (depth_ > 0) --depth_;
    }

private:
    // "disallow-doctype" reports its refusal as a fatal "invalid document
    // structure", as it reports text before the document element: the
    // refusal is the one that comes just after the "<!DOCTYPE" it refuses.
    // The parser counts its offsets after a byte-order mark; the keyword is
    // looked for in units of one byte and of two (either order).
    bool refusedDocumentTypeAt(XMLFilePos offset) const {
        if (!refuseDocumentType_ || text_ == nullptr) return false;
        std::size_t end = static_cast<std::size_t>(offset);
        if (length_ >= 3 && std::memcmp(text_, "\xEF\xBB\xBF", 3) == 0) {
            end += 3;
        } else if (length_ >= 2 && (std::memcmp(text_, "\xFF\xFE", 2) == 0 || std::memcmp(text_, "\xFE\xFF", 2) == 0)) {
            end += 2;
        }
        static const char keyword[] = "<!DOCTYPE";
        const std::size_t size = sizeof(keyword) - 1;
        const auto endsWithKeyword = [&](std::size_t unit, std::size_t at) {
            if (end > length_ || end < size * unit) return false;
            for (std::size_t i = 0; i < size * unit; ++i) {
                const char expected = i % unit == at ? keyword[i / unit] : '\0';
                if (text_[end - size * unit + i] != expected) return false;
            }
            return true;
        };
        return endsWithKeyword(1, 0) || endsWithKeyword(2, 0) || endsWithKeyword(2, 1);
    }

    bool handleError(const xercesc::DOMError& error) override {
        const xercesc::DOMLocator* where = error.getLocation();
        const bool fatal = error.getSeverity() == xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR;
        // The parser swallows what a handler throws; a fatal report ends the
        // parse all the same.
        if (fatal && where != nullptr && refusedDocumentTypeAt(where->getByteOffset())) {
            documentTypeRefused_ = true;
            return false;
        }
        const xercesc::SAXParseException report(error.getMessage(), u"", u"bufferIdDom",
                                                where != nullptr ? where->getLineNumber() : 0,
                                                where != nullptr ? where->getColumnNumber() : 0);
        switch (error.getSeverity()) {
            case xercesc::DOMError::DOM_SEVERITY_WARNING:
                reports_.warning(report);
                return true;
            case xercesc::DOMError::DOM_SEVERITY_ERROR:
                reports_.error(report);
                return true;
            default:
                reports_.fatalError(report);
                return false;
        }
    }

    const char* const text_;
    const std::size_t length_;
    const std::size_t maxElements_;
    const bool refuseDocumentType_;
    xercesc::SecurityManager security_;
    ::DOMErrorHandler reports_;
    std::size_t elements_ = 0;
    int depth_ = 0;
    bool documentTypeRefused_ = false;
};

// Builds the tree of the document within the limits.
class BoundedDomParser : public RestrictedParser {
public:
    using RestrictedParser::RestrictedParser;

    void startElement(const xercesc::XMLElementDecl& declaration, const unsigned int urlId, const XMLCh* const prefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, const XMLSize_t attributeCount,
                      const bool isEmpty, const bool isRoot) override {
        enterElement(isEmpty);
        RestrictedParser::startElement(declaration, urlId, prefix, attributes, attributeCount, isEmpty, isRoot);
    }

    void endElement(const xercesc::XMLElementDecl& declaration, const unsigned int urlId, const bool isRoot,
                    const XMLCh* const prefix) override {
        RestrictedParser::endElement(declaration, urlId, isRoot, prefix);
        leaveElement();
    }
};

// Reads a document with the settings and limits of BoundedDomParser, checked
// at the same moments, and tells the handler what a walk of the tree would
// meet. It takes the scanner's reports of the document's content itself, so
// no node of it is made.
class BoundedElementParser : public RestrictedParser {
public:
    BoundedElementParser(XmlElementHandler& handler, const char* text, std::size_t length, std::size_t maxElements,
                         bool refuseDocumentType)
        : RestrictedParser(text, length, maxElements, refuseDocumentType), handler_(handler) {}

    std::exception_ptr handlerFailure() const { return failure_; }

    void startElement(const xercesc::XMLElementDecl& declaration, const unsigned int, const XMLCh* const,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, const XMLSize_t attributeCount,
                      const bool isEmpty, const bool) override {
        enterElement(isEmpty);
        rootSeen_ = true;
        if (entityDepth_ != 0) return;
        XmlElementHandler::Attributes pairs;
        pairs.reserve(attributeCount);
        for (XMLSize_t i = 0; i < attributeCount; ++i) {
            const xercesc::XMLAttr* attribute = attributes.elementAt(i);
            pairs.emplace_back(XmlText::fromXml(attribute->getQName()), XmlText::fromXml(attribute->getValue()));
        }
        const std::string name = XmlText::fromXml(declaration.getFullName());
        call([&] { handler_.startElement(name, pairs); });
        if (isEmpty) call([&] { handler_.endElement(); });
    }

    void endElement(const xercesc::XMLElementDecl&, const unsigned int, const bool, const XMLCh* const) override {
        leaveElement();
        if (entityDepth_ == 0) call([&] { handler_.endElement(); });
    }

    void startEntityReference(const xercesc::XMLEntityDecl&) override { ++entityDepth_; }
    void endEntityReference(const xercesc::XMLEntityDecl&) override {
        if (entityDepth_ > 0) --entityDepth_;
    }

    void docComment(const XMLCh* const) override { nodeBeforeRoot(); }
    void docPI(const XMLCh* const, const XMLCh* const) override { nodeBeforeRoot(); }
    void docCharacters(const XMLCh* const, const XMLSize_t, const bool) override {}
    void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}

private:
    void nodeBeforeRoot() {
        if (rootSeen_ || leadingNodeSeen_) return;
        leadingNodeSeen_ = true;
        call([&] { handler_.documentStartsWithNonElement(); });
    }

    template <typename Call>
    void call(const Call& work) {
        try {
            work();
        } catch (...) {
            failure_ = std::current_exception();
            throw HandlerFailed{};
        }
    }

    XmlElementHandler& handler_;
    int entityDepth_ = 0;
    bool rootSeen_ = false;
    bool leadingNodeSeen_ = false;
    std::exception_ptr failure_;
};

// --- the node writer -------------------------------------------------------

bool isXmlChar(char16_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

// "&", "<" and the double quote as entities; line breaks and tabs as
// character references so that they survive attribute normalisation.
std::u16string escapedAttribute(const XMLCh* value);

// Writes one node and its subtree through the formatter. The formatter
// escapes nothing itself; the writer escapes attribute values and text.
class NodeWriter {
public:
    explicit NodeWriter(xercesc::XMLFormatter& formatter) : formatter_(formatter) {}

    void write(const DOMNode* node);

private:
    void put(const XMLCh* text) {
        if (text != nullptr) formatter_.formatBuf(text, xercesc::XMLString::stringLen(text), xercesc::XMLFormatter::NoEscapes);
    }
    void put(const std::u16string& text) {
        formatter_.formatBuf(text.data(), text.size(), xercesc::XMLFormatter::NoEscapes);
    }
    static bool isEmpty(const XMLCh* text) { return text == nullptr || *text == 0; }

    static std::u16string escapeAttribute(const XMLCh* value);
    // "&" and "<" as entities; ">" only where it would close "]]>"; a
    // carriage return as a character reference so it is not folded away.
    static std::u16string escapeText(const XMLCh* value);

    void writeElement(const DOMNode* node);
    void writeNamespaceDeclaration(const DOMNode* node);
    void writeExternalIds(const XMLCh* publicId, const XMLCh* systemId);
    void writeChildren(const DOMNode* node) {
        for (const DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) write(child);
    }

    xercesc::XMLFormatter& formatter_;
};

std::u16string NodeWriter::escapeAttribute(const XMLCh* value) { return escapedAttribute(value); }

std::u16string escapedAttribute(const XMLCh* value) {
    std::u16string out;
    if (value == nullptr) return out;
    for (const XMLCh* c = value; *c != 0; ++c) {
        switch (*c) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'"': out += u"&quot;"; break;
            case u'\t': out += u"&#9;"; break;
            case u'\n': out += u"&#10;"; break;
            case u'\r': out += u"&#13;"; break;
            default: out += isXmlChar(*c) ? *c : u'\xFFFD';
        }
    }
    return out;
}

std::u16string NodeWriter::escapeText(const XMLCh* value) {
    std::u16string out;
    if (value == nullptr) return out;
    for (const XMLCh* c = value; *c != 0; ++c) {
        switch (*c) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'\r': out += u"&#13;"; break;
            case u'>':
                if (out.size() >= 2 && out.compare(out.size() - 2, 2, u"]]") == 0) {
                    out += u"&gt;";
                } else {
                    out += u'>';
                }
                break;
            default: out += isXmlChar(*c) ? *c : u'\xFFFD';
        }
    }
    return out;
}

void NodeWriter::write(const DOMNode* node) {
    switch (node->getNodeType()) {
        case DOMNode::ELEMENT_NODE:
            writeElement(node);
            break;
        case DOMNode::TEXT_NODE:
            put(escapeText(node->getNodeValue()));
            break;
        case DOMNode::CDATA_SECTION_NODE: {
            // A "]]>" inside the value has to be split over two sections.
            std::u16string value = node->getNodeValue() ? node->getNodeValue() : u"";
            for (std::size_t at = value.find(u"]]>"); at != std::u16string::npos; at = value.find(u"]]>", at + 15)) {
                value.replace(at, 3, u"]]]]><![CDATA[>");
            }
            put(u"<![CDATA[");
            put(value);
            put(u"]]>");
            break;
        }
        case DOMNode::ENTITY_REFERENCE_NODE:
            put(u"&");
            put(node->getNodeName());
            put(u";");
            break;
        case DOMNode::PROCESSING_INSTRUCTION_NODE:
            put(u"<?");
            put(node->getNodeName());
            if (!isEmpty(node->getNodeValue())) {
                put(u" ");
                put(node->getNodeValue());
            }
            put(u"?>");
            break;
        case DOMNode::COMMENT_NODE:
            put(u"<!--");
            put(node->getNodeValue());
            put(u"-->");
            break;
        case DOMNode::DOCUMENT_NODE: {
            const auto* document = static_cast<const xercesc::DOMDocument*>(node);
            if (XmlUtility::hasXmlDeclaration(document)) {
                put(u"<?xml version=\"");
                put(isEmpty(document->getXmlVersion()) ? u"1.0" : document->getXmlVersion());
                put(u"\" encoding=\"UTF-8\"");
                if (document->getXmlStandalone()) put(u" standalone=\"yes\"");
                put(u"?>\r\n");
            }
            writeChildren(node);
            break;
        }
        case DOMNode::DOCUMENT_TYPE_NODE: {
            const auto* type = static_cast<const xercesc::DOMDocumentType*>(node);
            put(u"<!DOCTYPE ");
            put(type->getName());
            writeExternalIds(type->getPublicId(), type->getSystemId());
            if (!isEmpty(type->getInternalSubset())) {
                put(u"[");
                put(type->getInternalSubset());
                put(u"]");
            }
            put(u">");
            break;
        }
        case DOMNode::ENTITY_NODE: {
            const auto* entity = static_cast<const xercesc::DOMEntity*>(node);
            put(u"<!ENTITY ");
            put(entity->getNodeName());
            writeExternalIds(entity->getPublicId(), entity->getSystemId());
            if (!isEmpty(entity->getNotationName())) {
                put(u" NDATA ");
                put(entity->getNotationName());
            }
            put(u">\r\n");
            break;
        }
        default:
            std::cerr << "Unrecognized node type = " << static_cast<int>(node->getNodeType()) << std::endl;
    }
}

void NodeWriter::writeElement(const DOMNode* node) {
    put(u"<");
    put(node->getNodeName());
    writeNamespaceDeclaration(node);
    const xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
    const XMLSize_t count = attributes != nullptr ? attributes->getLength() : 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        const DOMNode* attribute = attributes->item(i);
        put(u" ");
        put(attribute->getNodeName());
        put(u"=\"");
        put(escapeAttribute(attribute->getNodeValue()));
        put(u"\"");
    }
    if (node->hasChildNodes()) {
        put(u">");
        writeChildren(node);
        put(u"</");
        put(node->getNodeName());
        put(u">");
    } else {
        put(u"/>");
    }
}

// Declares the element's namespace unless a node above it has the same
// prefix (only prefixes are compared): a tree sharing one prefix declares it
// once, on its top element.
void NodeWriter::writeNamespaceDeclaration(const DOMNode* node) {
    const XMLCh* uri = node->getNamespaceURI();
    if (isEmpty(uri)) return;
    const XMLCh* prefix = node->getPrefix();
    for (const DOMNode* above = node->getParentNode(); above != nullptr; above = above->getParentNode()) {
        const XMLCh* abovePrefix = above->getPrefix();
        if (isEmpty(prefix) && isEmpty(abovePrefix)) return;
        if (!isEmpty(prefix) && !isEmpty(abovePrefix) && xercesc::XMLString::equals(prefix, abovePrefix)) return;
    }
    if (isEmpty(prefix)) {
        put(u" xmlns=\"");
    } else {
        put(u" xmlns:");
        put(prefix);
        put(u"=\"");
    }
    put(escapeAttribute(uri));
    put(u"\"");
}

void NodeWriter::writeExternalIds(const XMLCh* publicId, const XMLCh* systemId) {
    if (!isEmpty(publicId)) {
        put(u" PUBLIC \"");
        put(publicId);
        put(u"\"");
        if (!isEmpty(systemId)) {
            put(u" \"");
            put(systemId);
            put(u"\"");
        }
    } else if (!isEmpty(systemId)) {
        put(u" SYSTEM \"");
        put(systemId);
        put(u"\"");
    }
}

// The safety settings of the well-formedness check (parseSax): those of
// RestrictedParser but for the document type, which the check reads.
void restrictSaxParser(xercesc::SAXParser& parser, xercesc::SecurityManager& security) {
    parser.setValidationScheme(xercesc::SAXParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    security.setEntityExpansionLimit(XmlUtility::entityExpansionLimit);
    parser.setSecurityManager(&security);
}

}  // namespace

// --- XmlUtility ------------------------------------------------------------

XmlUtility::XmlUtility() {
    initialised_ = holdPlatform();
    if (initialised_) {
        std::lock_guard<std::mutex> lock(platformMutex);
        ++liveCount;
    }
}

XmlUtility::~XmlUtility() {
    if (!initialised_) return;
    {
        std::lock_guard<std::mutex> lock(platformMutex);
        --liveCount;
    }
    dropPlatform();
}

int XmlUtility::getLiveCount() {
    std::lock_guard<std::mutex> lock(platformMutex);
    return liveCount;
}

DomDocumentPtr XmlUtility::adoptDocument(xercesc::DOMDocument* document) {
    if (document == nullptr) return DomDocumentPtr();
    // The library is initialised while the document exists, so this only counts.
    holdPlatform();
    return DomDocumentPtr(document, [](xercesc::DOMDocument* doomed) {
        doomed->release();
        dropPlatform();
    });
}

DomDocumentPtr XmlUtility::createDocument(const std::string& namespaceUri, const std::string& qualifiedName) {
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(u"Core");
    if (implementation == nullptr) throw XmlException("XmlUtility::createDocument() the XML library is not initialised");
    try {
        return adoptDocument(implementation->createDocument(XmlText::toXml(namespaceUri).c_str(),
                                                            XmlText::toXml(qualifiedName).c_str(), nullptr));
    } catch (const xercesc::DOMException& e) {
        throw XmlException("XmlUtility::createDocument() " + XmlText::fromXml(e.getMessage()));
    }
}

void XmlUtility::setXmlDeclaration(xercesc::DOMDocument* document, bool present) {
    document->setUserData(declarationKey, present ? &declarationMark : nullptr, nullptr);
}

bool XmlUtility::hasXmlDeclaration(const xercesc::DOMDocument* document) {
    return document->getUserData(declarationKey) != nullptr;
}

namespace {

// The end of the markup that begins at from and ends with the given text (the
// whole text when it never ends).
std::size_t skipPast(const char* text, std::size_t length, std::size_t from, const char* end) {
    const std::size_t endLength = std::strlen(end);
    const char* found = std::search(text + from, text + length, end, end + endLength);
    return found == text + length ? length : static_cast<std::size_t>(found - text) + endLength;
}

bool hasAt(const char* text, std::size_t length, std::size_t at, const char* what) {
    const std::size_t whatLength = std::strlen(what);
    return length - at >= whatLength && std::memcmp(text + at, what, whatLength) == 0;
}

// The end of the start tag that begins at start ("=" outside quotes is an
// attribute), refused as soon as it goes beyond the limits.
std::size_t measureStartTag(const char* text, std::size_t length, std::size_t start,
                            const XmlUtility::StartTagLimits& limits) {
    std::size_t attributes = 0;
    char quote = 0;
    std::size_t at = start + 1;
    for (; at < length && (quote != 0 || text[at] != '>'); ++at) {
        const char c = text[at];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=' && ++attributes > limits.maxAttributes) {
            throw LimitBroken{"an element with more than " + std::to_string(limits.maxAttributes) + " attributes"};
        }
        if (at - start >= limits.maxBytes) {
            throw LimitBroken{"a start tag longer than " + std::to_string(limits.maxBytes) + " bytes"};
        }
    }
    return at;
}

// Measures every start tag of a UTF-8 text, skipping comments, processing
// instructions, character data sections, declarations and end tags. The
// parser holds a whole start tag, and an object for each of its attributes,
// before it tells anyone of the element, and the library has no setting that
// bounds either (its security manager counts entity expansions only, its
// low-water mark sizes its reading buffer): the text is measured here before
// the parser sees it.
void checkStartTags(const char* text, std::size_t length, const XmlUtility::StartTagLimits& limits) {
    std::size_t at = 0;
    while (at < length) {
        const void* open = std::memchr(text + at, '<', length - at);
        if (open == nullptr) return;
        const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(open) - text);
        at = start + 1;
        if (hasAt(text, length, at, "!--")) {
            at = skipPast(text, length, at, "-->");
        } else if (hasAt(text, length, at, "![CDATA[")) {
            at = skipPast(text, length, at, "]]>");
        } else if (hasAt(text, length, at, "?")) {
            at = skipPast(text, length, at, "?>");
        } else if (hasAt(text, length, at, "!") || hasAt(text, length, at, "/")) {
            at = skipPast(text, length, at, ">");
        } else {
            at = measureStartTag(text, length, start, limits);
        }
    }
}

// Runs one parse and turns every failure into XmlException: a broken limit
// with its reason, the parser's own failures and reports with position and
// message but never the input (which may be a deciphered configuration).
void runParse(RestrictedParser& parser, const char* text, std::size_t length, const XmlUtility::StartTagLimits& tags) {
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text != nullptr ? text : ""), length,
                                      "bufferIdDom", false);
    // The tags are measured as UTF-8, so the parser reads nothing else,
    // whatever the text declares.
    if (tags.maxBytes != 0) source.setEncoding(u"UTF-8");
    xercesc::Wrapper4InputSource input(&source, false);
    std::string failure;
    try {
        if (tags.maxBytes != 0) checkStartTags(text, length, tags);
        parser.parse(&input);
    } catch (const LimitBroken& e) {
        throw XmlException("XmlUtility::parseDom() " + e.reason);
    } catch (const HandlerFailed&) {
        throw;
    } catch (const xercesc::XMLException& e) {
        failure = "XmlUtility::parseDom() Error during parsing : " + XmlText::fromXml(e.getMessage());
    } catch (const xercesc::DOMException& e) {
        failure = "XmlUtility::parseDom() Error during parsing : " + XmlText::fromXml(e.getMessage());
    } catch (...) {
        failure = "XmlUtility::parseDom() Unexpected exception during parsing of " + std::to_string(length) + " bytes";
    }
    if (!failure.empty()) {
        std::cerr << "\nError during parsing of " << length << " bytes\n" << failure << "\n" << std::endl;
        throw XmlException(failure);
    }
    if (parser.documentTypeRefused()) {
        throw XmlException(std::string("XmlUtility::parseDom() ") + XmlUtility::documentTypeRefusal);
    }
    DOMErrorHandler& reports = parser.reports();
    if (reports.getErrorsSeen()) {
        const std::string report = reports.getErrorText();
        reports.resetErrors();
        throw XmlException(report);
    }
}

}  // namespace

DomDocumentPtr XmlUtility::parseDom(const char* text, std::size_t length, std::size_t maxElements) {
    if (!initialised_) throw XmlException("XmlUtility::parseDom() the XML library is not initialised");
    if (text == nullptr) length = 0;
    BoundedDomParser parser(text, length, maxElements, documentTypeRefused_);
    runParse(parser, text, length, startTagLimits_);
    DomDocumentPtr document = adoptDocument(parser.adoptDocument());
    if (!document) throw XmlException("XmlUtility::parseDom() the parser produced no document");
    if (startsWithDeclaration(text, length)) setXmlDeclaration(document.get(), true);
    return document;
}

void XmlUtility::parseElements(const char* text, std::size_t length, XmlElementHandler& handler,
                               std::size_t maxElements) {
    if (!initialised_) throw XmlException("XmlUtility::parseDom() the XML library is not initialised");
    if (text == nullptr) length = 0;
    BoundedElementParser parser(handler, text, length, maxElements, documentTypeRefused_);
    try {
        runParse(parser, text, length, startTagLimits_);
    } catch (const HandlerFailed&) {
        std::rethrow_exception(parser.handlerFailure());
    }
}

std::string XmlUtility::attributeText(const std::string& value) {
    return XmlText::fromXml(escapedAttribute(XmlText::toXml(value).c_str()).c_str());
}

// --- XmlElementWriter ------------------------------------------------------

void XmlElementWriter::finishStartTag() {
    if (startTagOpen_) text_ += '>';
    startTagOpen_ = false;
}

void XmlElementWriter::checkLimit() const {
    if (limit_ != 0 && text_.size() > limit_) {
        throw std::length_error("the text would be longer than " + std::to_string(limit_) + " bytes");
    }
    // The closing "/>" or ">" belongs to the tag as well.
    if (startTagOpen_ && tagLimit_ != 0 && text_.size() - tagStart_ + 2 > tagLimit_) {
        throw std::length_error("a start tag would be longer than " + std::to_string(tagLimit_) + " bytes");
    }
}

void XmlElementWriter::open(const std::string& name) {
    finishStartTag();
    tagStart_ = text_.size();
    text_ += '<';
    text_ += name;
    open_.push_back(name);
    startTagOpen_ = true;
    checkLimit();
}

void XmlElementWriter::attribute(const std::string& name, const std::string& value) {
    text_ += ' ';
    text_ += name;
    text_ += "=\"";
    text_ += XmlUtility::attributeText(value);
    text_ += '"';
    checkLimit();
}

void XmlElementWriter::close() {
    if (open_.empty()) return;
    if (startTagOpen_) {
        text_ += "/>";
        startTagOpen_ = false;
    } else {
        text_ += "</";
        text_ += open_.back();
        text_ += '>';
    }
    open_.pop_back();
}

std::string XmlElementWriter::take() {
    std::string text = std::move(text_);
    text_.clear();
    open_.clear();
    startTagOpen_ = false;
    return text;
}

std::unique_ptr<RawXml> XmlUtility::writeNode(const DOMNode* node) {
    if (node == nullptr) return nullptr;
    FormatTarget target;
    try {
        // Every character UTF-8 cannot carry would become a character reference.
        xercesc::XMLFormatter formatter("UTF-8", &target, xercesc::XMLFormatter::NoEscapes,
                                        xercesc::XMLFormatter::UnRep_CharRef);
        NodeWriter(formatter).write(node);
    } catch (const xercesc::XMLException& e) {
        std::cerr << "An error occurred during creation of output transcoder. Msg is:" << std::endl
                  << XmlText::fromXml(e.getMessage()) << std::endl;
        return nullptr;
    } catch (const xercesc::DOMException& e) {
        std::cerr << "An error occurred during creation of output transcoder. Msg is:" << std::endl
                  << XmlText::fromXml(e.getMessage()) << std::endl;
        return nullptr;
    }
    return std::make_unique<RawXml>(target.getRawBuffer(), target.getLength());
}

std::string XmlUtility::getAttributeValue(const DOMNode* node, const std::string& name) {
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) return std::string();
    const auto* element = static_cast<const xercesc::DOMElement*>(node);
    return XmlText::fromXml(element->getAttribute(XmlText::toXml(name).c_str()));
}

std::vector<DOMNode*> XmlUtility::getChildElements(const DOMNode* node) {
    std::vector<DOMNode*> children;
    if (node == nullptr) return children;
    for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        const XMLCh* name = child->getNodeName();
        if (xercesc::XMLString::equals(name, u"#text") || xercesc::XMLString::equals(name, u"#comment") ||
            xercesc::XMLString::equals(name, u"#document")) {
            continue;
        }
        children.push_back(child);
    }
    return children;
}

DOMNode* XmlUtility::firstNonInformationalNode(DOMNode* node) {
    while (true) {
        const std::string name = node != nullptr ? XmlText::fromXml(node->getNodeName()) : "#document";
        if (node == nullptr || name == "#text" || name == "#comment") {
            throw XmlException(ExceptionType::okException, XmlException::nonInformationalNodeFound, name);
        }
        if (node->getNodeType() != DOMNode::DOCUMENT_NODE) return node;
        // A document type says nothing about the objects: look past it.
        node = node->getFirstChild();
        if (node != nullptr && node->getNodeType() == DOMNode::DOCUMENT_TYPE_NODE) node = node->getNextSibling();
    }
}

void XmlUtility::parseSax(const char* text) {
    if (!initialised_ || text == nullptr) return;
    xercesc::SAXParser parser;
    xercesc::SecurityManager security;
    restrictSaxParser(parser, security);
    MemParseHandlers handlers;
    parser.setDocumentHandler(&handlers);
    parser.setErrorHandler(&handlers);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), std::strlen(text), "bufferID", false);
    try {
        parser.parse(source);
    } catch (const xercesc::XMLException& e) {
        std::cerr << "\nError during parsing memory stream:\n"
                  << "Exception message is:  \n"
                  << XmlText::fromXml(e.getMessage()) << "\n"
                  << std::endl;
    } catch (...) {
        std::cerr << "\nUnexpected exception during parsing memory stream" << std::endl;
    }
}
