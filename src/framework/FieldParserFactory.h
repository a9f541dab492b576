#ifndef ZEMB_FRAMEWORK_FIELDPARSERFACTORY_H
#define ZEMB_FRAMEWORK_FIELDPARSERFACTORY_H

#include "framework/GraphNodeFactory.h"

// Makes the nodes of a field description: "CompareField", "FieldWrapper" and
// "FieldContainer"; null for any other name.
class FieldParserFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override;
};

#endif
