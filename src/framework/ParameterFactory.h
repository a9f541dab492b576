#ifndef ZEMB_FRAMEWORK_PARAMETERFACTORY_H
#define ZEMB_FRAMEWORK_PARAMETERFACTORY_H

#include "framework/GraphNodeFactory.h"

// Makes the parameter classes: "CallResults", "Parameter", "ParameterInt",
// "ParameterLong", "ParameterBool", "RunList", "CallParameters". Names compare
// exactly; any other name gives null. These are the only classes a reply or
// form text from outside the program may hold.
class ParameterFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override;
};

#endif
