/*
 * Stands between the track readers of a file and their common input filter, passing reads and
 * seeks straight on. It keeps no position of its own, so the readers all move that one input, and
 * a reader's seek must be followed by its read before another reader seeks.
 */
#include "mp4/Mpeg4FlexMuxFilter.h"

#include "framework/ZembException.h"
#include "mp4/Mpeg4TrackFilter.h"
#include "players/media/ReadRequest.h"

Mpeg4FlexMuxFilter::Mpeg4FlexMuxFilter() { setClassType("Mpeg4FlexMuxFilter"); }

Mpeg4FlexMuxFilter::~Mpeg4FlexMuxFilter() = default;

void Mpeg4FlexMuxFilter::addTrackFilter(Mpeg4TrackFilter* reader) {
    if (reader == nullptr) return;
    // A second reader with the same track id replaces the first in the map.
    trackFilters_[static_cast<int32_t>(reader->getTrackId())] = reader;
    reader->setInputFilter(this);
}

Mpeg4TrackFilter* Mpeg4FlexMuxFilter::getTrackFilter(int32_t trackId) const {
    auto found = trackFilters_.find(trackId);
    return found == trackFilters_.end() ? nullptr : found->second;
}

// Seeks throw without an input filter, whereas read reports 0 bytes.
Filter& Mpeg4FlexMuxFilter::input(const char* operation) const {
    Filter* source = getInputFilter();
    if (source == nullptr) throw ZembException(std::string("Mpeg4FlexMuxFilter::") + operation + "() no input filter");
    return *source;
}

void Mpeg4FlexMuxFilter::read(ReadRequest& request) {
    if (getInputFilter() == nullptr) {
        request.setReturnedSize(0);
        return;
    }
    getInputFilter()->read(request);
}

int64_t Mpeg4FlexMuxFilter::seekFromBeginning(int64_t position) {
    return input("seekFromBeginning").seekFromBeginning(position);
}

int64_t Mpeg4FlexMuxFilter::seekRelative(int64_t offset) { return input("seekRelative").seekRelative(offset); }

int64_t Mpeg4FlexMuxFilter::getSize() {
    // The cast gives null both for no input and for one that is not a SourceFilter; either way the
    // size is 0.
    auto* source = dynamic_cast<SourceFilter*>(getInputFilter());
    return source == nullptr ? 0 : source->getSize();
}
