#ifndef ZEMB_FRAMEWORK_ELEMENTPARSER_H
#define ZEMB_FRAMEWORK_ELEMENTPARSER_H

#include <string>

#include "framework/GraphNode.h"

class FieldCommandArguments;

// The base of parsers that run a named part of a description.
class ElementParser : public GraphNode {
public:
    virtual void read(const std::string& nodeName, FieldCommandArguments* arguments) {
        (void)nodeName;
        (void)arguments;
    }
};

#endif
