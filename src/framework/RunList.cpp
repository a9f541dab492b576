/*
 * Builds a graph node whose children are parameter sets, handing out each new set so that the
 * caller can go on filling it.
 */
#include "framework/RunList.h"

#include "framework/CallParameters.h"
#include "framework/Parameter.h"

RunList::RunList() {
    setClassType("RunList");
    setNameSpace(ParameterVocabulary::nameSpace);
    setPrefix(ParameterVocabulary::prefix);
}

CallParameters* RunList::addCallParameters(const std::string& name, const std::string& targetName,
                                           const std::string& skip) {
    auto* parameters = new CallParameters();
    parameters->setName(name);
    parameters->setTargetName(targetName);
    parameters->setSkip(skip);
    // From here the list owns the set, so the returned pointer must not be deleted by the caller.
    addGraphNode(parameters);
    return parameters;
}
