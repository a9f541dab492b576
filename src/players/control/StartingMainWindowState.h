#ifndef ZEMB_PLAYERS_CONTROL_STARTINGMAINWINDOWSTATE_H
#define ZEMB_PLAYERS_CONTROL_STARTINGMAINWINDOWSTATE_H

#include "players/control/StartupControlState.h"

// Start-up: the view starts its main window with the preferences; once it
// has, the stored version is checked ("checkingStoredVersionState").
class StartingMainWindowState : public StartupControlState {
public:
    StartingMainWindowState();
    void propertyChange(Event event) override;
    // "checkingStoredVersionState"; other names go to ControlState::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* checkingStoredVersionState_ = nullptr;
};

#endif
