#ifndef ZEMB_FRAMEWORK_POOLIMPLEMENTATION_H
#define ZEMB_FRAMEWORK_POOLIMPLEMENTATION_H

#include "framework/GraphNode.h"

// Makes and destroys the objects of an ObjectPool.
class PoolImplementation : public GraphNode {
public:
    virtual void* create() = 0;
    // Destroys an object that `create` made.
    virtual void destroy(void* object) = 0;
};

#endif
