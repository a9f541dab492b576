/*
 * Fills a parameter set with numbered Parameter children and looks their values up again by
 * paramName.
 */
#include "framework/CallParameters.h"

#include "framework/Parameter.h"

CallParameters::CallParameters()
    : skip_("skip", "SKIP NOT SET"), targetName_("targetName", "TARGET NAME NOT SET") {
    setClassType("CallParameters");
    setNameSpace(ParameterVocabulary::nameSpace);
    setPrefix(ParameterVocabulary::prefix);
    addAttribute(&skip_);
    addAttribute(&targetName_);
}

void CallParameters::addParameter(const std::string& paramName, const std::string& value) {
    // Taken before the child is added, so numbering starts at 0. The "00" is a fixed text, not
    // padding: the eleventh child ends in "Param0010".
    const std::size_t index = getGraphNodes().size();
    auto* parameter = new Parameter();
    parameter->setName(getName() + "Param00" + std::to_string(index));
    parameter->setParamName(paramName);
    parameter->setValue(value);
    addGraphNode(parameter);
}

std::string CallParameters::findParameterValue(const std::string& paramName) {
    for (GraphNodePattern* child : getGraphNodes()) {
        auto* parameter = dynamic_cast<Parameter*>(child);
        // Children of other types are passed over here, though they count in the numbering.
        if (parameter != nullptr && parameter->getParamName() == paramName) return parameter->getValue();
    }
    return std::string();
}
