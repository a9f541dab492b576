#ifndef ZEMB_FRAMEWORK_CONTROLSTATE_H
#define ZEMB_FRAMEWORK_CONTROLSTATE_H

#include <string>

#include "framework/ZembState.h"

class Context;
class EventSupport;

// The base of the control states: linked to the state machine's context
// ("context"), through which it hands over to the next state, and to the
// event sources it sends on.
class ControlState : public ZembState {
public:
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void propertyChange(Event event) override { (void)event; }

protected:
    // Stores the object in the slot when the link name is the expected one;
    // false for another name. The object must be a state.
    bool linkState(const std::string& linkName, GraphNodePattern* object, const char* expected, ZembState*& slot);

    Context* context = nullptr;
    EventSupport* modelEventSupport = nullptr;
    EventSupport* viewEventSupport = nullptr;
    EventSupport* errorEventSupport = nullptr;
};

#endif
