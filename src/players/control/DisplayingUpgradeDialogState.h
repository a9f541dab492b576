#ifndef ZEMB_PLAYERS_CONTROL_DISPLAYINGUPGRADEDIALOGSTATE_H
#define ZEMB_PLAYERS_CONTROL_DISPLAYINGUPGRADEDIALOGSTATE_H

#include "players/control/StartupControlState.h"

class EventSupport;

// Start-up: the new-version dialog is open. The dialog's answer (with its
// "do not notify" box) goes to the version model. An accepted upgrade ends
// the player: VIEW_TO_CONTROL_EXIT goes to the playback control on
// "playEventSupport" and this state stays current; nothing is downloaded,
// opened or run. A declined upgrade, or a dialog closed without an answer,
// goes on to the sign-up check ("verifyingRegistrationState").
class DisplayingUpgradeDialogState : public StartupControlState {
public:
    DisplayingUpgradeDialogState();
    void propertyChange(Event event) override;
    // "verifyingRegistrationState", "playEventSupport"; other names go to
    // ControlState::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    void verifyRegistration();

    ZembState* verifyingRegistrationState_ = nullptr;
    EventSupport* playEventSupport_ = nullptr;
};

#endif
