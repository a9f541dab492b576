#ifndef ZEMB_PLAYERS_CONTROL_LINUXPLAYERFACTORY_H
#define ZEMB_PLAYERS_CONTROL_LINUXPLAYERFACTORY_H

#include "framework/GraphNodeFactory.h"

// Makes the platform renderers (X11 video, OSS sound) by exact class name,
// with each class's default constructor; any other name yields null.
class LinuxPlayerFactory : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override;
};

#endif
