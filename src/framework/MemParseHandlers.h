#ifndef ZEMB_FRAMEWORK_MEMPARSEHANDLERS_H
#define ZEMB_FRAMEWORK_MEMPARSEHANDLERS_H

#include <cstdint>

#include <xercesc/sax/HandlerBase.hpp>

// Counts what a SAX parse sees and prints its reports on the error stream;
// every other handler operation does nothing and no entity is ever resolved.
class MemParseHandlers : public xercesc::HandlerBase {
public:
    MemParseHandlers() = default;
    ~MemParseHandlers() override = default;

    void startElement(const XMLCh* const name, xercesc::AttributeList& attributes) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override;
    void resetDocument() override;

    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;

    uint32_t getAttributeCount() const { return attributeCount_; }
    uint32_t getCharacterCount() const { return characterCount_; }
    uint32_t getElementCount() const { return elementCount_; }
    uint32_t getSpaceCount() const { return spaceCount_; }

private:
    void report(const char* heading, const xercesc::SAXParseException& exception);

    uint32_t attributeCount_ = 0;
    uint32_t characterCount_ = 0;
    uint32_t elementCount_ = 0;
    uint32_t spaceCount_ = 0;
};

#endif
