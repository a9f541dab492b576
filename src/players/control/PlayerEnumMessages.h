#ifndef ZEMB_PLAYERS_CONTROL_PLAYERENUMMESSAGES_H
#define ZEMB_PLAYERS_CONTROL_PLAYERENUMMESSAGES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "framework/EnumMessages.h"

// The player's message table: every id of PlayerEventId with its name. Filled
// once by the constructor and read-only afterwards, so both lookups are safe
// from any thread without a lock. The player builder owns the one instance
// and points the process-wide `enumMessages` at it.
class PlayerEnumMessages : public EnumMessages {
public:
    PlayerEnumMessages();

    // The id whose name equals the text exactly; 0 for a name not in the table.
    int32_t getId(const std::string& name) override;
    // The id's name, or "Unknown event Id: " and the id in signed decimal.
    std::string getName(int32_t id) override;

    std::size_t getRowCount() const { return names_.size(); }

private:
    std::map<int32_t, std::string> names_;
};

#endif
