#include "mp4/Mpeg4SyncLayerFilter.h"

#include <algorithm>

#include "mp4/TrackAtom.h"

namespace {

const int32_t kVideoSamplesPerRead = 1;
const int32_t kAudioSamplesPerRead = 5;

}  // namespace

Mpeg4SyncLayerFilter::Mpeg4SyncLayerFilter() { setClassType("Mpeg4SyncLayerFilter"); }

Mpeg4SyncLayerFilter::~Mpeg4SyncLayerFilter() = default;

void Mpeg4SyncLayerFilter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "indexAVI") return;
    SyncLayerFilter::addObjectPointer(linkName, object);
}

// The caller's request goes down as this layer's own Mpeg4ReadRequest, so
// that the track reader sees how many samples to bring and describes them.
void Mpeg4SyncLayerFilter::read(ReadRequest& request) {
    request_.copy(request);
    request_.setTimePerByte(0.0);
    const bool video = getChunkType() == MPEG4_VIDEO_CHUNK;
    if (video) {
        request_.setSamplesPerRead(kVideoSamplesPerRead);
        readVideo(request_);
    } else {
        request_.setSamplesPerRead(kAudioSamplesPerRead);
        readAudio(request_);
    }
    if (video && request_.getReturnedSize() > 0) {
        currentSample_.store(request_.getSampleIndex(), std::memory_order_release);
        if (Chunk* chunk = request_.getChunk()) {
            const int32_t sample = request_.getSampleIndex();
            chunk->setStartsReordering(std::binary_search(reorderingKeys_.begin(), reorderingKeys_.end(), sample));
            chunk->setStartsInOrder(std::binary_search(inOrderKeys_.begin(), inOrderKeys_.end(), sample));
            stampShownTime(*chunk, sample);
        }
    }
    request.copy(request_);
}

void Mpeg4SyncLayerFilter::stampShownTime(Chunk& chunk, int32_t sample) {
    // The decode times count the reordering delay, which the least offset
    // stands for: a picture shown as it is decoded has that offset. A
    // picture hidden before the movie's first is stamped only to be passed
    // over; after a seek the times before 0 are the file's, and a key
    // picture decoded before 0 may be shown at 0 (the last reference of a
    // part joined to the next, whose key picture is decoded a gap later).
    if (sampleTable_ == nullptr || timeScale_ == 0 || sample < 0 || sample >= sampleTable_->getComposedSampleCount() ||
        (chunk.getTime() < 0.0 && hiddenUnits_ > 0)) {
        return;
    }
    if (!leastOffsetKnown_) {
        composed_ = sampleTable_->hasCompositionOffsets();
        leastOffset_ = sampleTable_->leastCompositionOffset();
        leastOffsetKnown_ = true;
    }
    const uint32_t stored = sampleTable_->getCompositionOffset(sample);
    if (!composed_ || stored == kUnsetRowField) return;
    const int64_t offset = static_cast<int32_t>(stored);
    chunk.setShownTime(chunk.getTime() + static_cast<double>(offset - leastOffset_) / timeScale_ * 1000.0);
}

void Mpeg4SyncLayerFilter::reset() {
    SyncLayerFilter::reset();
    time_ = startTime_;
    unitsBefore_ = 0;
    currentSample_.store(0, std::memory_order_release);
    firstUnit_ = true;
}

// A unit is stamped with the time of its first byte or picture: the time
// the units before it last. A time scale of 0 stamps every unit at 0 rather
// than dividing by it.
double Mpeg4SyncLayerFilter::timeStamp(ReadRequest& request) {
    auto* unit = dynamic_cast<Mpeg4ReadRequest*>(&request);
    if (unit == nullptr) return time_;
    const bool sound = request.getType() == MPEG4_AUDIO_CHUNK;
    double increment = 0.0;
    const bool first = firstUnit_;
    if (firstUnit_) {
        firstUnit_ = false;
        timePerByte_ = unit->getTimePerByte();
    } else {
        if (!sound) unitsBefore_ += static_cast<uint32_t>(previousRow_.decDelta);
        if (timeScale_ != 0) {
            increment = sound ? previousBytes_ * timePerByte_ : static_cast<double>(previousRow_.decDelta);
            increment = increment / static_cast<double>(timeScale_) * 1000.0;
        }
    }
    previousBytes_ = request.getReturnedSize();
    time_ += increment;
    previousRow_ = unit->getSampleRow();
    if (sound || timeScale_ == 0) return time_;
    if (unitsBefore_ >= hiddenUnits_) return first ? time_ + firstUnitLater_ : time_;
    const double before = static_cast<double>(hiddenUnits_ - unitsBefore_) / static_cast<double>(timeScale_) * 1000.0;
    return -std::max(before, 1.0);
}

double Mpeg4SyncLayerFilter::videoUnitDuration() const {
    if (timeScale_ == 0 || previousRow_.decDelta <= 0) return 0.0;
    return static_cast<double>(previousRow_.decDelta) / static_cast<double>(timeScale_) * 1000.0;
}

int32_t Mpeg4SyncLayerFilter::getSampleCount() const {
    return sampleTable_ != nullptr && sampleTable_->isIndexed() ? sampleTable_->getSampleCount() : 0;
}

double Mpeg4SyncLayerFilter::getCurrentTime() const {
    const double rate = track_ == nullptr ? 0.0 : track_->getFrameRate();
    return rate > 0.0 ? currentSample_.load(std::memory_order_acquire) / rate : 0.0;
}
