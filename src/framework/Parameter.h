#ifndef ZEMB_FRAMEWORK_PARAMETER_H
#define ZEMB_FRAMEWORK_PARAMETER_H

#include <cstdint>
#include <string>

#include "framework/GraphNode.h"
#include "framework/NameValueElement.h"

// The parameter vocabulary: graph objects in the namespace
// "com.zemb.util.parameterGenerator." with the XML prefix "pg", in which sets
// of name/value texts travel as XML ("pg:Parameter", "pg:CallResults", ...).
struct ParameterVocabulary {
    static const std::string nameSpace;
    static const std::string prefix;
};

// One name/value pair: attributes "paramName" and "value".
class Parameter : public GraphNode {
public:
    Parameter();

    virtual std::string getValue() { return value_.getValue(); }
    virtual void setValue(const std::string& value) { value_.setValue(value); }
    std::string getParamName() { return paramName_.getValue(); }
    void setParamName(const std::string& paramName) { paramName_.setValue(paramName); }
    int getTypeCode() const { return typeCode_; }

protected:
    explicit Parameter(int typeCode);

private:
    int typeCode_;
    StringNameValueElement paramName_;
    StringNameValueElement value_;
};

// The typed parameters keep the class type "Parameter", so they are written
// as plain parameters and read back as such; the setter also writes the
// value text. A later setValue leaves the typed value alone.
class ParameterInt : public Parameter {
public:
    ParameterInt();
    void setInt(int32_t number);
    int32_t getInt() const { return number_; }

private:
    int32_t number_ = 0;
};

// A "long" is 32 bits wide, as in the texts exchanged.
class ParameterLong : public Parameter {
public:
    ParameterLong();
    void setLong(int32_t number);
    int32_t getLong() const { return number_; }

private:
    int32_t number_ = 0;
};

class ParameterBool : public Parameter {
public:
    ParameterBool();
    void setBool(bool flag);
    bool getBool() const { return flag_; }

private:
    bool flag_ = false;
};

// The text of a GraphNodePattern's attribute element of that name, or the
// empty text when it has none. Readers of parameter documents use it on
// objects whose class they do not know.
std::string readAttributeValue(GraphNodePattern* object, const std::string& name);
// True when the object has an attribute element of that name.
bool hasAttribute(GraphNodePattern* object, const std::string& name);

#endif
