#ifndef ZEMB_FRAMEWORK_STATECONTEXT_H
#define ZEMB_FRAMEWORK_STATECONTEXT_H

#include <atomic>
#include <string>

#include "framework/Context.h"

// The context of a control-state machine ("StateContext"): the listener of
// the event sources that feed the machine. It hands each event to the
// current state, and a state hands over by calling `setState` with the next.
class StateContext : public Context {
public:
    // Link "state": the first state (the state name is left as it is).
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // Passes a copy to the current state; without one the event is logged
    // and dropped.
    void propertyChange(Event event) override;
    // Makes the state current and its class type the state name.
    void setState(ZembState* state) override;

    ZembState* getState() const { return state_.load(); }

private:
    std::atomic<ZembState*> state_{nullptr};
};

#endif
