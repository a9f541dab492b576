#ifndef ZEMB_PLAYERS_CONTROL_CHECKINGSTOREDVERSIONSTATE_H
#define ZEMB_PLAYERS_CONTROL_CHECKINGSTOREDVERSIONSTATE_H

#include "players/control/StartupControlState.h"

// Start-up: the version model compares the version an earlier check stored
// with this build's. A newer one opens the new-version dialog
// ("displayingUpgradeDialogState"), else the sign-up check follows
// ("verifyingRegistrationState").
class CheckingStoredVersionState : public StartupControlState {
public:
    CheckingStoredVersionState();
    void propertyChange(Event event) override;
    // "displayingUpgradeDialogState", "verifyingRegistrationState"; other
    // names go to ControlState::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* displayingUpgradeDialogState_ = nullptr;
    ZembState* verifyingRegistrationState_ = nullptr;
};

#endif
