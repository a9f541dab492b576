/*
 * Keeps a typed value and its text form in step for each kind of attribute element. A constructor
 * records the class type and name, and those given a scalar value also go through set, which
 * stores the number and then formats it into the text. The accept methods are the way out: each
 * calls the visitor method for its own class, so a visitor can handle an element held through a
 * base reference without casting. The two array-holding classes also own raw memory, which they
 * release on replacement and destruction.
 */
#include "framework/TypedNameValueElements.h"

#include "framework/NameValueElementVisitor.h"
#include "framework/NumberText.h"

// --- Bool
BoolNameValueElement::BoolNameValueElement() { setClassType("BoolNameValueElement"); }
// Delegation records the class type first; the value then goes through set so that the text
// matches from the start.
BoolNameValueElement::BoolNameValueElement(const std::string& name, bool value) : BoolNameValueElement() {
    setName(name);
    set(value);
}
void BoolNameValueElement::set(bool value) {
    value_ = value;
    // These spellings are what the stream visitor writes for a bool, and "true" is the word it
    // recognises when reading.
    setValue(value ? "true" : "false");
}
void BoolNameValueElement::accept(NameValueElementVisitor& visitor) { visitor.visitBoolNameValueElement(*this); }

// --- Int16
Int16NameValueElement::Int16NameValueElement(const std::string& name) {
    setClassType("Int16NameValueElement");
    setName(name);
}
// Use this rather than setValue to change the number, since get returns the typed member and never
// parses the text.
void Int16NameValueElement::set(int16_t value) {
    value_ = value;
    setValue(NumberText::formatInt(value));
}
void Int16NameValueElement::accept(NameValueElementVisitor& visitor) { visitor.visitInt16NameValueElement(*this); }

// --- Int
IntNameValueElement::IntNameValueElement() { setClassType("IntNameValueElement"); }
IntNameValueElement::IntNameValueElement(const std::string& name) : IntNameValueElement() { setName(name); }
// Constructors chain from the fullest form down to the default one, so the class type is set in
// one place and the value last.
IntNameValueElement::IntNameValueElement(const std::string& name, int32_t value) : IntNameValueElement(name) {
    set(value);
}
void IntNameValueElement::set(int32_t value) {
    value_ = value;
    setValue(NumberText::formatInt(value));
}
void IntNameValueElement::accept(NameValueElementVisitor& visitor) { visitor.visitIntNameValueElement(*this); }

// --- Long
LongNameValueElement::LongNameValueElement() { setClassType("LongNameValueElement"); }
LongNameValueElement::LongNameValueElement(const std::string& name, int32_t value) : LongNameValueElement() {
    setName(name);
    set(value);
}
// The parameter is already 32 bits wide, so a wider argument is narrowed at the call, before this
// method sees it.
void LongNameValueElement::set(int32_t value) {
    value_ = value;
    setValue(NumberText::formatInt(value));
}
void LongNameValueElement::accept(NameValueElementVisitor& visitor) { visitor.visitLongNameValueElement(*this); }

// --- Float16
Float16NameValueElement::Float16NameValueElement(const std::string& name) {
    setClassType("Float16NameValueElement");
    setName(name);
}
void Float16NameValueElement::set(float value) {
    // The float is kept as given, with no rounding to the 8.8 steps of 1/256; a value such as 0.3
    // stays as near as a float can hold it.
    value_ = value;
    setValue(NumberText::formatFloat(value));
}
void Float16NameValueElement::accept(NameValueElementVisitor& visitor) {
    visitor.visitFloat16NameValueElement(*this);
}

// --- Float
FloatNameValueElement::FloatNameValueElement() { setClassType("FloatNameValueElement"); }
FloatNameValueElement::FloatNameValueElement(const std::string& name) : FloatNameValueElement() { setName(name); }
FloatNameValueElement::FloatNameValueElement(const std::string& name, float value) : FloatNameValueElement(name) {
    set(value);
}
// The byte size plays no part here: neither the stored number nor its text depends on it.
void FloatNameValueElement::set(float value) {
    value_ = value;
    setValue(NumberText::formatFloat(value));
}
void FloatNameValueElement::accept(NameValueElementVisitor& visitor) { visitor.visitFloatNameValueElement(*this); }

// --- UnsignedInt8
UnsignedInt8NameValueElement::UnsignedInt8NameValueElement() { setClassType("UnsignedInt8NameValueElement"); }
UnsignedInt8NameValueElement::UnsignedInt8NameValueElement(const std::string& name)
    : UnsignedInt8NameValueElement() {
    setName(name);
}
void UnsignedInt8NameValueElement::set(uint8_t value) {
    value_ = value;
    // The byte goes through the integer formatter because the text is meant as a number, whereas
    // the stream visitor writes the same byte as one raw character.
    setValue(NumberText::formatInt(value));
}
void UnsignedInt8NameValueElement::accept(NameValueElementVisitor& visitor) {
    visitor.visitUnsignedInt8NameValueElement(*this);
}
// Any operator other than "==" gives false, and so does an element of another class, even if it
// holds the same number.
bool UnsignedInt8NameValueElement::compare(NameValueElement& other, const std::string& op) {
    auto* typed = dynamic_cast<UnsignedInt8NameValueElement*>(&other);
    return op == "==" && typed != nullptr && typed->get() == value_;
}

