#include "players/control/PlayerModel.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <sstream>

#include "framework/EventSupport.h"
#include "framework/ZembException.h"
#include "players/control/PlayerEventId.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/PlaybackFacadeInterface.h"
#include "players/media/RecordText.h"
#include "players/media/ViewInfo.h"
#include "tools/ZembLock.h"

namespace {

// A decimal in the manner of strtod: leading blanks skipped, trailing text
// ignored, no number gives 0.0. A value that is no finite number seeks to
// the start as well.
double readPercent(const std::string& payload) {
    const double value = std::strtod(payload.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

// The first word as a 32-bit decimal; the field keeps its value otherwise.
void readSetting(const std::string& payload, int32_t& field) {
    std::istringstream words(payload);
    int32_t value = 0;
    if (RecordText::readInt(words, value)) field = value;
}

}  // namespace

PlayerModel::PlayerModel() { setClassType("PlayerModel"); }

PlayerModel::~PlayerModel() = default;

void PlayerModel::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "playbackFacade") {
        auto* facade = dynamic_cast<PlaybackFacadeInterface*>(object);
        if (object != nullptr && facade == nullptr) {
            throw ZembException("PlayerModel::addObjectPointer() Unhandled object: " + linkName +
                                " (not a PlaybackFacadeInterface) in node: " + getName());
        }
        facade_.store(facade);
        return;
    }
    Model::addObjectPointer(linkName, object);
}

void PlayerModel::detachFacade() {
    // Under the lock: the request being handled ends first, and whatever it
    // did to the facade is seen by the thread that deletes it.
    ZembLock lock(&lock_);
    facade_.store(nullptr);
    detached_ = true;
}

void PlayerModel::addListener(Listener* listener, CallThread* callThread) {
    if (eventSupport == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 getClassType() + " PlayerModel::addListener eventSupport == NULL ");
    }
    eventSupport->addListener(listener, callThread);
}

void PlayerModel::propertyChange(Event event) {
    const int32_t id = event.getId();
    if (id < CONTROL_TO_MODEL_VIEW_INFO || id > CONTROL_TO_MODEL_EXIT) return;
    ZembLock lock(&lock_);
    // The player is being taken down: neither the facade nor anyone waiting
    // for an answer is there any more.
    if (detached_) return;
    std::vector<Event> replies;
    try {
        handle(event, replies);
    } catch (const ZembException& e) {
        replies.assign(1, Event(MODEL_TO_CONTROL_EXCEPTION, e.toText()));
    } catch (const std::exception& e) {
        // A failure of any kind is reported, so the control never waits for
        // an answer that will not come.
        ExecutionException failure(std::string("PlayerModel::propertyChange ") + e.what());
        replies.assign(1, Event(MODEL_TO_CONTROL_EXCEPTION, failure.toText()));
    } catch (...) {
        ExecutionException failure("PlayerModel::propertyChange unknown exception");
        replies.assign(1, Event(MODEL_TO_CONTROL_EXCEPTION, failure.toText()));
    }
    if (!replies.empty() && eventSupport == nullptr) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::nullPointerError,
                                 getClassType() + " PlayerModel::propertyChange eventSupport == NULL ");
    }
    // Failures of the receivers pass on to the sender; they are not the
    // model's to report.
    for (const Event& reply : replies) eventSupport->fireEvent(reply);
}

ViewInfo& PlayerModel::viewInfo() {
    if (!viewInfo_) viewInfo_ = std::make_unique<ViewInfo>();
    return *viewInfo_;
}

