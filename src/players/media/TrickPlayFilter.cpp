/*
 * Each read first picks a key frame through the index, which also moves the current frame there,
 * then seeks the input to that chunk and passes the request on. Setting the position decides
 * through includeCurrent_ whether the next search may land on the frame set or has to leave it.
 */
#include "players/media/TrickPlayFilter.h"

#include <algorithm>
#include <limits>

#include "framework/ZembException.h"
#include "players/media/IndexAVI.h"
#include "players/media/ReadRequest.h"

TrickPlayFilter::TrickPlayFilter() { setClassType("TrickPlayFilter"); }

void TrickPlayFilter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "indexAVI") {
        Filter::addObjectPointer(linkName, object);
        return;
    }
    auto* index = dynamic_cast<IndexAVI*>(object);
    // A null object passes this check and unlinks the index.
    if (object != nullptr && index == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "TrickPlayFilter::addObjectPointer indexAVI is not an IndexAVI: " +
                                         object->getName());
    }
    index_ = index;
}

void TrickPlayFilter::setCurrentFrame(int32_t frame, int32_t) {
    currentFrame_.store(frame, std::memory_order_relaxed);
    includeCurrent_ = false;
}

void TrickPlayFilter::restartAt(int32_t frame) {
    currentFrame_.store(frame, std::memory_order_relaxed);
    includeCurrent_ = true;
}

int32_t TrickPlayFilter::steppedFrame(int32_t step) const {
    // Added in 64 bits, so a step past the largest frame is clamped instead of overflowing.
    // Rewinding from frame 0 gives -1, the lowest value searched from.
    const int64_t frame = static_cast<int64_t>(currentFrame_.load(std::memory_order_relaxed)) + step;
    return static_cast<int32_t>(std::clamp<int64_t>(frame, -1, std::numeric_limits<int32_t>::max()));
}

int64_t TrickPlayFilter::nextKeyFrameOffset() {
    if (index_ == nullptr) return -1;
    // At frame 10 the search starts at 11 or 9, but at 10 itself after restartAt().
    const int32_t step = includeCurrent_ ? 0 : 1;
    int32_t key = 0;
    if (trickPlayMode_ == fastForward) {
        key = index_->findNextKeyFrame(steppedFrame(step));
    } else if (trickPlayMode_ == rewind) {
        key = index_->findPreviousKeyFrame(steppedFrame(-step));
    }
    // Entry 0 ends rewinding: it is where the movie starts anyway. Only a
    // restart there shows it.
    if (key < 0 || (key == 0 && !includeCurrent_)) return -1;
    // Cleared only once a key frame is taken, so a search that finds none leaves the restart
    // pending.
    includeCurrent_ = false;
    currentFrame_.store(key, std::memory_order_relaxed);
    return index_->getVideoOffset(key) - 12;
}

void TrickPlayFilter::read(ReadRequest& request) {
    const int64_t offset = nextKeyFrameOffset();
    Filter* input = getInputFilter();
    if (offset < 0 || input == nullptr) {
        request.setChunk(nullptr);
        request.setReturnedSize(0);
        return;
    }
    try {
        // An offset of 0 or more means index_ is set. The seek must precede the read, which
        // delivers from where the input stands.
        input->seekFromBeginning(index_->getMoviOffset() + offset);
        input->read(request);
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ExecutionException("TrickPlayFilter::read unknown exception");
    }
}
