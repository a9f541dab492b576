#ifndef ZEMB_PLAYERS_CONTROL_EVENTFACTORY_H
#define ZEMB_PLAYERS_CONTROL_EVENTFACTORY_H

#include "framework/GraphNodeFactory.h"

// Makes the batch commands by exact class name: "EventWrapper",
// "BatchOpenFileList", "BatchEventList", "BatchSleep" and "BatchPlayToEnd";
// any other name gives null.
class EventFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override;
};

#endif
