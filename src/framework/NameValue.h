#ifndef ZEMB_FRAMEWORK_NAMEVALUE_H
#define ZEMB_FRAMEWORK_NAMEVALUE_H

#include <cstdint>
#include <memory>
#include <string>

#include "framework/GraphNode.h"
#include "framework/TypedNameValueElements.h"

// The type codes of the named values, as the settings database stores them.
struct NameValueTypeCode {
    static constexpr int String = 0;
    static constexpr int Int = 1;
    static constexpr int Long = 2;
    static constexpr int Bool = 3;
    static constexpr int Float = 4;
};

// A graph object carrying one typed value under its name: the stored
// settings of the player. The value lives in an attribute element named
// "value", so the object is written and read as name="..." value="...".
class NameValue : public GraphNode {
public:
    ~NameValue() override;

    // A tag travels with clones; nothing else reads it.
    virtual int getTag() { return tag_; }
    virtual void setTag(int tag) { tag_ = tag; }
    virtual int getTypeCode() = 0;
    // A new value of the same class, owned by the caller, with the same name,
    // tag and value; its nameSpace is the default.
    virtual NameValue* clone() = 0;
    virtual std::string getValueText() = 0;
    virtual void setValueText(const std::string& text) = 0;

    // "name" with an attribute element renames the value to the element's
    // text; any other link is refused as by GraphNode.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

protected:
    NameValue() = default;
    // Takes ownership of the value element and lists it after "name".
    void adoptValueElement(StringNameValueElement* element);
    // Copies name and tag into a fresh clone.
    NameValue* finishClone(NameValue* copy);

private:
    std::unique_ptr<StringNameValueElement> valueElement_;
    int tag_ = 0;
};

class StringNameValue : public NameValue {
public:
    StringNameValue();
    int getTypeCode() override { return NameValueTypeCode::String; }
    NameValue* clone() override;
    std::string getValueText() override { return element_->getValue(); }
    void setValueText(const std::string& text) override { element_->setValue(text); }
    std::string get() { return element_->getValue(); }
    void set(const std::string& value) { element_->setValue(value); }

private:
    StringNameValueElement* element_;
};

// The numeric values read their text as stream extraction does: leading
// white space skipped, the number at the start taken, the rest ignored. A
// text that does not begin with a number leaves the value as it was; one out
// of range stores the nearest limit.
class IntNameValue : public NameValue {
public:
    IntNameValue();
    int getTypeCode() override { return NameValueTypeCode::Int; }
    NameValue* clone() override;
    std::string getValueText() override { return element_->getValue(); }
    void setValueText(const std::string& text) override;
    int32_t get() { return element_->get(); }
    void set(int32_t value) { element_->set(value); }

private:
    IntNameValueElement* element_;
};

// A "long" is 32 bits wide, as in the stored texts.
class LongNameValue : public NameValue {
public:
    LongNameValue();
    int getTypeCode() override { return NameValueTypeCode::Long; }
    NameValue* clone() override;
    std::string getValueText() override { return element_->getValue(); }
    void setValueText(const std::string& text) override;
    int32_t get() { return element_->get(); }
    void set(int32_t value) { element_->set(value); }

private:
    LongNameValueElement* element_;
};

class BoolNameValue : public NameValue {
public:
    BoolNameValue();
    int getTypeCode() override { return NameValueTypeCode::Bool; }
    NameValue* clone() override;
    std::string getValueText() override { return element_->get() ? "true" : "false"; }
    // True exactly for "true" and "TRUE".
    void setValueText(const std::string& text) override;
    bool get() { return element_->get(); }
    void set(bool value) { element_->set(value); }

private:
    BoolNameValueElement* element_;
};

class FloatNameValue : public NameValue {
public:
    FloatNameValue();
    int getTypeCode() override { return NameValueTypeCode::Float; }
    NameValue* clone() override;
    std::string getValueText() override { return element_->getValue(); }
    void setValueText(const std::string& text) override;
    float get() { return element_->get(); }
    void set(float value) { element_->set(value); }

private:
    FloatNameValueElement* element_;
};

#endif
