/*
 * Adds up the elements, attributes and text lengths a SAX parser reports, and prints its warnings
 * and errors through one shared routine. The counts grow from callback to callback until
 * resetDocument, which the parser calls before a new document.
 */
#include "framework/MemParseHandlers.h"

#include <iostream>

#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include "framework/XmlText.h"

void MemParseHandlers::startElement(const XMLCh* const, xercesc::AttributeList& attributes) {
    ++elementCount_;
    attributeCount_ += static_cast<uint32_t>(attributes.getLength());
}

// The parser may deliver one run of text in several calls, so lengths are added. They count XMLCh
// units, not bytes of the source.
void MemParseHandlers::characters(const XMLCh* const, const XMLSize_t length) {
    characterCount_ += static_cast<uint32_t>(length);
}

void MemParseHandlers::ignorableWhitespace(const XMLCh* const, const XMLSize_t length) {
    spaceCount_ += static_cast<uint32_t>(length);
}

void MemParseHandlers::resetDocument() {
    attributeCount_ = 0;
    characterCount_ = 0;
    elementCount_ = 0;
    spaceCount_ = 0;
}

void MemParseHandlers::report(const char* heading, const xercesc::SAXParseException& exception) {
    std::cerr << heading << XmlText::fromXml(exception.getSystemId()) << ", line " << exception.getLineNumber()
              << ", char " << exception.getColumnNumber() << "): " << XmlText::fromXml(exception.getMessage())
              << std::endl;
}

void MemParseHandlers::warning(const xercesc::SAXParseException& exception) {
    report("\nWarning at (file ", exception);
}

void MemParseHandlers::error(const xercesc::SAXParseException& exception) { report("\nError at (file ", exception); }

void MemParseHandlers::fatalError(const xercesc::SAXParseException& exception) {
    report("\nFatal Error at (file ", exception);
}
