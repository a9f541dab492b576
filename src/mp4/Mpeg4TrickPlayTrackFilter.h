#ifndef ZEMB_MP4_MPEG4TRICKPLAYTRACKFILTER_H
#define ZEMB_MP4_MPEG4TRICKPLAYTRACKFILTER_H

#include <cstdint>

#include "mp4/Mpeg4TrackFilter.h"

// The track reader of fast forward and rewind: each read delivers one key
// sample (a sync row of the table) and steps one sync row in its direction,
// CONTROL_TO_MODEL_FASTFORWARD forward, CONTROL_TO_MODEL_REWIND backward.
// After `seekToSample` (i) the first read delivers the first key sample
// after i (the last one when none comes after it), in either direction.
// Forward ends once the last sync row was delivered, backward once the
// first was; then, and for any other direction or a track without key
// samples, a read delivers nothing (returned size 0, chunk untouched). A key
// sample that lies outside the file (a damaged chunk offset) is passed over
// in either direction.
//
// After `restartAt` (i) the stepping goes on from i itself: the first read
// delivers the key sample at i, or the next one in the direction when i is
// none.
class Mpeg4TrickPlayTrackFilter : public Mpeg4TrackFilter {
public:
    Mpeg4TrickPlayTrackFilter();

    void read(ReadRequest& request) override;
    void reset() override;
    int32_t seekToSample(int32_t sample) override;
    // A seek in trick play: the stepping starts again at the sample.
    void restartAt(int32_t sample);

    void setDirection(int32_t direction) { direction_ = direction; }
    int32_t getDirection() const { return direction_; }
    int32_t getSyncIndex() const { return syncIndex_; }

private:
    // The sync row to deliver and the step after it; false when the
    // direction has nothing more to deliver.
    bool nextSyncRow(int32_t* row);
    // False when the file cannot deliver the whole sample.
    bool deliver(Mpeg4ReadRequest& request, int32_t sample);

    bool backwardEndReached_ = false;
    int32_t direction_ = 0;
    int32_t syncIndex_ = 0;
};

#endif
