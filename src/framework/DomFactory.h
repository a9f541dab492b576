#ifndef ZEMB_FRAMEWORK_DOMFACTORY_H
#define ZEMB_FRAMEWORK_DOMFACTORY_H

#include "framework/DomNodeHandle.h"

class GraphNodePattern;

// The side of the graph factory that on-demand references call back into:
// build the subtree of a DOM node into a new object tree.
class DomFactory {
public:
    // The top object built from the node (owned by the caller) or null. With
    // `onDemand` set, "instantiate" is not looked at.
    virtual GraphNodePattern* parseAndResolve(const DomNodeHandle& node, GraphNodePattern* parent, bool onDemand) = 0;
    // Drops the pending references and the named elements of the last build.
    virtual void clear() = 0;
    virtual ~DomFactory() = default;
};

#endif
