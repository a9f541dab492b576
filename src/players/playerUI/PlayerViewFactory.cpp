/*
 * Maps three class names to new objects, made afresh on each matching call.
 */
#include "players/playerUI/PlayerViewFactory.h"

#include "players/control/BatchRunner.h"
#include "players/playerUI/PlayerOptions.h"
#include "players/playerUI/UIHandler.h"

PlayerViewFactory::PlayerViewFactory() = default;

PlayerViewFactory::~PlayerViewFactory() = default;

GraphNodePattern* PlayerViewFactory::create(const std::string& className) {
    if (className == "UIHandler") return new UIHandler();
    if (className == "PlayerOptions") return new PlayerOptions();
    // The cast names GraphNode as the base through which the object is returned.
    if (className == "BatchRunner") return static_cast<GraphNode*>(new BatchRunner());
    return nullptr;
}
