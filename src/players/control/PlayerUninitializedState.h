#ifndef ZEMB_PLAYERS_CONTROL_PLAYERUNINITIALIZEDSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYERUNINITIALIZEDSTATE_H

#include "players/control/StartupControlState.h"

// Start-up, first state: asks the preferences model for the stored
// preferences and hands them, with the order to start the main window, to
// "startingMainWindowState".
class PlayerUninitializedState : public StartupControlState {
public:
    PlayerUninitializedState();
    void propertyChange(Event event) override;
    // "startingMainWindowState"; other names go to ControlState::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* startingMainWindowState_ = nullptr;
};

#endif
