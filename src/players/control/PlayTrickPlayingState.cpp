/*
 * Leaves trick play by making the linked successor current and letting it handle the same message
 * on the same thread. Nothing is sent to the model from here directly; what has no case goes to
 * the base.
 */
#include "players/control/PlayTrickPlayingState.h"

#include "players/control/PlayerEventId.h"

PlayTrickPlayingState::PlayTrickPlayingState() { setClassType("PlayTrickPlayingState"); }

void PlayTrickPlayingState::propertyChange(Event event) {
    switch (event.getId()) {
        case VIEW_TO_CONTROL_OPEN_FILE:
            handOver(openingState, "openingState", event);
            return;
        case VIEW_TO_CONTROL_PLAY:
            handOver(startPlayingState, "startPlayingState", event);
            return;
        case VIEW_TO_CONTROL_PAUSE:
            handOver(pausingState, "pausingState", event);
            return;
        case VIEW_TO_CONTROL_STOP:
            handOver(stoppingState, "stoppingState", event);
            return;
        case VIEW_TO_CONTROL_SLIDE_SEEK:
            // Only the payload changes, to tell the successor where the drag began: "0.5" arrives
            // as "trickPlaying 0.5".
            handOver(slideSeekingState, "slideSeekingState",
                     Event(VIEW_TO_CONTROL_SLIDE_SEEK, "trickPlaying " + event.getPayload()));
            return;
        default:
            // A model exception also ends here: the base shows it to the view and this state stays
            // current.
            PlayerControlState::propertyChange(event);
    }
}

void PlayTrickPlayingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "startPlayingState", startPlayingState)) return;
    if (linkState(linkName, object, "pausingState", pausingState)) return;
    if (linkState(linkName, object, "openingState", openingState)) return;
    if (linkState(linkName, object, "slideSeekingState", slideSeekingState)) return;
    // The stop case depends on this call, since the base stores the stoppingState link.
    PlayerControlState::addObjectPointer(linkName, object);
}
