#ifndef ZEMB_FRAMEWORK_EVENTCONTROL_H
#define ZEMB_FRAMEWORK_EVENTCONTROL_H

#include <string>

#include "framework/Listener.h"

class EventSupport;

// The base of controls that are listeners themselves: linked to the event
// sources toward the view, the models and for error reports.
class EventControl : public Listener {
public:
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void propertyChange(Event event) override { (void)event; }
    virtual void execute() {}

protected:
    EventSupport* viewEventSupport = nullptr;
    EventSupport* modelEventSupport = nullptr;
    EventSupport* errorEventSupport = nullptr;
};

// Stores an EventSupport link by the three names shared by controls and
// control states; false when the name is none of them.
bool setEventSupportLink(const std::string& linkName, GraphNodePattern* object, const std::string& unhandled,
                         EventSupport*& view, EventSupport*& model, EventSupport*& error);

#endif
