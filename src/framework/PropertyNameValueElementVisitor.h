#ifndef ZEMB_FRAMEWORK_PROPERTYNAMEVALUEELEMENTVISITOR_H
#define ZEMB_FRAMEWORK_PROPERTYNAMEVALUEELEMENTVISITOR_H

#include <string>

#include "framework/NameValueElementVisitor.h"

// Every character through the C library's tolower; the length never changes.
std::string lowerCase(const std::string& text);

// Sets the element whose name equals the property name from the property
// text, converted to the element's type, then raises the success signal
// (VisitorConfigurationException, type "okException", id "visitorSucceeded").
// Elements of other names are left alone and nothing is signalled.
class PropertyNameValueElementVisitor : public NameValueElementVisitor {
public:
    void setPropertyName(const std::string& name) { propertyName_ = name; }
    const std::string& getPropertyName() const { return propertyName_; }
    void setPropertyValue(const std::string& value) { propertyValue_ = value; }
    const std::string& getPropertyValue() const { return propertyValue_; }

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
    void visitUnsignedCharArrayNameValueElement(UnsignedCharArrayNameValueElement& element) override;
    // Not supported: always fails with "visitorMethodNotImplemented".
    void visitBitArrayNameValueElement(BitArrayNameValueElement& element) override;

private:
    bool matches(NameValueElement& element);
    [[noreturn]] void succeed();

    std::string propertyName_;
    std::string propertyValue_;
};

#endif
