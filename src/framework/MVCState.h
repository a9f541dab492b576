#ifndef ZEMB_FRAMEWORK_MVCSTATE_H
#define ZEMB_FRAMEWORK_MVCSTATE_H

#include <cstdint>

#include "framework/GraphNode.h"

// A graph object that carries a numeric state id.
class MVCState : public GraphNode {
public:
    virtual int32_t getStateId() { return stateId_; }
    virtual void setStateId(int32_t stateId) { stateId_ = stateId; }

private:
    int32_t stateId_ = 0;
};

#endif
