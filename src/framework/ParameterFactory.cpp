/*
 * Maps the parameter class names to new objects. ParameterInt, ParameterLong and ParameterBool can
 * be requested here by name, although their objects carry the class type "Parameter" and so are
 * written under that name.
 */
#include "framework/ParameterFactory.h"

#include "framework/CallParameters.h"
#include "framework/CallResults.h"
#include "framework/Parameter.h"
#include "framework/RunList.h"

GraphNodePattern* ParameterFactory::create(const std::string& className) {
    if (className == "CallResults") return new CallResults();
    if (className == "Parameter") return new Parameter();
    if (className == "ParameterInt") return new ParameterInt();
    if (className == "ParameterLong") return new ParameterLong();
    if (className == "ParameterBool") return new ParameterBool();
    if (className == "RunList") return new RunList();
    if (className == "CallParameters") return new CallParameters();
    return nullptr;
}
