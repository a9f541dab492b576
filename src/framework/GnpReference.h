#ifndef ZEMB_FRAMEWORK_GNPREFERENCE_H
#define ZEMB_FRAMEWORK_GNPREFERENCE_H

#include "framework/GraphNode.h"

// A configuration reference: the object that a "#" attribute hands to its
// receiver. Each request builds a fresh object tree, which the caller owns.
// The base answers null.
class GnpReference : public GraphNode {
public:
    virtual GraphNodePattern* getGraphNodePattern() { return nullptr; }
    // The same request under the name the player's subsystems use.
    GraphNodePattern* newInstance() { return getGraphNodePattern(); }
};

#endif
