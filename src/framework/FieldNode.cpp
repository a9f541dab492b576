/*
 * Turns a field description into decoding steps that run over one visitor. Init on a FieldWrapper
 * builds its typed element, and execute then lets that element read from the visitor and records
 * how many bits it took. FieldContainer passes the same arguments to its children in order, while
 * CompareField looks at elements filled earlier and runs one of two branches. So init has to come
 * before execute, and a field used in a comparison has to be decoded before the CompareField runs.
 */
#include "framework/FieldNode.h"

#include "framework/NameValueElementVisitor.h"
#include "framework/NumberText.h"
#include "framework/ZembException.h"

namespace {

[[noreturn]] void failField(const std::string& message) {
    throw FieldParseException(ExceptionType::errorStop, FieldParseException::unhandledFieldParameter, message);
}

}  // namespace

// --- FieldNode
FieldNode::FieldNode() : fieldType_("fieldType", "") { addAttribute(&fieldType_); }

// --- FieldContainer
FieldContainer::FieldContainer() { setClassType("FieldContainer"); }

// The fields to run come from getGraphNodes, so a link has nothing to add here.
void FieldContainer::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    (void)linkName;
    (void)object;
}

void FieldContainer::execute(FieldCommandArguments* arguments) {
    for (GraphNodePattern* child : getGraphNodes()) {
        // The cast is to CommandInterface, so nested containers and CompareField children run at
        // their place in the order too. A node that is both a child here and a branch of a
        // CompareField runs for each role.
        if (auto* command = dynamic_cast<CommandInterface*>(child)) command->execute(arguments);
    }
}

// --- FieldWrapper
FieldWrapper::FieldWrapper() : isConstant_("isConstant", false), value_("value", "") {
    setClassType("FieldWrapper");
    addAttribute(&value_);
    addAttribute(&isConstant_);
}

// The caller owns the new element; null means the type name matched none of these.
NameValueElement* FieldWrapper::makeElement(const std::string& type) {
    if (type == "StringNameValueElement") return new StringNameValueElement("fieldElement", "");
    if (type == "BitArrayNameValueElement") return new BitArrayNameValueElement("fieldElement");
    if (type == "UnsignedInt64NameValueElement") return new UnsignedInt64NameValueElement("fieldElement");
    if (type == "UnsignedInt32NameValueElement") return new UnsignedInt32NameValueElement("fieldElement");
    if (type == "UnsignedInt24NameValueElement") return new UnsignedInt24NameValueElement("fieldElement");
    if (type == "UnsignedInt8NameValueElement") return new UnsignedInt8NameValueElement("fieldElement");
    return nullptr;
}

void FieldWrapper::setConstantValue(NameValueElement* element, const std::string& text) {
    if (auto* bits = dynamic_cast<BitArrayNameValueElement*>(element)) {
        bits->setBits(NumberText::readUnsigned64(text));
    } else if (auto* wide = dynamic_cast<UnsignedInt64NameValueElement*>(element)) {
        wide->set(NumberText::readUnsigned64(text));
    } else if (auto* number = dynamic_cast<UnsignedInt32NameValueElement*>(element)) {
        number->set(NumberText::readUnsigned(text));
    } else if (auto* byte = dynamic_cast<UnsignedInt8NameValueElement*>(element)) {
        byte->set(static_cast<uint8_t>(NumberText::readUnsigned(text)));
    } else {
        // Element types that match none of the casts above, such as text, take the string through
        // their own setValue.
        element->setValue(text);
    }
}

void FieldWrapper::init() {
    const std::string type = fieldType_.getValue();
    // Held locally until the last line of init, so a failure on the way frees the new element and
    // leaves the previous fieldElement_ in place.
    std::unique_ptr<NameValueElement> element(makeElement(type));
    if (!element) {
        throw ConfigurationException(ExceptionType::okException, ConfigurationException::unhandledClassType,
                                     "FieldWrapper::init() nodeName: " + getName() + " unhandled class type: " + type);
    }
    if (isConstant_.get()) {
        setConstantValue(element.get(), value_.getValue());
    } else if (auto* bits = dynamic_cast<BitArrayNameValueElement*>(element.get())) {
        const std::string width = value_.getValue();
        const uint32_t count = NumberText::readUnsigned(width);
        // An empty width skips this check. Otherwise "64" is accepted, while "65" or text that is
        // not an integer fails before any bit count is set.
        if (!width.empty() && (!NumberText::isInteger(width) || count > 64)) {
            failField("FieldWrapper::init() nodeName: " + getName() + " bit count out of range: " + width);
        }
        bits->setBitCount(static_cast<int32_t>(count));
    }
    fieldElement_ = std::move(element);
}

void FieldWrapper::execute(FieldCommandArguments* arguments) {
    // Nothing is appended to the sizes list in this case, so its entries do not line up with the
    // container's children when some fields are constant.
    if (isConstant_.get() || !fieldElement_) return;
    NameValueElementVisitor* visitor = arguments != nullptr ? arguments->getVisitor() : nullptr;
    if (visitor == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 "FieldWrapper::execute() nodeName: " + getName() + " has no decoding visitor");
    }
    // The visitor keeps a running total, so the field's width is the difference around accept: 24
    // before and 32 after records 8. If accept throws, no width is recorded.
    const int32_t before = visitor->getConsumedBits();
    fieldElement_->accept(*visitor);
    const int32_t after = visitor->getConsumedBits();
    if (arguments->getSizes() != nullptr) arguments->getSizes()->push_back(after - before);
}

// --- CompareField
CompareField::CompareField() : compareOperator_("compareOperator", "") {
    setClassType("CompareField");
    addAttribute(&compareOperator_);
}

void CompareField::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const bool operandLink = linkName == "successTest" || linkName == "failTest";
    const bool branchLink = linkName == "successValue" || linkName == "failValue";
    if (!operandLink && !branchLink) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "Node : " + getClassType() + ".addObjectPointer() Unhandled object : " +
                                         linkName);
    }
    if (operandLink) {
        auto* wrapper = dynamic_cast<FieldWrapper*>(object);
        // A null object fails the cast as well, so an operand or branch link cannot be cleared
        // this way; the earlier pointer stays.
        if (wrapper == nullptr) failField("CompareField::addObjectPointer() " + linkName + " is not a FieldWrapper");
        (linkName == "successTest" ? successTest_ : failTest_) = wrapper;
        return;
    }
    auto* node = dynamic_cast<FieldNode*>(object);
    if (node == nullptr) failField("CompareField::addObjectPointer() " + linkName + " is not a field node");
    (linkName == "successValue" ? successValue_ : failValue_) = node;
}

FieldWrapper* CompareField::operand(FieldWrapper* wrapper, const char* linkName) {
    // The element is tested too, because a wrapper has none until its init has run or
    // setFieldElement has supplied one.
    if (wrapper == nullptr || wrapper->getFieldElement() == nullptr) {
        failField("CompareField::execute() nodeName: " + getName() + " has no " + linkName + " field");
    }
    return wrapper;
}

void CompareField::execute(FieldCommandArguments* arguments) {
    // Operands are read as they stand, not decoded here. The successTest element is the left side
    // of the comparison, which matters for operators that depend on order.
    NameValueElement* left = operand(successTest_, "successTest")->getFieldElement();
    NameValueElement* right = operand(failTest_, "failTest")->getFieldElement();
    FieldNode* branch = left->compare(*right, compareOperator_.getValue()) ? successValue_ : failValue_;
    // The branch shares the caller's arguments, so it goes on reading from the same visitor and
    // its widths join the same list.
    if (branch != nullptr) branch->execute(arguments);
}
