/*
 * Turns a request's position into milliseconds using the rates of the linked frame index. The
 * rates are read from the index at each call and not kept here, so linking another index changes
 * the next answer.
 */
#include "players/media/AviSyncLayerFilter.h"

#include <cmath>

#include "framework/ZembException.h"
#include "players/media/IndexAVI.h"
#include "players/media/ReadRequest.h"

namespace {

// A NaN rate fails the comparison and an infinite one the second test, so neither reaches a
// division.
bool usableRate(double rate) { return rate > 0.0 && std::isfinite(rate); }

}  // namespace

AviSyncLayerFilter::AviSyncLayerFilter() { setClassType("AviSyncLayerFilter"); }

void AviSyncLayerFilter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "indexAVI") {
        SyncLayerFilter::addObjectPointer(linkName, object);
        return;
    }
    auto* index = dynamic_cast<IndexAVI*>(object);
    // A null object passes and unlinks the index; an object of another type throws before index_
    // changes.
    if (object != nullptr && index == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "AviSyncLayerFilter::addObjectPointer indexAVI is not an IndexAVI: " +
                                         object->getName());
    }
    index_ = index;
}

double AviSyncLayerFilter::timeStamp(ReadRequest& request) {
    if (index_ == nullptr) return 0.0;
    const auto position = static_cast<double>(request.getPosition());
    if (request.getType() == AVI_VIDEO_CHUNK) {
        const double rate = index_->getFrameRate();
        // Position counts frames here: 50 at 25 frames per second gives 2000 ms.
        return usableRate(rate) ? (1.0 / rate) * 1000.0 * position : 0.0;
    }
    const double rate = index_->getAudioBytesPerSecond();
    // Position counts bytes here: 88200 at 176400 bytes per second gives 500 ms.
    return usableRate(rate) ? position / rate * 1000.0 : 0.0;
}

double AviSyncLayerFilter::videoUnitDuration() const {
    if (index_ == nullptr) return 0.0;
    const double rate = index_->getFrameRate();
    return usableRate(rate) ? 1000.0 / rate : 0.0;
}

int64_t AviSyncLayerFilter::audioStreamLength() {
    // An index without audio entries knows nothing of the sound's length.
    if (index_ == nullptr || index_->getAudioCount() == 0) return -1;
    return index_->getAudioTotalBytes();
}
