#ifndef ZEMB_FRAMEWORK_LISTENER_H
#define ZEMB_FRAMEWORK_LISTENER_H

#include "framework/Event.h"
#include "framework/GraphNode.h"

// The base of every object that receives events from an EventSupport.
class Listener : public GraphNode {
public:
    // Receives its own copy of the event; the base ignores it.
    virtual void propertyChange(Event event) { (void)event; }
};

#endif
