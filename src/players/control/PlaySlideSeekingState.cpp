#include "players/control/PlaySlideSeekingState.h"

#include <sstream>

#include "framework/ProcessLog.h"
#include "players/control/PlayerEventId.h"
#include "tools/TimeUtility.h"
#include "tools/ZembLock.h"

namespace {

// The stream's default notation: at most six significant digits.
std::string positionText(double position) {
    std::ostringstream out;
    out << position;
    return out.str();
}

bool readPosition(std::istream& words, double& position) { return static_cast<bool>(words >> position); }

}  // namespace

PlaySlideSeekingState::PlaySlideSeekingState() { setClassType("PlaySlideSeekingState"); }

void PlaySlideSeekingState::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id == VIEW_TO_CONTROL_SLIDE_SEEK) {
        slideRequest(event);
    } else if (id == MODEL_TO_CONTROL_SLIDE_SEEKED) {
        endSeek();
        releaseRequest();
    } else if (id == VIEW_TO_CONTROL_SEEK) {
        endOfDrag();
    } else if (id == MODEL_TO_CONTROL_EXCEPTION) {
        abandonDrag(event);
    } else if (isExit(id) || isViewSetting(id)) {
        PlayerControlState::propertyChange(event);
    }
}

void PlaySlideSeekingState::slideRequest(const Event& event) {
    std::istringstream words(event.getPayload());
    uint64_t sequence = 0;
    bool dragBegins = false;
    {
        ZembLock lock(&heldRequestLock_);
        if (readReturnState_) {
            words >> returnState_;
            readReturnState_ = false;
            dragBegins = true;
        }
        sequence = ++requestCount_;
    }
    // A drag begins only in a state that the model's answer to the last
    // drag's end has brought, and the model answers in order: every seek of
    // that drag is answered. A release that slipped in as that drag ended
    // leaves its seek marked, and its answer went to another state; the mark
    // must not hold this drag's requests until its end.
    if (dragBegins) endSeek();
    double position = 0.0;
    if (!readPosition(words, position)) {
        // The view always writes a number; anything else seeks nowhere.
        writeProcessLog("PlaySlideSeekingState slide request without a position ignored");
        return;
    }
    seekOrHold(position, sequence);
}

void PlaySlideSeekingState::seekOrHold(double position, uint64_t sequence) {
    const std::string text = positionText(position);
    if (!beginSeek()) {
        holdRequest(Event(VIEW_TO_CONTROL_SLIDE_SEEK, text), sequence);
        return;
    }
    bool stale = false;
    {
        ZembLock lock(&heldRequestLock_);
        stale = sequence <= sentSequence_;
        if (!stale) sentSequence_ = sequence;
    }
    if (stale) {
        // A newer position went out while this one waited.
        endSeek();
        releaseRequest();
        return;
    }
    sendToModelRequired(CONTROL_TO_MODEL_SLIDE_SEEK, text);
}

bool PlaySlideSeekingState::beginSeek() {
    ZembLock lock(&progressLock_);
    if (seekInProgress_) return false;
    seekInProgress_ = true;
    return true;
}

void PlaySlideSeekingState::endSeek() {
    ZembLock lock(&progressLock_);
    seekInProgress_ = false;
}

void PlaySlideSeekingState::holdRequest(Event event, uint64_t sequence) {
    ZembLock lock(&heldRequestLock_);
    if (readReturnState_ || sequence <= sentSequence_) return;
    if (requestHeld_ && sequence <= heldSequence_) return;
    heldRequest_ = event;
    heldSequence_ = sequence;
    requestHeld_ = true;
}

void PlaySlideSeekingState::releaseRequest() {
    Event request;
    uint64_t sequence = 0;
    {
        ZembLock lock(&heldRequestLock_);
        if (!requestHeld_ || readReturnState_) return;
        request = heldRequest_;
        sequence = heldSequence_;
        requestHeld_ = false;
        ++releasesInFlight_;
    }
    struct InFlight {
        PlaySlideSeekingState* state;
        ~InFlight() {
            ZembLock lock(&state->heldRequestLock_);
            --state->releasesInFlight_;
        }
    } inFlight{this};
    std::istringstream words(request.getPayload());
    double position = 0.0;
    if (readPosition(words, position)) seekOrHold(position, sequence);
}

bool PlaySlideSeekingState::closeDrag(Event& finalRequest, std::string& returnState) {
    ZembLock lock(&heldRequestLock_);
    const bool pending = requestHeld_ && heldSequence_ > sentSequence_;
    if (pending) {
        finalRequest = heldRequest_;
        sentSequence_ = heldSequence_;
    }
    requestHeld_ = false;
    returnState = returnState_;
    readReturnState_ = true;
    return pending;
}

void PlaySlideSeekingState::waitForReleases() {
    for (;;) {
        {
            ZembLock lock(&heldRequestLock_);
            if (releasesInFlight_ == 0) return;
        }
        TimeUtility::sleep(1);
    }
}

void PlaySlideSeekingState::endOfDrag() {
    endSeek();
    Event finalRequest;
    std::string returnState;
    const bool pending = closeDrag(finalRequest, returnState);
    waitForReleases();
    if (pending) sendToModelRequired(CONTROL_TO_MODEL_SLIDE_SEEK, finalRequest.getPayload());
    if (returnState == "paused") {
        handOver(pausingState, "pausingState", Event(VIEW_TO_CONTROL_PAUSE, std::string()));
    } else {
        handOver(startPlayingState, "startPlayingState", Event(VIEW_TO_CONTROL_PLAY, std::string()));
    }
    // The view takes input again only once a state that handles it is
    // current; the new state's notice may come before or after this one.
    sendToView(CONTROL_TO_VIEW_END_TRANSITION, std::string());
}

void PlaySlideSeekingState::abandonDrag(const Event& failure) {
    endSeek();
    Event dropped;
    std::string returnState;
    closeDrag(dropped, returnState);
    waitForReleases();
    recoverFromModelFailure(failure);
}

std::string PlaySlideSeekingState::getReturnState() {
    ZembLock lock(&heldRequestLock_);
    return returnState_;
}

void PlaySlideSeekingState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "startPlayingState", startPlayingState)) return;
    if (linkState(linkName, object, "pausingState", pausingState)) return;
    if (linkState(linkName, object, "startTrickPlayingState", startTrickPlayingState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
