#ifndef ZEMB_FRAMEWORK_NAMEVALUEELEMENT_H
#define ZEMB_FRAMEWORK_NAMEVALUEELEMENT_H

#include <string>

#include "framework/Element.h"

// The plain attribute element: a name text and a value text.
class NameValueElement : public Element {
public:
    NameValueElement();
    NameValueElement(const std::string& name, const std::string& value);

    std::string getName() override { return name_; }
    void setName(const std::string& name) override { name_ = name; }

    // Discards the property visitor's success signal; other family members
    // pass through, anything else becomes a ZembException.
    void accept(NameValueElementVisitor& visitor) override;
    // Only "==" is known: the value texts compared byte for byte.
    bool compare(NameValueElement& other, const std::string& op) override;

    virtual std::string getValue() { return value_; }
    virtual void setValue(const std::string& value) { value_ = value; }

protected:
    // Runs one visit with the catch rules of the text elements.
    void acceptGuarded(NameValueElementVisitor& visitor, const char* unknownMessage);

    NameValueElement* valueNvp = nullptr;
    NameValueElement* nameSpaceNvp = nullptr;
    NameValueElement* nameNvp = nullptr;

private:
    std::string name_;
    std::string value_;
};

// The text element of configurable objects and the base of every typed
// element. Its name, namespace and value live in three owned sub-elements,
// which are also its attribute list.
class StringNameValueElement : public NameValueElement {
public:
    StringNameValueElement();
    StringNameValueElement(const std::string& name, const std::string& value);

    std::string getName() override { return nameNvp->getValue(); }
    void setName(const std::string& name) override { nameNvp->setValue(name); }
    std::string getValue() override { return valueNvp->getValue(); }
    void setValue(const std::string& value) override { valueNvp->setValue(value); }
    void accept(NameValueElementVisitor& visitor) override;
};

#endif
