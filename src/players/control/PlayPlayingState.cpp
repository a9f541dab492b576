/*
 * Routes the events of a playing movie by their id to linked states, unchanged except for a slide
 * seek, whose payload gains a leading word. addObjectPointer fills the links by name and leaves
 * names it does not know to the base.
 */
#include "players/control/PlayPlayingState.h"

#include "players/control/PlayerEventId.h"

PlayPlayingState::PlayPlayingState() { setClassType("PlayPlayingState"); }

void PlayPlayingState::propertyChange(Event event) {
    switch (event.getId()) {
        case VIEW_TO_CONTROL_OPEN_FILE:
            handOver(openingState, "openingState", event);
            return;
        case VIEW_TO_CONTROL_PAUSE:
            handOver(pausingState, "pausingState", event);
            return;
        case VIEW_TO_CONTROL_STOP:
            handOver(stoppingState, "stoppingState", event);
            return;
        case VIEW_TO_CONTROL_FASTFORWARD:
        case VIEW_TO_CONTROL_REWIND:
            handOver(startTrickPlayingState, "startTrickPlayingState", event);
            return;
        case VIEW_TO_CONTROL_SLIDE_SEEK:
            // The added word tells the seeking state where the drag began: "0.5" goes out as
            // "playing 0.5", and since endOfDrag tests only for "paused", the drag ends through
            // start playing.
            handOver(slideSeekingState, "slideSeekingState",
                     Event(VIEW_TO_CONTROL_SLIDE_SEEK, "playing " + event.getPayload()));
            return;
        default:
            // Play has no case of its own, so it too goes to the base.
            PlayerControlState::propertyChange(event);
    }
}

void PlayPlayingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "pausingState", pausingState)) return;
    if (linkState(linkName, object, "startTrickPlayingState", startTrickPlayingState)) return;
    if (linkState(linkName, object, "slideSeekingState", slideSeekingState)) return;
    if (linkState(linkName, object, "openingState", openingState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
