/*
 * Fills a result set with Parameter children numbered in the order they are added.
 */
#include "framework/CallResults.h"

#include "framework/Parameter.h"

CallResults::CallResults() : success_("success", "SUCCESS NOT SET") {
    setClassType("CallResults");
    setNameSpace(ParameterVocabulary::nameSpace);
    setPrefix(ParameterVocabulary::prefix);
    addAttribute(&success_);
}

void CallResults::addResult(const std::string& paramName, const std::string& value) {
    // Counted before the new child joins, so the first result ends in "CParam000" and the eleventh
    // in "CParam0010".
    const std::size_t index = getGraphNodes().size();
    auto* parameter = new Parameter();
    parameter->setName(getName() + "CParam00" + std::to_string(index));
    parameter->setParamName(paramName);
    parameter->setValue(value);
    addGraphNode(parameter);
}
