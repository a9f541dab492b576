/*
 * Plays key frames through a chain of its own while borrowing the frame index of the play model.
 * open() must succeed before seeking does anything: it takes the index, hands it and the buffer
 * pool to the filters, and places the source at the start frame. Each later seek resets the chain,
 * then moves the source and the filters' frame numbers together, since the two must agree. The
 * reported frame and time come from the trick play filter.
 */
#include "players/media/AviTrickPlayModelStrategy.h"

#include <algorithm>
#include <cmath>

#include "framework/ZembException.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/AviPlayModelStrategy.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/IndexAVI.h"
#include "players/media/SourceFilter.h"
#include "players/media/TrickPlayFilter.h"

namespace {

// Subtracted from every entry offset: an offset of 12 lands on the movi offset itself, where
// seekToFrame(0) goes. With a movi offset of 2060, an entry at 512 is read at 2560.
constexpr int64_t kEntryBase = 12;

}  // namespace

AviTrickPlayModelStrategy::AviTrickPlayModelStrategy() { setClassType("AviTrickPlayModelStrategy"); }

AviTrickPlayModelStrategy::~AviTrickPlayModelStrategy() {
    // close() resets the linked filters, so they must still exist here. An exception leaving a
    // destructor would end the program.
    try {
        close();
    } catch (const ZembException&) {
        // Logged when made.
    }
}

void AviTrickPlayModelStrategy::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "inputFilter") {
        source_ = linkAs<SourceFilter>(linkName, object);
    } else if (linkName == "chunkFilter") {
        chunkFilter_ = linkAs<AviChunkFilter>(linkName, object);
    } else if (linkName == "trickPlayFilter") {
        trickPlayFilter_ = linkAs<TrickPlayFilter>(linkName, object);
    } else {
        MediaModelInterface::addObjectPointer(linkName, object);
    }
}

void AviTrickPlayModelStrategy::requireChain() {
    if (source_ == nullptr || chunkFilter_ == nullptr || trickPlayFilter_ == nullptr || getVideoFilter() == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "AviTrickPlayModelStrategy " + getName() +
                                         " needs inputFilter, chunkFilter, trickPlayFilter and videoFilter");
    }
}

void AviTrickPlayModelStrategy::resetChain() {
    // Links are tested one by one because the destructor may run on a chain that was never fully
    // wired. The trick play filter is not reset here; open() and seekToFrame() set its frame
    // instead.
    if (source_ != nullptr) source_->reset();
    if (chunkFilter_ != nullptr) chunkFilter_->reset();
    if (getVideoFilter() != nullptr) getVideoFilter()->reset();
}

bool AviTrickPlayModelStrategy::open(const std::string& fileName, int32_t startFrame, MediaModelInterface* otherModel,
                                     int32_t direction) {
    requireChain();
    resetChain();
    auto* play = dynamic_cast<AviPlayModelStrategy*>(otherModel);
    // A refusal here comes after the chain was reset, but index_ and play_ keep what an earlier
    // open gave them.
    if (play == nullptr || play->getIndexAVI() == nullptr) return false;
    index_ = play->getIndexAVI();
    play_ = play;
    // Added only while the list is empty, so opening again does not list a second format.
    if (getVideoFormatCount() == 0 && play->sharedVideoFormat() != nullptr) addVideoFormat(play->sharedVideoFormat());

    startFrame_ = startFrame;
    trickPlayFilter_->setMode(direction);
    trickPlayFilter_->setIndexAVI(index_);
    trickPlayFilter_->setCurrentFrame(startFrame, 0);

    ObjectPool* pool = getMemoryBufferPool();
    chunkFilter_->setPool(pool);
    // A key picture whose chunk header is damaged is read as its entry says.
    chunkFilter_->setIndex(index_);
    trickPlayFilter_->setPool(pool);
    getVideoFilter()->setPool(pool);
    getVideoFilter()->addObjectPointer("indexAVI", index_);

    source_->open(fileName);
    // A file read past its lost start is read through the same repaired
    // view (AviLostStart) as the play model reads it.
    auto* file = dynamic_cast<FileSourceFilter*>(source_);
    auto* playFile = dynamic_cast<FileSourceFilter*>(play->getSource());
    if (file != nullptr && playFile != nullptr) file->setPatches(playFile->getPatches());
    seekToEntry(index_->getVideoOffset(startFrame));

    const double rate = index_->getFrameRate();
    // An unusable rate is stored as 0, which timeSeconds() tests before dividing. With 250 frames
    // at 25 per second the duration is 10 seconds.
    if (rate > 0.0 && std::isfinite(rate)) {
        frameRate_ = rate;
        duration_ = index_->getVideoFrameCount() / rate;
    } else {
        frameRate_ = 0.0;
        duration_ = 0.0;
    }
    return true;
}

bool AviTrickPlayModelStrategy::close() {
    resetChain();
    return true;
}

void AviTrickPlayModelStrategy::seekToEntry(int64_t offset) {
    source_->seekFromBeginning(index_->getMoviOffset() + offset - kEntryBase);
}

void AviTrickPlayModelStrategy::seekToFrame(int32_t frame) {
    // Tested before requireChain(), so a call without an index returns quietly instead of
    // throwing.
    if (frame < 0 || index_ == nullptr) return;
    requireChain();
    resetChain();
    // Trick play (and the return to normal play) goes on from here, not
    // from where the stepping stood before.
    trickPlayFilter_->restartAt(frame);
    // Frame 0 needs no index entry: reading starts at the movi offset.
    if (frame == 0) {
        source_->seekFromBeginning(index_->getMoviOffset());
        getVideoFilter()->setCurrentFrame(0, 0);
        return;
    }
    seekToEntry(index_->getVideoOffset(frame));
    getVideoFilter()->setCurrentFrame(frame, 0);
}

void AviTrickPlayModelStrategy::seek(double percent) {
    // A negative answer from the key frame search moves nothing, since seekToFrame() ignores it.
    if (index_ == nullptr) return;
    // The play model is paused: its chain reads the order of the pictures,
    // and the return to normal play positions it afresh.
    seekToFrame(play_ != nullptr ? play_->keyFrameAtShare(percent) : index_->findKeyFrameAtShare(percent));
}

int32_t AviTrickPlayModelStrategy::currentFrame(int32_t) {
    return trickPlayFilter_ != nullptr ? trickPlayFilter_->getCurrentFrame() : 0;
}

double AviTrickPlayModelStrategy::timeSeconds(int32_t stream) {
    return frameRate_ > 0.0 ? currentFrame(stream) / frameRate_ : 0.0;
}
