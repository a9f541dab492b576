/*
 * Maps an exact class name to a new node; null lets a GraphFactory go on to its next factory.
 */
#include "framework/FieldParserFactory.h"

#include "framework/FieldNode.h"

GraphNodePattern* FieldParserFactory::create(const std::string& className) {
    if (className == "CompareField") return new CompareField();
    if (className == "FieldWrapper") return new FieldWrapper();
    if (className == "FieldContainer") return new FieldContainer();
    return nullptr;
}
