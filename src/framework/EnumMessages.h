#ifndef ZEMB_FRAMEWORK_ENUMMESSAGES_H
#define ZEMB_FRAMEWORK_ENUMMESSAGES_H

#include <atomic>
#include <cstdint>
#include <string>

// The message table: names for message ids, so that event sources can write
// readable log lines. The player's table is made by its builder.
class EnumMessages {
public:
    virtual ~EnumMessages() = default;
    // The id of a message name.
    virtual int32_t getId(const std::string& name) = 0;
    // The name of a message id, or "Unknown event Id: " and the id in decimal.
    virtual std::string getName(int32_t id) = 0;
};

// The process-wide table that event sources read; null until the
// application's builder sets it.
extern std::atomic<EnumMessages*> enumMessages;

#endif
