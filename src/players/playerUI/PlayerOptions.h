#ifndef ZEMB_PLAYERS_PLAYERUI_PLAYEROPTIONS_H
#define ZEMB_PLAYERS_PLAYERUI_PLAYEROPTIONS_H

#include <cstdint>
#include <string>

#include "framework/GraphNode.h"
#include "players/skin/PlayerOptionsInterface.h"

// The view's options ("PlayerOptions" in a configuration): the skin to load.
// The builder names "Default.vsk"; a stored preference may name another
// skin; while a skin loads, the view puts the folder it loads from here, which
// the skin readers take as the base of the description's file names. It has
// no attribute elements and takes no links.
class PlayerOptions : public GraphNode, public PlayerOptionsInterface {
public:
    PlayerOptions();
    ~PlayerOptions() override;

    std::string getSkinFileName() const override { return skinFileName_; }
    void setSkinFileName(const std::string& name) { skinFileName_ = name; }
    // An integer kept for configurations; nothing reads it.
    void setIntegerOption(int32_t value) { integerOption_ = value; }
    int32_t getIntegerOption() const { return integerOption_; }

private:
    std::string skinFileName_;
    int32_t integerOption_ = 10;
};

#endif
