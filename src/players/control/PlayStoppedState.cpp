/*
 * Routes the events that arrive in the stopped state: Play and an opened file go to linked states,
 * a batch start works as a toggle, and the rest goes to the base.
 */
#include "players/control/PlayStoppedState.h"

#include "players/control/PlayerEventId.h"

PlayStoppedState::PlayStoppedState() { setClassType("PlayStoppedState"); }

void PlayStoppedState::propertyChange(Event event) {
    switch (event.getId()) {
        case VIEW_TO_CONTROL_PLAY:
            handOver(startPlayingState, "startPlayingState", event);
            return;
        case VIEW_TO_CONTROL_OPEN_FILE:
            // The view is told of the transition before the opening state gets the event and can
            // send messages of its own.
            sendToView(CONTROL_TO_VIEW_TRANSITION, std::string());
            handOver(openingState, "openingState", event);
            return;
        case VIEW_TO_CONTROL_START_BATCH:
            // The first, third, fifth... arrival starts a run; the others are dropped.
            if (!batchToggle_.exchange(true)) {
                // exchange sets the flag and returns its old value in one step, so two arrivals at
                // once cannot both find it false. One that finds false passes the event and leaves
                // true; the next finds true, is dropped and resets the flag.
                pass(batchState, "batchState", event);
            } else {
                batchToggle_.store(false);
            }
            return;
        default:
            PlayerControlState::propertyChange(event);
    }
}

void PlayStoppedState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "startPlayingState", startPlayingState)) return;
    if (linkState(linkName, object, "openingState", openingState)) return;
    if (linkState(linkName, object, "batchState", batchState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