// --- UnsignedInt16
UnsignedInt16NameValueElement::UnsignedInt16NameValueElement(const std::string& name) {
    setClassType("UnsignedInt16NameValueElement");
    setName(name);
}
void UnsignedInt16NameValueElement::set(uint16_t value) {
    value_ = value;
    // Unsigned elements use the unsigned formatter, so 65535 does not turn into a negative number
    // on the way to text.
    setValue(NumberText::formatUnsigned(value));
}
void UnsignedInt16NameValueElement::accept(NameValueElementVisitor& visitor) {
    visitor.visitUnsignedInt16NameValueElement(*this);
}

// --- UnsignedInt32
UnsignedInt32NameValueElement::UnsignedInt32NameValueElement() { setClassType("UnsignedInt32NameValueElement"); }
UnsignedInt32NameValueElement::UnsignedInt32NameValueElement(const std::string& name)
    : UnsignedInt32NameValueElement() {
    setName(name);
}
UnsignedInt32NameValueElement::UnsignedInt32NameValueElement(const std::string& name, uint32_t value)
    : UnsignedInt32NameValueElement(name) {
    set(value);
}
// The 24-bit element inherits this method, so it applies no 24-bit limit: 16777216, one more than
// 24 bits can hold, is stored unchanged.
void UnsignedInt32NameValueElement::set(uint32_t value) {
    value_ = value;
    setValue(NumberText::formatUnsigned(value));
}
void UnsignedInt32NameValueElement::accept(NameValueElementVisitor& visitor) {
    visitor.visitUnsignedInt32NameValueElement(*this);
}

// --- UnsignedInt24
UnsignedInt24NameValueElement::UnsignedInt24NameValueElement() { setClassType("UnsignedInt24NameValueElement"); }
UnsignedInt24NameValueElement::UnsignedInt24NameValueElement(const std::string& name)
    : UnsignedInt32NameValueElement(name) {
    // The base constructor has just recorded the 32-bit class type, so this must run after it to
    // replace that name.
    setClassType("UnsignedInt24NameValueElement");
}
// Without this override the inherited accept would present the element to visitors as a 32-bit
// one.
void UnsignedInt24NameValueElement::accept(NameValueElementVisitor& visitor) {
    visitor.visitUnsignedInt24NameValueElement(*this);
}
bool UnsignedInt24NameValueElement::compare(NameValueElement& other, const std::string& op) {
    // Casting to the 32-bit base is what lets both widths match, since the 24-bit class derives
    // from it. A 24-bit 5 equals a 32-bit 5, but not a 16-bit 5.
    auto* typed = dynamic_cast<UnsignedInt32NameValueElement*>(&other);
    return op == "==" && typed != nullptr && typed->get() == get();
}

// --- UnsignedInt64
UnsignedInt64NameValueElement::UnsignedInt64NameValueElement(const std::string& name) {
    setClassType("UnsignedInt64NameValueElement");
    setName(name);
}
void UnsignedInt64NameValueElement::set(uint64_t value) {
    value_ = value;
    // The full 64-bit range is passed on, so a value above 4294967295 is not cut before
    // formatting.
    setValue(NumberText::formatUnsigned(value));
}
void UnsignedInt64NameValueElement::accept(NameValueElementVisitor& visitor) {
    visitor.visitUnsignedInt64NameValueElement(*this);
}

// --- UnsignedCharArray
UnsignedCharArrayNameValueElement::UnsignedCharArrayNameValueElement(const std::string& name) {
    setClassType("UnsignedCharArrayNameValueElement");
    setName(name);
}
UnsignedCharArrayNameValueElement::UnsignedCharArrayNameValueElement(const std::string& name, unsigned char* data)
    : UnsignedCharArrayNameValueElement(name) {
    // Ownership passes to the element here, so the array must come from new[]. The size stays 0
    // until setSize is called, and until then the stream visitor writes none of the bytes.
    data_ = data;
}
UnsignedCharArrayNameValueElement::~UnsignedCharArrayNameValueElement() { delete[] data_; }
void UnsignedCharArrayNameValueElement::setData(unsigned char* data) {
    // Setting the same array again must not free it, while passing null releases the held one. The
    // size is separate and has to be set to match the new array.
    if (data != data_) delete[] data_;
    data_ = data;
}
void UnsignedCharArrayNameValueElement::accept(NameValueElementVisitor& visitor) {
    visitor.visitUnsignedCharArrayNameValueElement(*this);
}

// --- BitArray
BitArrayNameValueElement::BitArrayNameValueElement(const std::string& name) {
    setClassType("BitArrayNameValueElement");
    setName(name);
}
BitArrayNameValueElement::~BitArrayNameValueElement() { delete[] rawBytes_; }
// Stores the bits as one unsigned number and writes that number as the text; the bit count and the
// raw bytes are not touched and must be set separately.
void BitArrayNameValueElement::setBits(uint64_t bits) {
    bits_ = bits;
    setValue(NumberText::formatUnsigned(bits));
}
void BitArrayNameValueElement::setRawBytes(unsigned char* bytes) {
    // As with the byte array, the old bytes are freed unless the same pointer comes back, and null
    // simply drops them.
    if (bytes != rawBytes_) delete[] rawBytes_;
    rawBytes_ = bytes;
}
void BitArrayNameValueElement::accept(NameValueElementVisitor& visitor) {
    visitor.visitBitArrayNameValueElement(*this);
}
