#ifndef ZEMB_PLAYERS_PLAYERUI_PLAYERVIEWFACTORY_H
#define ZEMB_PLAYERS_PLAYERUI_PLAYERVIEWFACTORY_H

#include <string>

#include "framework/GraphNodeFactory.h"

// The class factory of the player view: "UIHandler", "PlayerOptions" and
// "BatchRunner", matched exactly; any other name answers null. The builder
// registers it with the graph factory before the configuration is built.
class PlayerViewFactory : public GraphNodeFactory {
public:
    PlayerViewFactory();
    ~PlayerViewFactory() override;

    GraphNodePattern* create(const std::string& className) override;
};

#endif
