#ifndef ZEMB_FRAMEWORK_XMLNAMEVALUEELEMENTVISITOR_H
#define ZEMB_FRAMEWORK_XMLNAMEVALUEELEMENTVISITOR_H

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "framework/NameValueElementVisitor.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

// Writes each visited element as one attribute of a DOM element: the
// element's name as attribute name, its text form as value. An attribute of
// the same name is replaced. The graph factory's writer points it at the DOM
// element of each object in turn.
class XmlNameValueElementVisitor : public NameValueElementVisitor {
public:
    // Not owned; must be set before the first visit.
    void setElement(xercesc::DOMElement* element) { element_ = element; }
    xercesc::DOMElement* getElement() const { return element_; }

    void visitStringNameValueElement(NameValueElement& element) override;
    void visitInt16NameValueElement(Int16NameValueElement& element) override;
    void visitIntNameValueElement(IntNameValueElement& element) override;
    void visitLongNameValueElement(LongNameValueElement& element) override;
    void visitBoolNameValueElement(BoolNameValueElement& element) override;
    void visitFloat16NameValueElement(Float16NameValueElement& element) override;
    void visitFloatNameValueElement(FloatNameValueElement& element) override;
    void visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) override;
    void visitUnsignedInt16NameValueElement(UnsignedInt16NameValueElement& element) override;
    void visitUnsignedInt24NameValueElement(UnsignedInt24NameValueElement& element) override;
    void visitUnsignedInt32NameValueElement(UnsignedInt32NameValueElement& element) override;
    void visitUnsignedInt64NameValueElement(UnsignedInt64NameValueElement& element) override;
    // The bytes as text, up to the first zero byte.
    void visitUnsignedCharArrayNameValueElement(UnsignedCharArrayNameValueElement& element) override;
    // Not supported: fails with "visitorMethodNotImplemented".
    void visitBitArrayNameValueElement(BitArrayNameValueElement& element) override;

private:
    void setAttribute(const std::string& name, const std::string& value);

    xercesc::DOMElement* element_ = nullptr;
};

#endif
