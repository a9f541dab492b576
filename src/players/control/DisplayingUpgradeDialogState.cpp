/*
 * Drives the new-version dialog: it opens on the model's notice, the user's answer goes to the
 * model, and the model's reply decides what follows. An upgrade leads to an exit event on the
 * playback control's source, while the other outcomes go through verifyRegistration to the sign-up
 * check.
 */
#include "players/control/DisplayingUpgradeDialogState.h"

#include "framework/EventSupport.h"
#include "framework/ZembException.h"
#include "players/control/PlayerEventId.h"

DisplayingUpgradeDialogState::DisplayingUpgradeDialogState() {
    setClassType("DisplayingUpgradeDialogState");
}

void DisplayingUpgradeDialogState::propertyChange(Event event) {
    switch (event.getId()) {
        case MODEL_TO_CONTROL_NEW_VERSION_AVAILABLE:
            sendToView(CONTROL_TO_VIEW_NEW_PLAYER_DIALOG, std::string());
            break;
        case VIEW_TO_CONTROL_UPGRADE: sendToModel(CONTROL_TO_MODEL_UPGRADE, event.getPayload()); break;
        // The payload of the user's answer travels to the model as it is; the hand-over waits for
        // MODEL_TO_CONTROL_UPGRADE_FLAG_SET.
        case VIEW_TO_CONTROL_DO_NOT_UPGRADE: sendToModel(CONTROL_TO_MODEL_SET_UPGRADE_FLAG, event.getPayload()); break;
        case MODEL_TO_CONTROL_UPGRADE_COMPLETE:
            // The link is checked here, at its use, so a start that never completes an upgrade
            // gets by without it.
            if (playEventSupport_ == nullptr) missingLink("playEventSupport");
            playEventSupport_->fireEvent(Event(VIEW_TO_CONTROL_EXIT, std::string()));
            break;
        case MODEL_TO_CONTROL_UPGRADE_FLAG_SET: verifyRegistration(); break;
        case VIEW_TO_CONTROL_VERIFY_REGISTRATION:
            // The dialog was closed without an answer: the start goes on, and
            // the notice comes again at the next start.
            verifyRegistration();
            break;
        default: break;
    }
}

void DisplayingUpgradeDialogState::verifyRegistration() {
    handOver(verifyingRegistrationState_, "verifyingRegistrationState",
             Event(CONTROL_TO_MODEL_VERIFY_REGISTRATION, std::string()));
}

void DisplayingUpgradeDialogState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "verifyingRegistrationState", verifyingRegistrationState_)) return;
    if (linkName == "playEventSupport") {
        auto* source = dynamic_cast<EventSupport*>(object);
        // A failed cast is an error only for a real object. A null object passes this check and
        // clears the link.
        if (object != nullptr && source == nullptr) {
            throw ZembException(getClassType() + " ControlState::addObjectPointer Unhandled object: " + linkName +
                                " (not an EventSupport)");
        }
        playEventSupport_ = source;
        return;
    }
    ControlState::addObjectPointer(linkName, object);
}
