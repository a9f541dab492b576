/*
 * Sets up and steers a video-only chain that reads key samples out of a movie tree another model
 * has already parsed. open() takes the track from the play model, gives the chain a source of its
 * own and places the track reader at the start frame. seekToFrame() and seek() move that same
 * reader later, and the reader does the stepping from key sample to key sample.
 */
#include "mp4/Mpeg4TrickPlayModelStrategy.h"

#include <algorithm>

#include "framework/ZembException.h"
#include "mp4/Mpeg4PlayModelStrategy.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/Mpeg4TrickPlayTrackFilter.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/media/SourceFilter.h"

Mpeg4TrickPlayModelStrategy::Mpeg4TrickPlayModelStrategy() { setClassType("Mpeg4TrickPlayModelStrategy"); }

Mpeg4TrickPlayModelStrategy::~Mpeg4TrickPlayModelStrategy() { dropFilters(); }

// The direction is copied into the reader when it is made, so direction_ must hold the new value
// before open() builds the chain.
std::unique_ptr<Mpeg4TrackFilter> Mpeg4TrickPlayModelStrategy::createTrackFilter() {
    auto reader = std::make_unique<Mpeg4TrickPlayTrackFilter>();
    reader->setDirection(direction_);
    return reader;
}

bool Mpeg4TrickPlayModelStrategy::open(const std::string& fileName, int32_t startFrame,
                                       MediaModelInterface* otherModel, int32_t direction) {
    requireChain(false);
    auto* play = dynamic_cast<Mpeg4PlayModelStrategy*>(otherModel);
    TrackAtom* track = play != nullptr ? play->getVideoTrack() : nullptr;
    SampleTable* table = track != nullptr ? track->getSampleTable() : nullptr;
    // Without key samples there is nothing to step over.
    if (table == nullptr || table->getSampleCount() == 0 || table->getSyncCount() == 0) return false;

    // The checks above return before this point, so a refused open leaves the former entry's
    // filters and formats in place.
    dropFilters();
    clearVideoFormats();
    resetFilters();
    direction_ = direction;
    openSource(fileName);
    setMovie(play->getMovie());
    if (play->sharedVideoFormat() != nullptr) {
        addVideoFormat(play->sharedVideoFormat());
        setVideoStream(0);
    }

    takeVideoTrack(*track, *makeSyncFilter(getVideoFilterReference(), "videoFilterReference"));
    // Positions and shares are the movie's, as in normal play.
    setVideoDelay(play->getVideoDelay());
    setVideoSkip(play->getVideoSkip());
    // The sample count is at least 1 here, so the bounds are in order: frame 500 of a track of 300
    // samples becomes 299.
    const int32_t start = std::clamp(startFrame, 0, table->getSampleCount() - 1);
    // The reset comes first because seekToSample() places the reader but leaves its end flags as
    // they are.
    getVideoTrackFilter()->reset();
    getVideoTrackFilter()->seekToSample(start);
    setPositionFrame(start);
    return true;
}

void Mpeg4TrickPlayModelStrategy::seekToFrame(int32_t frame) {
    auto* reader = dynamic_cast<Mpeg4TrickPlayTrackFilter*>(getVideoTrackFilter());
    if (reader == nullptr || frame < 0) return;
    const int32_t count = reader->getSampleCount();
    if (count <= 0) return;
    frame = std::min(frame, count - 1);
    for (const auto& layer : getSyncFilters()) layer->reset();
    // Unlike seekToSample(), restartAt() also clears the end flags, so a seek works after the
    // stepping has run out.
    reader->restartAt(frame);
    setPositionFrame(frame);
}

void Mpeg4TrickPlayModelStrategy::seek(double percent) {
    // A negative frame means there is nowhere to go, and the position stays.
    const int32_t key = getFrameFromFilePercentage(percent);
    if (key >= 0) seekToFrame(key);
}

bool Mpeg4TrickPlayModelStrategy::close() {
    resetFilters();
    clearVideoFormats();
    clearAudioFormats();
    return true;
}

void Mpeg4TrickPlayModelStrategy::resetFilters() {
    Mpeg4Model::resetFilters();
    if (getVideoFilter() != nullptr) getVideoFilter()->reset();
}
