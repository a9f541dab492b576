#ifndef ZEMB_PLAYERS_CONTROL_VERIFYINGREGISTRATIONSTATE_H
#define ZEMB_PLAYERS_CONTROL_VERIFYINGREGISTRATIONSTATE_H

#include "players/control/StartupControlState.h"

// Start-up: the sign-up model counts this start and decides whether the
// sign-up is offered ("displayingRegistrationDialogState") or not
// ("playerInitializedState").
class VerifyingRegistrationState : public StartupControlState {
public:
    VerifyingRegistrationState();
    void propertyChange(Event event) override;
    // "displayingRegistrationDialogState", "playerInitializedState"; other
    // names go to ControlState::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    ZembState* displayingRegistrationDialogState_ = nullptr;
    ZembState* playerInitializedState_ = nullptr;
};

#endif
