#ifndef ZEMB_MP4_MPEG4TRICKPLAYMODELSTRATEGY_H
#define ZEMB_MP4_MPEG4TRICKPLAYMODELSTRATEGY_H

#include <cstdint>
#include <memory>
#include <string>

#include "mp4/Mpeg4Model.h"

// The trick-play model of MP4 movies: fast forward and rewind over the key
// samples of the play model's video track, silent. It reads the play
// model's tree (the file is not parsed again) through a source and chain of
// its own, and lists the play model's video format, so the decoder and the
// renderer opened on it stay as they are.
//
// Each read of its video layer delivers one key sample: from the first key
// sample after the start frame (the last one when none comes after it),
// then one key sample further in the direction per read, until the last
// (forward) or the first (backward) has been delivered. The position is the
// key sample delivered last. A move or a seek (a drag of the progress bar
// during trick play) starts the stepping again there: the next read delivers
// that key sample, and normal play goes on from it.
//
// Opened again at every entry into trick play; what the previous entry made
// is dropped then. It must go before the play model whose tree it reads.
class Mpeg4TrickPlayModelStrategy : public Mpeg4Model {
public:
    Mpeg4TrickPlayModelStrategy();
    ~Mpeg4TrickPlayModelStrategy() override;

    // `otherModel` must be an open Mpeg4PlayModelStrategy; false for any
    // other model and for a video track without key samples. `direction` is
    // CONTROL_TO_MODEL_FASTFORWARD or CONTROL_TO_MODEL_REWIND.
    bool open(const std::string& fileName, int32_t startFrame, MediaModelInterface* otherModel,
              int32_t direction) override;
    // Resets the chain; the source stays open for the next entry.
    bool close() override;
    // A frame beyond the track counts as its last one; a negative one does
    // nothing.
    void seekToFrame(int32_t frame) override;
    void seek(double percent) override;
    // Resets the source and the video layer.
    void resetFilters() override;
    std::unique_ptr<Mpeg4TrackFilter> createTrackFilter() override;

    int32_t getDirection() const { return direction_; }

private:
    int32_t direction_ = 0;
};

#endif