void PlayerModel::handle(const Event& event, std::vector<Event>& replies) {
    PlaybackFacadeInterface* facade = facade_.load();
    const std::string payload = event.getPayload();
    switch (event.getId()) {
        case CONTROL_TO_MODEL_VIEW_INFO:
            if (facade == nullptr) return;
            viewInfo().fromText(payload);
            facade->applyViewInfo(viewInfo_.get());
            return;
        case CONTROL_TO_MODEL_OPEN_MEDIA:
            if (facade == nullptr) return;
            open(payload, replies);
            return;
        case CONTROL_TO_MODEL_PLAY:
            if (facade == nullptr) return;
            facade->pause();
            facade->play();
            facade->start();
            replies.emplace_back(MODEL_TO_CONTROL_PLAYING, std::string());
            return;
        case CONTROL_TO_MODEL_FASTFORWARD:
        case CONTROL_TO_MODEL_REWIND:
            if (facade == nullptr) return;
            facade->pause();
            facade->trickPlay(event.getId());
            facade->start();
            replies.emplace_back(MODEL_TO_CONTROL_TRICKPLAYING, payload);
            return;
        case CONTROL_TO_MODEL_PAUSE:
            if (facade == nullptr) return;
            // The picture stops where the sound stops.
            facade->pauseWithTheSound();
            facade->play();  // a pause during trick play comes back to the normal model, paused
            replies.emplace_back(MODEL_TO_CONTROL_PAUSED, payload);
            return;
        case CONTROL_TO_MODEL_STOP:
            if (facade == nullptr) return;
            // Nothing of the sound the device holds is wanted after a stop:
            // played out, it was heard up to half a second after it on a
            // busy machine. At the movie's end it holds none of the movie's.
            facade->pauseDroppingTheSound();
            facade->play();
            facade->seek(0.0);
            facade->setVisible(false);
            replies.emplace_back(MODEL_TO_CONTROL_STOPPED, payload);
            return;
        case CONTROL_TO_MODEL_SLIDE_SEEK:
            if (facade == nullptr) return;
            facade->pause();
            facade->seek(readPercent(payload));
            facade->reportPosition();
            replies.emplace_back(MODEL_TO_CONTROL_SLIDE_SEEKED, std::string());
            return;
        case CONTROL_TO_MODEL_VOLUME:
            if (!viewInfo_) return;
            {
                int32_t volume = viewInfo_->getVolume();
                readSetting(payload, volume);
                viewInfo_->setVolume(volume);
            }
            if (facade != nullptr) facade->applyViewInfo(viewInfo_.get());
            return;
        case CONTROL_TO_MODEL_RECONFIGURE_VIDEO:
            if (facade != nullptr) facade->applyViewInfo(nullptr);
            return;
        case CONTROL_TO_MODEL_FULLSCREEN:
            viewInfo().fromText(payload);
            if (facade != nullptr) facade->applyViewInfo(viewInfo_.get());
            return;
        case CONTROL_TO_MODEL_POSTPROCESSING:
            if (!viewInfo_) return;
            {
                int32_t quality = viewInfo_->getQuality();
                readSetting(payload, quality);
                viewInfo_->setQuality(quality);
            }
            if (facade != nullptr) facade->applyViewInfo(viewInfo_.get());
            return;
        case CONTROL_TO_MODEL_EXIT:
            if (facade != nullptr) facade->close();
            replies.emplace_back(MODEL_TO_CONTROL_EXIT, std::string());
            return;
        default:
            // REPLAY, RESUME, RESUME_FROM_OFFSET and the requests of the
            // other models.
            return;
    }
}

void PlayerModel::open(const std::string& payload, std::vector<Event>& replies) {
    PlaybackFacadeInterface* facade = facade_.load();
    if (!request_) request_ = std::make_unique<MediaOpenRequest>();
    request_->fromText(payload);
    if (!facade->open(*request_)) {
        // The reason goes with the refusal, so the user is told why.
        replies.emplace_back(MODEL_TO_CONTROL_OPEN_FAILED, facade->getOpenFailure());
        return;
    }
    facade->applyViewInfo(viewInfo_.get());
    // A facade opens only with the model's view information, so the record
    // exists here; without one the answers carry the defaults.
    const ViewInfo& info = viewInfo();
    replies.emplace_back(MODEL_TO_CONTROL_VIEW_INFO, info.toText());
    replies.emplace_back(MODEL_TO_CONTROL_MEDIANAME, request_->getFileName());
    replies.emplace_back(MODEL_TO_CONTROL_TOTAL_TIME, std::to_string(info.getTotalTime()));
    replies.emplace_back(MODEL_TO_CONTROL_OPENED, std::string());
}
