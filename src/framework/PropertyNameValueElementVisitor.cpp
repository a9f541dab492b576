/*
 * Assigns one property by visiting elements until a name matches. Set the property name and value
 * first, then let elements accept the visitor. Each supported visit method compares the name,
 * converts the text, stores the result and ends by throwing the success signal. A caller must
 * therefore catch VisitorConfigurationException and check its id to tell success from failure; a
 * normal return means that the element did not match.
 */
#include "framework/PropertyNameValueElementVisitor.h"

#include <cctype>
#include <cstring>

#include "framework/NumberText.h"
#include "framework/TypedNameValueElements.h"
#include "framework/ZembException.h"

std::string lowerCase(const std::string& text) {
    std::string result(text);
    // tolower is defined only for unsigned char values and end-of-file, hence the cast for
    // characters that are negative as plain char.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool PropertyNameValueElementVisitor::matches(NameValueElement& element) {
    return element.getName() == propertyName_;
}

// Throwing also unwinds whatever loop is offering the elements, so later ones of the same name are
// not reached. Call it only after the value is stored.
void PropertyNameValueElementVisitor::succeed() {
    throw VisitorConfigurationException(ExceptionType::okException, VisitorConfigurationException::visitorSucceeded,
                                        "");
}

void PropertyNameValueElementVisitor::visitStringNameValueElement(NameValueElement& element) {
    if (!matches(element)) return;
    element.setValue(propertyValue_);
    succeed();
}

void PropertyNameValueElementVisitor::visitInt16NameValueElement(Int16NameValueElement& element) {
    if (!matches(element)) return;
    // Keeps the low 16 bits: "70000" becomes 4464.
    element.set(static_cast<int16_t>(static_cast<uint16_t>(NumberText::readInt(propertyValue_))));
    succeed();
}

void PropertyNameValueElementVisitor::visitIntNameValueElement(IntNameValueElement& element) {
    if (!matches(element)) return;
    element.set(propertyValue_.empty() ? 0 : NumberText::readInt(propertyValue_));
    succeed();
}

void PropertyNameValueElementVisitor::visitLongNameValueElement(LongNameValueElement& element) {
    if (!matches(element)) return;
    element.set(NumberText::readInt(propertyValue_));
    succeed();
}

void PropertyNameValueElementVisitor::visitBoolNameValueElement(BoolNameValueElement& element) {
    if (!matches(element)) return;
    // Only "true" in any letter case gives true; "1", "yes" and " true" give false.
    element.set(lowerCase(propertyValue_) == "true");
    succeed();
}

void PropertyNameValueElementVisitor::visitFloat16NameValueElement(Float16NameValueElement& element) {
    if (!matches(element)) return;
    element.set(NumberText::readFloat(propertyValue_));
    succeed();
}

void PropertyNameValueElementVisitor::visitFloatNameValueElement(FloatNameValueElement& element) {
    if (!matches(element)) return;
    element.set(NumberText::readFloat(propertyValue_));
    succeed();
}

// The text "7" therefore stores 55, the code of that character, and characters after the first are
// ignored.
void PropertyNameValueElementVisitor::visitUnsignedInt8NameValueElement(UnsignedInt8NameValueElement& element) {
    if (!matches(element)) return;
    // The character code itself, not a number read from the text.
    element.set(propertyValue_.empty() ? 0 : static_cast<uint8_t>(propertyValue_[0]));
    succeed();
}

void PropertyNameValueElementVisitor::visitUnsignedInt16NameValueElement(UnsignedInt16NameValueElement& element) {
    if (!matches(element)) return;
    // Wraps at 16 bits, so "65537" stores 1.
    element.set(static_cast<uint16_t>(NumberText::readUnsigned(propertyValue_)));
    succeed();
}

void PropertyNameValueElementVisitor::visitUnsignedInt24NameValueElement(UnsignedInt24NameValueElement& element) {
    if (!matches(element)) return;
    // Passes up to 32 bits on; no cut to 24 bits happens here.
    element.set(NumberText::readUnsigned(propertyValue_));
    succeed();
}

void PropertyNameValueElementVisitor::visitUnsignedInt32NameValueElement(UnsignedInt32NameValueElement& element) {
    if (!matches(element)) return;
    element.set(NumberText::readUnsigned(propertyValue_));
    succeed();
}

void PropertyNameValueElementVisitor::visitUnsignedInt64NameValueElement(UnsignedInt64NameValueElement& element) {
    if (!matches(element)) return;
    // Needs the 64-bit reader, as readUnsigned would turn "4294967296" into 0.
    element.set(NumberText::readUnsigned64(propertyValue_));
    succeed();
}

void PropertyNameValueElementVisitor::visitUnsignedCharArrayNameValueElement(
    UnsignedCharArrayNameValueElement& element) {
    if (!matches(element)) return;
    // Allocates one byte more than the reported size: "abc" takes 4 bytes and sets size 3. The
    // array is handed to the element and not freed here.
    auto* bytes = new unsigned char[propertyValue_.size() + 1];
    std::memcpy(bytes, propertyValue_.data(), propertyValue_.size());
    element.setSize(static_cast<uint32_t>(propertyValue_.size()));
    element.setData(bytes);
    succeed();
}

// Unlike the other methods it does not compare the name first, so reaching a bit array ends the
// visit even when another property was meant.
void PropertyNameValueElementVisitor::visitBitArrayNameValueElement(BitArrayNameValueElement&) {
    throw VisitorConfigurationException(ExceptionType::errorStop,
                                        VisitorConfigurationException::visitorMethodNotImplemented,
                                        "PropertyNameValueElementVisitor::visitBitArrayNameValueElement()");
}
