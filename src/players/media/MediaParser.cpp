/*
 * Moves one movie between a play model and a trick-play model and carries the position and the
 * stream choice across. open supplies the pool that makeModel hands on and the file name that
 * trickPlay opens. currentModel_ is a bare pointer to one of the two owned models, and getMode
 * derives the mode from it.
 */
#include "players/media/MediaParser.h"

#include "framework/GnpReference.h"
#include "framework/ZembException.h"
#include "players/media/MediaModelInterface.h"

MediaParser::MediaParser() { setClassType("MediaParser"); }

MediaParser::~MediaParser() {
    // An exception leaving a destructor would end the process, so one from a model's close stops
    // here.
    try {
        close();
    } catch (const ZembException&) {
        // Logged when made; the models are gone either way.
    }
}

void MediaParser::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const bool play = linkName == "playModel";
    if (!play && linkName != "trickPlayModel") {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() + " Unhandled object: " +
                                         linkName);
    }
    auto* reference = dynamic_cast<GnpReference*>(object);
    // A null object passes this check and clears the reference. An object of another kind throws
    // before the old reference is touched.
    if (object != nullptr && reference == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() + " " + linkName +
                                         " must be a reference (\"#\") to a media model element");
    }
    (play ? playModelReference_ : trickPlayModelReference_).reset(reference);
}

std::unique_ptr<MediaModelInterface> MediaParser::makeModel(GnpReference* reference) {
    if (reference == nullptr) return nullptr;
    // Owned from the start, so an object that turns out to be no media model is deleted on return.
    std::unique_ptr<GraphNodePattern> made(reference->newInstance());
    auto* model = dynamic_cast<MediaModelInterface*>(made.get());
    if (model == nullptr) return nullptr;
    made.release();
    model->setMemoryBufferPool(pool_);
    return std::unique_ptr<MediaModelInterface>(model);
}

bool MediaParser::ensurePlayModel() {
    // Only an empty slot is filled: a model is reused until close takes it away, and a failed make
    // is tried again at the next call.
    if (!playModel_) playModel_ = makeModel(playModelReference_.get());
    return playModel_ != nullptr;
}

bool MediaParser::ensureTrickPlayModel() {
    if (!trickPlayModel_) trickPlayModel_ = makeModel(trickPlayModelReference_.get());
    return trickPlayModel_ != nullptr;
}

int32_t MediaParser::getMode() const {
    if (currentModel_ == nullptr) return 0;
    return currentModel_ == playModel_.get() ? 1 : 2;
}

bool MediaParser::open(const std::string& fileName, ObjectPool* pool) {
    pool_ = pool;
    if (!ensurePlayModel()) return false;
    if (!playModel_->open(fileName, 0, nullptr, 0)) {
        // The play model may have been current for an earlier file; with none current, play and
        // trickPlay refuse.
        currentModel_ = nullptr;
        return false;
    }
    fileName_ = fileName;
    currentModel_ = playModel_.get();
    return true;
}

bool MediaParser::close() {
    // Cleared first, because the models it may point to are deleted when this function ends.
    currentModel_ = nullptr;
    fileName_.clear();
    // Deleted however their close ends.
    std::unique_ptr<MediaModelInterface> play = std::move(playModel_);
    std::unique_ptr<MediaModelInterface> trick = std::move(trickPlayModel_);
    if (play) play->close();
    if (trick) trick->close();
    return false;
}

bool MediaParser::play() {
    if (!ensurePlayModel() || getMode() != 2) return false;
    const int32_t frame = trickPlayModel_->currentFrame(trickPlayModel_->getVideoStream());
    // The streams go over before the seek, and currentModel_ changes last, so a seek that throws
    // leaves the mode at 2.
    playModel_->setAudioStream(trickPlayModel_->getAudioStream());
    playModel_->setVideoStream(trickPlayModel_->getVideoStream());
    playModel_->seekToFrame(frame);
    currentModel_ = playModel_.get();
    return true;
}

bool MediaParser::trickPlay(int32_t direction) {
    try {
        // Mode 2 is refused too, so turning from fast forward to rewind has to go through play
        // first.
        if (!ensureTrickPlayModel() || getMode() != 1) return false;
        const int32_t frame = playModel_->currentFrame(playModel_->getVideoStream());
        trickPlayModel_->setAudioStream(playModel_->getAudioStream());
        trickPlayModel_->setVideoStream(playModel_->getVideoStream());
        // The play model stays current until this open has succeeded, so a refusal changes no
        // mode.
        if (!trickPlayModel_->open(fileName_, frame, playModel_.get(), direction)) return false;
        currentModel_ = trickPlayModel_.get();
        return true;
    } catch (const ZembException&) {
        // Logged when made; normal play goes on.
        return false;
    }
}
