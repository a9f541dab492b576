#ifndef ZEMB_PLAYERS_MEDIA_AVISYNCLAYERFILTER_H
#define ZEMB_PLAYERS_MEDIA_AVISYNCLAYERFILTER_H

#include <string>

#include "players/media/SyncLayerFilter.h"

class IndexAVI;

// The sync layer of an AVI stream: it stamps video frames from the movie's
// frame rate and audio from its byte rate, both taken from the frame index
// linked as "indexAVI" (not owned).
class AviSyncLayerFilter : public SyncLayerFilter {
public:
    AviSyncLayerFilter();

    // "indexAVI" (an IndexAVI); any other name goes to SyncLayerFilter.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // AVI_VIDEO_CHUNK requests: position / frame rate; any other: position /
    // audio bytes per second; in milliseconds. 0 without an index or without
    // a positive rate, so a movie whose header says nothing of its timing
    // plays its frames without waits instead of never.
    double timeStamp(ReadRequest& request) override;
    // One picture time of the index's frame rate; 0 without a usable one.
    double videoUnitDuration() const override;
    // The audio bytes the index lists; -1 (not known) without an index or
    // without audio entries.
    int64_t audioStreamLength() override;

    void setIndexAVI(IndexAVI* index) { index_ = index; }
    IndexAVI* getIndexAVI() const { return index_; }

private:
    IndexAVI* index_ = nullptr;
};

#endif
