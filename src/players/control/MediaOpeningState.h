#ifndef ZEMB_PLAYERS_CONTROL_MEDIAOPENINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_MEDIAOPENINGSTATE_H

#include <string>

#include "players/control/PlayerControlState.h"

// Opens a movie: probes the file kind, asks the model to open an AVI or MP4
// file and, on the model's answer, goes on to start playing or, on a
// failure, through the stopping state to the stopped state. The view always
// hears the end of the transition, also when the model reports an exception;
// a failed open reaches it with the model's reason.
class MediaOpeningState : public PlayerControlState {
public:
    MediaOpeningState();
    void propertyChange(Event event) override;
    // "startPlayingState"; "stoppingState" is one of the base's links.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

private:
    void openFile(const std::string& path);
    // Tells the view (the payload: the path of a file of another kind, the
    // reason of a failed open) and goes back through the stopping state.
    void refuse(int32_t viewId, const std::string& payload);

    ZembState* startPlayingState = nullptr;
};

#endif
