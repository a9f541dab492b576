#ifndef ZEMB_FRAMEWORK_GRAPHNODEFACTORY_H
#define ZEMB_FRAMEWORK_GRAPHNODEFACTORY_H

#include "framework/GraphNode.h"

// The base of every class factory: makes an object from a class-name text,
// or answers null for a name it does not know. The caller owns the result.
class GraphNodeFactory : public GraphNode {
public:
    virtual GraphNodePattern* create(const std::string& className) = 0;
};

#endif
