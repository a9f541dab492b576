#ifndef ZEMB_PLAYERS_CONTROL_PLAYERMODEL_H
#define ZEMB_PLAYERS_CONTROL_PLAYERMODEL_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/Model.h"
#include "tools/Mutex.h"

class CallThread;
class MediaOpenRequest;
class PlaybackFacadeInterface;
class ViewInfo;

// The model behind the playback control: turns the control's requests into
// calls on the playback facade (link "playbackFacade") and answers on its
// event source (link "eventSupport"). It handles one message at a time under
// its lock and sends its answers while it holds it, so the control's model
// event source or this model's own source must deliver asynchronously.
//
// A failure of the facade or of a record text is answered with
// MODEL_TO_CONTROL_EXCEPTION and the exception's text form; nothing else is
// answered for that message.
class PlayerModel : public Model {
public:
    PlayerModel();
    ~PlayerModel() override;

    // "playbackFacade"; other names go to Model::addObjectPointer.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void propertyChange(Event event) override;
    // Registers a listener with the model's event source; a call thread
    // (taken over by the source) makes the source asynchronous.
    void addListener(Listener* listener, CallThread* callThread);

    // From now on the model handles no request, so none reaches the
    // playback facade: waits for the request being handled; those still
    // queued, and any sent later, are dropped unanswered. Called before the
    // facade is deleted, while deliveries to the model may go on.
    void detachFacade();

    // The records as they stand (null before the first message that makes
    // them); for inspection only, not while messages are handled.
    const ViewInfo* getViewInfo() const { return viewInfo_.get(); }
    const MediaOpenRequest* getRequest() const { return request_.get(); }

private:
    // Performs the request and collects its answers; throws on a failure.
    void handle(const Event& event, std::vector<Event>& replies);
    void open(const std::string& payload, std::vector<Event>& replies);
    ViewInfo& viewInfo();

    std::unique_ptr<MediaOpenRequest> request_;
    std::unique_ptr<ViewInfo> viewInfo_;
    Mutex lock_;
    std::atomic<PlaybackFacadeInterface*> facade_{nullptr};
    bool detached_ = false;  // under lock_
};

#endif
