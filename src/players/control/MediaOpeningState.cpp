/*
 * Takes a movie from the open request to playing or back to stopped. openFile probes the file and
 * either asks the model to open it or refuses it on the spot; the model's later answer arrives in
 * propertyChange. On each refusal, success or failed open, the view is told that the transition
 * has ended before the next state takes over.
 */
#include "players/control/MediaOpeningState.h"

#include "framework/ProcessLog.h"
#include "players/control/PlayerEventId.h"
#include "players/media/MediaOpenRequest.h"
#include "tools/FileUtility.h"

MediaOpeningState::MediaOpeningState() { setClassType("MediaOpeningState"); }

void MediaOpeningState::propertyChange(Event event) {
    switch (event.getId()) {
        case VIEW_TO_CONTROL_OPEN_FILE:
            openFile(event.getPayload());
            return;
        case MODEL_TO_CONTROL_OPENED:
            sendToView(CONTROL_TO_VIEW_END_TRANSITION, std::string());
            // The payload of the model's answer goes on with the play event to the next state.
            handOver(startPlayingState, "startPlayingState", Event(VIEW_TO_CONTROL_PLAY, event.getPayload()));
            return;
        case MODEL_TO_CONTROL_OPEN_FAILED:
            // Without a view the messages are skipped, but the hand-over to the stopping state
            // still takes place.
            if (viewEventSupport != nullptr) {
                sendToView(CONTROL_TO_VIEW_END_TRANSITION, std::string());
                sendToView(CONTROL_TO_VIEW_OPEN_FAILED, event.getPayload());
            }
            handOver(stoppingState, "stoppingState", Event(VIEW_TO_CONTROL_STOP, std::string()));
            return;
        case MODEL_TO_CONTROL_EXCEPTION:
            recoverFromModelFailure(event);
            return;
        default:
            // Events this state does not handle itself go to the base class instead of being
            // dropped.
            PlayerControlState::propertyChange(event);
    }
}

void MediaOpeningState::openFile(const std::string& path) {
    MediaOpenRequest request;
    request.setFileName(path);
    const int kind = FileUtility::getFileType(path);
    if (kind != FileUtility::aviFile && kind != FileUtility::mp4File) {
        writeProcessLog("MediaOpeningState: " + path + " cannot be opened: " + FileUtility::whyNotAMovie(path));
        refuse(CONTROL_TO_VIEW_INVALID_FILE_TYPE, path);
        return;
    }
    request.setFileType(kind);
    const std::string text = request.toText();
    // The text form writes blanks as "?" and ends the name at a tab or line
    // break; a name it cannot carry would make the model open another file.
    MediaOpenRequest carried;
    // Reading the text back shows what the model would receive. "my film.avi" is sent as
    // "my?film.avi" and comes back equal, so it passes. "a?b.avi" comes back as "a b.avi", differs
    // from the request and is refused.
    carried.fromText(text);
    if (carried != request) {
        writeProcessLog("MediaOpeningState::openFile the file name cannot be sent to the model: " + path);
        refuse(CONTROL_TO_VIEW_OPEN_FAILED,
               "its name holds a character that cannot be passed on to the playback (a \"?\", a tab or a line "
               "break)");
        return;
    }
    sendToModel(CONTROL_TO_MODEL_OPEN_MEDIA, text);
}

// Serves both refusals of openFile, which happen before the model has been asked, so no answer
// from it is awaited.
void MediaOpeningState::refuse(int32_t viewId, const std::string& payload) {
    sendToView(CONTROL_TO_VIEW_END_TRANSITION, std::string());
    sendToView(viewId, payload);
    handOver(stoppingState, "stoppingState", Event(VIEW_TO_CONTROL_STOP, std::string()));
}

void MediaOpeningState::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkState(linkName, object, "startPlayingState", startPlayingState)) return;
    PlayerControlState::addObjectPointer(linkName, object);
}
