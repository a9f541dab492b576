#ifndef ZEMB_FRAMEWORK_ZEMBSTATE_H
#define ZEMB_FRAMEWORK_ZEMBSTATE_H

#include "framework/Event.h"
#include "framework/GraphNode.h"

// A state of a control-state machine. It is not a listener: events reach it
// only through its context. The base ignores every event.
class ZembState : public GraphNode {
public:
    virtual void propertyChange(Event event) { (void)event; }
};

#endif
