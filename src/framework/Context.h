#ifndef ZEMB_FRAMEWORK_CONTEXT_H
#define ZEMB_FRAMEWORK_CONTEXT_H

#include <mutex>
#include <string>

#include "framework/Listener.h"
#include "framework/StateName.h"

class ZembState;

// The base of a state machine's context: it knows the current state's name.
// The base ignores events and state changes. The name may be read on any
// thread (the batch runner polls it).
class Context : public Listener, public StateName {
public:
    void propertyChange(Event event) override { (void)event; }
    virtual void setState(ZembState* state) { (void)state; }
    std::string getStateName() override;

protected:
    void setStateName(const std::string& name);

private:
    std::mutex nameLock_;
    std::string stateName_;
};

#endif
