/*
 * Sorts the events that arrive while a movie is paused and hands those it knows to linked states;
 * the rest go to the base class. addObjectPointer fills the links by name, trying its own four
 * before the base's, where stoppingState belongs.
 */
#include "players/control/PlayPausedState.h"

#include "players/control/PlayerEventId.h"

PlayPausedState::PlayPausedState() { setClassType("PlayPausedState"); }

void PlayPausedState::propertyChange(Event event) {
    switch (event.getId()) {
        case VIEW_TO_CONTROL_OPEN_FILE:
            handOver(openingState, "openingState", event);
            return;
        case VIEW_TO_CONTROL_PLAY:
        case VIEW_TO_CONTROL_PAUSE:
            // Pause resumes here, so it is turned into Play, the press PlayStartPlayingState is
            // built for; its keep would hold a Pause for later.
            handOver(startPlayingState, "startPlayingState", Event(VIEW_TO_CONTROL_PLAY, event.getPayload()));
            return;
        case VIEW_TO_CONTROL_STOP:
            handOver(stoppingState, "stoppingState", event);
            return;
        case VIEW_TO_CONTROL_FASTFORWARD:
        case VIEW_TO_CONTROL_REWIND:
            handOver(startTrickPlayingState, "startTrickPlayingState", event);
            return;
        case VIEW_TO_CONTROL_SLIDE_SEEK:
            // The seeking state reads the first word as the state to return to: "0.5" becomes
            // "paused 0.5", and the drag then ends through its pausingState.
            handOver(slideSeekingState, "slideSeekingState",
                     Event(VIEW_TO_CONTROL_SLIDE_SEEK, "paused " + event.getPayload()));
            return;
        default:
            PlayerControlState::propertyChange(event);
    }
}

void PlayPausedState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "startPlayingState", startPlayingState)) return;
    if (linkState(linkName, object, "startTrickPlayingState", startTrickPlayingState)) return;
    if (linkState(linkName, object, "slideSeekingState", slideSeekingState)) return;
    if (linkState(linkName, object, "openingState", openingState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
