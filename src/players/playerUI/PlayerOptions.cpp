/*
 * Defines the defaulted constructor and destructor of the options node.
 */
#include "players/playerUI/PlayerOptions.h"

PlayerOptions::PlayerOptions() = default;

PlayerOptions::~PlayerOptions() = default;
