/*
 * Routes the playback calls to one of two linked parsers. Opening picks the parser by file kind
 * and makes it active only once it has opened the file; until close, all other calls go to that
 * parser. With none active they answer false, 0 or null.
 */
#include "players/media/MediaModelContext.h"

#include "framework/ZembException.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/MediaParser.h"

namespace {

constexpr int32_t kAviFile = 0;
constexpr int32_t kMpeg4File = 2;

}  // namespace

MediaModelContext::MediaModelContext() { setClassType("MediaModelContext"); }

void MediaModelContext::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const bool avi = linkName == "aviParser";
    if (!avi && linkName != "mpeg4Parser") {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() + " Unhandled object: " +
                                         linkName);
    }
    // A null object is accepted and clears the link; only an object of another class is refused.
    auto* parser = dynamic_cast<MediaParser*>(object);
    if (object != nullptr && parser == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() + " " + linkName +
                                         " is not a MediaParser: " + object->getName());
    }
    (avi ? aviParser_ : mpeg4Parser_) = parser;
}

bool MediaModelContext::open(const MediaOpenRequest& request, ObjectPool* pool) {
    if (activeParser_ != nullptr) return false;
    MediaParser* chosen = nullptr;
    if (request.getFileType() == kAviFile) {
        chosen = aviParser_;
    } else if (request.getFileType() == kMpeg4File) {
        chosen = mpeg4Parser_;
    }
    // A failed open leaves activeParser_ null, so another open can follow without a close.
    if (chosen == nullptr || !chosen->open(request.getFileName(), pool)) return false;
    activeParser_ = chosen;
    return true;
}

bool MediaModelContext::close() {
    if (activeParser_ == nullptr) return false;
    MediaParser* parser = activeParser_;
    // Cleared before the parser closes, so the context already reports nothing open during that
    // call, and stays so if it throws.
    activeParser_ = nullptr;
    parser->close();
    return true;
}

bool MediaModelContext::play() { return activeParser_ != nullptr && activeParser_->play(); }

bool MediaModelContext::trickPlay(int32_t direction) {
    return activeParser_ != nullptr && activeParser_->trickPlay(direction);
}

int32_t MediaModelContext::getMode() { return activeParser_ != nullptr ? activeParser_->getMode() : 0; }

MediaModelInterface* MediaModelContext::getCurrentModel() {
    return activeParser_ != nullptr ? activeParser_->getCurrentModel() : nullptr;
}

// True says that a model was there to take the seek, not where it ended up.
bool MediaModelContext::seek(double percent) {
    MediaModelInterface* model = getCurrentModel();
    if (model == nullptr) return false;
    model->seek(percent);
    return true;
}
