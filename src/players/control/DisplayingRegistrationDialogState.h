#ifndef ZEMB_PLAYERS_CONTROL_DISPLAYINGREGISTRATIONDIALOGSTATE_H
#define ZEMB_PLAYERS_CONTROL_DISPLAYINGREGISTRATIONDIALOGSTATE_H

#include "players/control/StartupControlState.h"

// Start-up: the sign-up form is open. A successful sign-up is thanked for; a
// declined one, and one that could not reach the server (after the user has
// been told), go on to the initialised player ("playerInitializedState").
class DisplayingRegistrationDialogState : public StartupControlState {
public:
    DisplayingRegistrationDialogState();
    void propertyChange(Event event) override;
    // "playerInitializedState"; other names go to
    // ControlState::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    void finish();
    ZembState* playerInitializedState_ = nullptr;
};

#endif
