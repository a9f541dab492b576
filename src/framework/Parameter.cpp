/*
 * Builds name/value parameters as graph nodes and reads attributes from nodes of unknown class.
 * The base constructor sets the class type, namespace and prefix and registers the two text
 * elements, so the typed subclasses share the same XML form. Their setters store the typed value
 * and its text together.
 */
#include "framework/Parameter.h"

#include "framework/NumberText.h"

const std::string ParameterVocabulary::nameSpace = "com.zemb.util.parameterGenerator.";
const std::string ParameterVocabulary::prefix = "pg";

Parameter::Parameter() : Parameter(1001) {}

// The registered elements are members, so they live exactly as long as the parameter does.
Parameter::Parameter(int typeCode)
    : typeCode_(typeCode),
      paramName_("paramName", "PARAM NAME NOT SET"),
      value_("value", "VALUE NOT SET") {
    setClassType("Parameter");
    setNameSpace(ParameterVocabulary::nameSpace);
    setPrefix(ParameterVocabulary::prefix);
    addAttribute(&paramName_);
    addAttribute(&value_);
}

// Uses the same type code as a plain Parameter, so the code alone cannot tell them apart.
ParameterInt::ParameterInt() : Parameter(1001) {}

void ParameterInt::setInt(int32_t number) {
    number_ = number;
    setValue(NumberText::formatInt(number));
}

ParameterLong::ParameterLong() : Parameter(1004) {}

void ParameterLong::setLong(int32_t number) {
    number_ = number;
    setValue(NumberText::formatInt(number));
}

// Writes the text at once so that it agrees with the initial false flag.
ParameterBool::ParameterBool() : Parameter(1003) { setValue("false"); }

void ParameterBool::setBool(bool flag) {
    flag_ = flag;
    setValue(flag ? "true" : "false");
}

namespace {

// The name must match exactly, the first match wins, and null entries are skipped.
NameValueElement* findAttribute(GraphNodePattern* object, const std::string& name) {
    if (object == nullptr) return nullptr;
    for (NameValueElement* element : object->getAttributes()) {
        if (element != nullptr && element->getName() == name) return element;
    }
    return nullptr;
}

}  // namespace

std::string readAttributeValue(GraphNodePattern* object, const std::string& name) {
    NameValueElement* element = findAttribute(object, name);
    return element != nullptr ? element->getValue() : std::string();
}

// Tells a missing attribute from one with empty text, which readAttributeValue returns alike.
bool hasAttribute(GraphNodePattern* object, const std::string& name) { return findAttribute(object, name) != nullptr; }
