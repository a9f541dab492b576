#ifndef ZEMB_FRAMEWORK_FIELDNODE_H
#define ZEMB_FRAMEWORK_FIELDNODE_H

#include <memory>
#include <string>

#include "framework/FieldCommandArguments.h"
#include "framework/GraphNode.h"
#include "framework/TypedNameValueElements.h"

// The nodes of a field description: a record of bytes described as an object
// graph whose fields decode themselves through a visitor. Every node has a
// "fieldType" attribute.
class FieldNode : public GraphNode, public CommandInterface {
public:
    FieldNode();
    void execute(FieldCommandArguments* arguments) override { (void)arguments; }

protected:
    StringNameValueElement fieldType_;
};

// A group of fields, run in child order. Links of any name are accepted and
// ignored; children that are not field nodes are passed over.
class FieldContainer : public FieldNode {
public:
    FieldContainer();
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void execute(FieldCommandArguments* arguments) override;
};

// One field: `init` makes the element named by "fieldType" (one of
// StringNameValueElement, BitArrayNameValueElement, UnsignedInt64-, 32-, 24-
// or 8NameValueElement), which then decodes the field. Attributes: name,
// fieldType, value, isConstant.
//
// A constant field ("isConstant" true) decodes nothing: `init` gives its
// element the "value" text instead (as a decimal number for the numeric
// types). For a bit array that is not constant, "value" is the field's width
// in bits (0 to 64).
class FieldWrapper : public FieldNode {
public:
    FieldWrapper();

    // Unknown fieldType: ConfigurationException "unhandledClassType" of type
    // "okException".
    void init() override;
    // Decodes the field with the arguments' visitor and appends its width in
    // bits to the sizes list (when there is one).
    void execute(FieldCommandArguments* arguments) override;

    NameValueElement* getFieldElement() const { return fieldElement_.get(); }
    // Takes ownership of the element and deletes the one it replaces.
    void setFieldElement(NameValueElement* element) { fieldElement_.reset(element); }

private:
    NameValueElement* makeElement(const std::string& type);
    void setConstantValue(NameValueElement* element, const std::string& text);

    std::unique_ptr<NameValueElement> fieldElement_;
    BoolNameValueElement isConstant_;
    StringNameValueElement value_;
};

// A branch: compares the element of "successTest" with the element of
// "failTest" using "compareOperator" and runs "successValue" when the
// comparison holds, else "failValue". A branch without its link runs nothing;
// missing operands are a FieldParseException. Links are not owned.
class CompareField : public FieldNode {
public:
    CompareField();
    // The four link names; any other raises ConfigurationException
    // "addObjectPointerError", a link of the wrong class FieldParseException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void execute(FieldCommandArguments* arguments) override;

private:
    FieldWrapper* operand(FieldWrapper* wrapper, const char* linkName);

    StringNameValueElement compareOperator_;
    FieldWrapper* successTest_ = nullptr;
    FieldWrapper* failTest_ = nullptr;
    FieldNode* failValue_ = nullptr;
    FieldNode* successValue_ = nullptr;
};

#endif
