#ifndef ZEMB_PLAYERS_CONTROL_PLAYSLIDESEEKINGSTATE_H
#define ZEMB_PLAYERS_CONTROL_PLAYSLIDESEEKINGSTATE_H

#include <cstdint>
#include <string>

#include "players/control/PlayerControlState.h"
#include "tools/Mutex.h"

// Seeking while the user drags the progress bar. The model is never asked
// for a second seek before it has answered the first: requests that arrive
// meanwhile replace one held request, which goes out when the answer comes.
// When the drag ends (VIEW_TO_CONTROL_SEEK) a request still held goes out as
// the final seek, then the control returns to the state the drag began in
// ("playing" and "trickPlaying" through start playing, "paused" through
// pausing), and then the view hears the end of the transition. A held
// request belongs to its drag: it never replays into the next one, and an
// older request never goes out after a newer one. The exit and the view's
// settings pass during the drag.
//
// The view's requests and the model's answers may arrive on two threads at
// once. `progressLock` guards the seek in progress, `heldRequestLock` the
// held request and the drag's bookkeeping; the two are never held together
// and never while a message is sent.
class PlaySlideSeekingState : public PlayerControlState {
public:
    PlaySlideSeekingState();
    void propertyChange(Event event) override;
    // "startPlayingState", "pausingState", "startTrickPlayingState" (kept, not
    // used); "stoppingState" and "stoppedState" are the base's links.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Marks a seek in progress; false when one is already.
    bool beginSeek();
    void endSeek();
    // Holds the request (its payload is the position) unless a newer one is
    // held or has gone out, or no drag is open.
    void holdRequest(Event event, uint64_t sequence);
    // Sends the held request when no seek is in progress, or holds it again.
    void releaseRequest();

    // The state the current or last drag returns to.
    std::string getReturnState();

private:
    void slideRequest(const Event& event);
    void seekOrHold(double position, uint64_t sequence);
    void endOfDrag();
    void abandonDrag(const Event& failure);
    // Closes the drag and answers the held request that is newer than
    // anything sent, if any.
    bool closeDrag(Event& finalRequest, std::string& returnState);
    // A release in progress on another thread finishes its send first, so
    // nothing of this drag goes out after the drag's end.
    void waitForReleases();

    ZembState* startPlayingState = nullptr;
    ZembState* pausingState = nullptr;
    ZembState* startTrickPlayingState = nullptr;

    Mutex progressLock_;
    bool seekInProgress_ = false;

    Mutex heldRequestLock_;
    bool requestHeld_ = false;
    Event heldRequest_;
    uint64_t heldSequence_ = 0;
    bool readReturnState_ = true;  // no drag open; the next request begins one
    std::string returnState_ = "playing";
    uint64_t requestCount_ = 0;   // sequence of the view's requests
    uint64_t sentSequence_ = 0;   // the newest request that went out
    int releasesInFlight_ = 0;
};

#endif
