#ifndef ZEMB_FRAMEWORK_MODEL_H
#define ZEMB_FRAMEWORK_MODEL_H

#include <string>

#include "framework/Listener.h"

class EventSupport;

// The base of the models: a listener that answers on the event source given
// by the link "eventSupport". The base ignores every event.
class Model : public Listener {
public:
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void propertyChange(Event event) override { (void)event; }
    virtual void execute() {}
    virtual void setParameter(const std::string& name, const std::string& value) {
        (void)name;
        (void)value;
    }

    EventSupport* getEventSupport() const { return eventSupport; }

protected:
    EventSupport* eventSupport = nullptr;
};

#endif
