/*
 * Stores name and value pairs as attributes of the DOM element set beforehand. The scalar visits
 * hand the name and the text form of their element to setAttribute, which converts both to UTF-16
 * through XmlText and turns a refusal by the DOM into XmlException. Byte arrays are first cut down
 * to a text; bit arrays end in an exception. The DOM element pointer is the only state, so the
 * order of the visits matters only when two elements share a name.
 */
#include "framework/XmlNameValueElementVisitor.h"

#include <cstring>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>

#include "framework/TypedNameValueElements.h"
#include "framework/XmlText.h"
#include "framework/ZembException.h"

// The pointer is tested first, so a visit made before setElement ends in ExecutionException
// instead of a null dereference. Converting the texts does not fail on bad UTF-8, which leaves the
// name as the usual cause of a DOMException: "a b" is refused because of its space.
void XmlNameValueElementVisitor::setAttribute(const std::string& name, const std::string& value) {
    if (element_ == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 "XmlNameValueElementVisitor::setAttribute() no DOM element set");
    }
    try {
        element_->setAttribute(XmlText::toXml(name).c_str(), XmlText::toXml(value).c_str());
    } catch (const xercesc::DOMException& e) {
        // An element name that cannot be an XML attribute name.
        throw XmlException("XmlNameValueElementVisitor::setAttribute() " + name + " : " +
                           XmlText::fromXml(e.getMessage()));
    }
}

void XmlNameValueElementVisitor::visitStringNameValueElement(NameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

// No range check or formatting happens here: the number's text is whatever getValue() supplies,
// and the same holds for the other numeric visits.
void XmlNameValueElementVisitor::visitInt16NameValueElement(Int16NameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitIntNameValueElement(IntNameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitLongNameValueElement(LongNameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitBoolNameValueElement(BoolNameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitFloat16NameValueElement(Float16NameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitFloatNameValueElement(FloatNameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitUnsignedInt16NameValueElement(UnsignedInt16NameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitUnsignedInt24NameValueElement(UnsignedInt24NameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitUnsignedInt32NameValueElement(UnsignedInt32NameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitUnsignedInt64NameValueElement(UnsignedInt64NameValueElement& element) {
    setAttribute(element.getName(), element.getValue());
}

void XmlNameValueElementVisitor::visitUnsignedCharArrayNameValueElement(UnsignedCharArrayNameValueElement& element) {
    const unsigned char* data = element.getData();
    std::string text;
    // Null data skips the copy but not the attribute, which is then written with an empty value.
    if (data != nullptr) {
        const auto* bytes = reinterpret_cast<const char*>(data);
        // The search is bounded by getSize(), so an array without a zero byte is not read past its
        // end. With size 8 and a zero at index 2 the text is the first 2 bytes; with no zero it is
        // all 8.
        const void* zero = std::memchr(bytes, 0, element.getSize());
        text.assign(bytes, zero != nullptr ? static_cast<const char*>(zero) - bytes : element.getSize());
    }
    setAttribute(element.getName(), text);
}

// Throws without touching the DOM element, so attributes written by earlier visits stay on it.
void XmlNameValueElementVisitor::visitBitArrayNameValueElement(BitArrayNameValueElement&) {
    throw VisitorConfigurationException(ExceptionType::errorStop,
                                        VisitorConfigurationException::visitorMethodNotImplemented,
                                        "XmlNameValueElementVisitor::visitBitArrayNameValueElement()");
}
