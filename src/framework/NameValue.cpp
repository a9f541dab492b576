/*
 * Implements the typed settings values, each of which converts between its own type and text. The
 * value element is reached by two pointers: the base class owns it, and the typed class keeps a
 * raw pointer of the exact type for get and set. Each constructor creates the element, hands it to
 * the base and then sets its name and starting value; clone builds a fresh object the same way and
 * copies the contents over.
 */
#include "framework/NameValue.h"

#include <sstream>

namespace {

// Stream extraction that stores nothing when the text does not begin with a
// number. An out-of-range number fails too, but leaves the nearest limit,
// which is not zero and is kept.
template <typename T>
bool extract(const std::string& text, T& value) {
    std::istringstream in(text);
    T read{};
    in >> read;
    // For an int32_t, "42abc" gives 42 and "0" passes because the stream has not failed. "abc" and
    // an empty text fail with 0 and are refused, while "99999999999" fails with 2147483647 and is
    // kept.
    if (in.fail() && read == T{}) return false;
    value = read;
    return true;
}

}  // namespace

NameValue::~NameValue() = default;

// Meant for one call per object: a second would delete the earlier element, to which the typed
// class still holds its raw pointer.
void NameValue::adoptValueElement(StringNameValueElement* element) {
    valueElement_.reset(element);
    addAttribute(element);
}

// The value is left out because this class has no typed access to it; each clone sets it
// afterwards.
NameValue* NameValue::finishClone(NameValue* copy) {
    copy->setName(getName());
    copy->setTag(getTag());
    return copy;
}

// Only the element's text is taken, so later changes to that element do not reach this name.
// "name" with a null or another kind of object goes on to GraphNode like any other link.
void NameValue::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    auto* element = dynamic_cast<NameValueElement*>(object);
    if (linkName == "name" && element != nullptr) {
        setName(element->getValue());
        return;
    }
    GraphNode::addObjectPointer(linkName, object);
}

// --- String
StringNameValue::StringNameValue() : element_(new StringNameValueElement()) {
    adoptValueElement(element_);
    setClassType("StringNameValue");
    // A new text element starts with placeholder texts; this name and the empty value replace
    // them, so the attribute is written as value="".
    element_->setName("value");
    element_->setValue("");
}

NameValue* StringNameValue::clone() {
    auto* copy = new StringNameValue();
    finishClone(copy);
    copy->set(get());
    return copy;
}

// --- Int
IntNameValue::IntNameValue() : element_(new IntNameValueElement()) {
    adoptValueElement(element_);
    setClassType("IntNameValue");
    element_->setName("value");
    element_->set(0);
}

NameValue* IntNameValue::clone() {
    auto* copy = new IntNameValue();
    finishClone(copy);
    copy->set(get());
    return copy;
}

void IntNameValue::setValueText(const std::string& text) {
    int32_t value = 0;
    if (extract(text, value)) set(value);
}

// --- Long
LongNameValue::LongNameValue() : element_(new LongNameValueElement()) {
    adoptValueElement(element_);
    setClassType("LongNameValue");
    element_->setName("value");
    element_->set(0);
}

NameValue* LongNameValue::clone() {
    auto* copy = new LongNameValue();
    finishClone(copy);
    copy->set(get());
    return copy;
}

void LongNameValue::setValueText(const std::string& text) {
    int32_t value = 0;
    if (extract(text, value)) set(value);
}

// --- Bool
BoolNameValue::BoolNameValue() : element_(new BoolNameValueElement()) {
    adoptValueElement(element_);
    setClassType("BoolNameValue");
    element_->setName("value");
    element_->set(false);
}

NameValue* BoolNameValue::clone() {
    auto* copy = new BoolNameValue();
    finishClone(copy);
    copy->set(get());
    return copy;
}

// Unlike the numeric values, this one stores something for every text: "True", "1" or an empty
// text turns a stored true into false.
void BoolNameValue::setValueText(const std::string& text) { set(text == "true" || text == "TRUE"); }

// --- Float
FloatNameValue::FloatNameValue() : element_(new FloatNameValueElement()) {
    adoptValueElement(element_);
    setClassType("FloatNameValue");
    element_->setName("value");
    element_->set(0.0f);
}

NameValue* FloatNameValue::clone() {
    auto* copy = new FloatNameValue();
    finishClone(copy);
    copy->set(get());
    return copy;
}

void FloatNameValue::setValueText(const std::string& text) {
    float value = 0.0f;
    if (extract(text, value)) set(value);
}
