#ifndef ZEMB_PLAYERS_CONTROL_EVENTWRAPPER_H
#define ZEMB_PLAYERS_CONTROL_EVENTWRAPPER_H

#include <atomic>
#include <string>

#include "framework/Event.h"
#include "framework/NameValueElement.h"
#include "players/control/BatchCommand.h"

class EnumMessages;

// A batch command that fires one event: the message named by "eventType"
// with the text of "payload".
class EventWrapper : public BatchCommand {
public:
    // The message table that turns "eventType" into an id. The player's
    // builder sets it; while it is unset the process-wide table of the event
    // sources serves.
    static std::atomic<EnumMessages*> enumMessages;

    EventWrapper();
    EventWrapper(const std::string& payload, const std::string& eventType);

    // A batch file is refused when it names a message the table does not
    // know.
    void init() override;
    // Fires a copy of createEvent on the source.
    void execute(EventSupport* events, StateName* stateName) override;
    // The event with the id of "eventType" (0 for a name the table does not
    // know) and the payload text; throws without a message table.
    Event createEvent();

    std::string getEventType() { return eventType_.getValue(); }
    std::string getPayload() { return payload_.getValue(); }

private:
    EnumMessages* table();

    StringNameValueElement eventType_;
    StringNameValueElement payload_;
};

#endif
