#ifndef ZEMB_PLAYERS_MEDIA_PLAYBACKFACADEINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_PLAYBACKFACADEINTERFACE_H

#include <string>

#include "framework/GraphNode.h"

class MediaOpenRequest;
class ViewInfo;

// The one object through which the player model plays a movie. Every
// operation is called on the thread that delivers the player model's
// messages, one at a time under the player model's lock. On a closed facade
// every operation but `open` and `applyViewInfo` does nothing and answers as
// noted.
class PlaybackFacadeInterface : public GraphNode {
public:
    // Opens the movie (closing one that is open first); true when it opened
    // with video. Fills the picture size, display rectangle, colour key and
    // total time of the view information given last to `applyViewInfo`, and
    // answers false while it has none.
    virtual bool open(const MediaOpenRequest& request) = 0;
    // Why the last `open` answered false, in words the user can be shown
    // ("the file is cut short ..."); empty after an open that succeeded and
    // when no reason is known.
    virtual std::string getOpenFailure() const { return std::string(); }
    // Whether a movie was open.
    virtual bool close() = 0;
    // Back to normal play at the current frame; always false.
    virtual bool play() = 0;
    // Trick play in the direction CONTROL_TO_MODEL_FASTFORWARD or
    // CONTROL_TO_MODEL_REWIND; true when trick play began.
    virtual bool trickPlay(int direction) = 0;
    // Whether a movie is open.
    virtual bool start() = 0;
    // Whether a movie is open.
    virtual bool pause() = 0;
    // The user's pause: the pictures stop where the sound stops, which
    // plays out what its device holds (seeks, stops and the other commands
    // pause at once, as `pause`). Whether a movie is open.
    virtual bool pauseWithTheSound() { return pause(); }
    // The user's stop: paused at once, as `pause`, and nothing of the sound
    // the device still holds is heard (the movie ends there; its end plays
    // out as a pause does). Whether a movie is open.
    virtual bool pauseDroppingTheSound() { return pause(); }
    // Percent of the movie; always false.
    virtual bool seek(double percent) = 0;
    // Shows the picture at the position reached and reports the position to
    // the view; whether a movie is open.
    virtual bool reportPosition() = 0;
    virtual void setVisible(bool visible) = 0;
    // Keeps the record (not owned) and applies it; null applies the one kept
    // again. Always true.
    virtual bool applyViewInfo(ViewInfo* viewInfo) = 0;
};

#endif
