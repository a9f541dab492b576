#ifndef ZEMB_PLAYERS_CONTROL_STARTUPCONTROLSTATE_H
#define ZEMB_PLAYERS_CONTROL_STARTUPCONTROLSTATE_H

#include <cstdint>
#include <string>

#include "framework/ControlState.h"

// The base of the start-up states: the small machine that runs from the
// first event (VIEW_TO_CONTROL_INITIALIZATION) through the stored-version and
// sign-up offers to the initialised player. Unlike the playback states, a
// start-up state drops every message it has no row for, without an error.
//
// A link that a transition needs and the configuration did not set raises a
// ConfigurationException naming the state and the link. States keep no data
// between messages.
class StartupControlState : public ControlState {
protected:
    void sendToModel(int32_t id, const std::string& payload);
    void sendToView(int32_t id, const std::string& payload);
    // Makes the successor current and lets it handle the message at once, on
    // this thread.
    void handOver(ZembState* successor, const char* linkName, const Event& event);

    [[noreturn]] void missingLink(const char* linkName);
};

#endif
