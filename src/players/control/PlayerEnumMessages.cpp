#include "players/control/PlayerEnumMessages.h"

#include "players/control/PlayerEventId.h"

PlayerEnumMessages::PlayerEnumMessages() {
#define ZEMB_PLAYER_EVENT_ID_ROW(name, value) names_.emplace(value, #name);
    ZEMB_PLAYER_EVENT_IDS(ZEMB_PLAYER_EVENT_ID_ROW)
#undef ZEMB_PLAYER_EVENT_ID_ROW
}

int32_t PlayerEnumMessages::getId(const std::string& name) {
    // Only batch files ask by name, so a walk over the rows is enough.
    for (const auto& row : names_) {
        if (row.second == name) return row.first;
    }
    return 0;
}

std::string PlayerEnumMessages::getName(int32_t id) {
    const auto row = names_.find(id);
    if (row == names_.end()) return "Unknown event Id: " + std::to_string(id);
    return row->second;
}
