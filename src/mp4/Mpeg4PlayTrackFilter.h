#ifndef ZEMB_MP4_MPEG4PLAYTRACKFILTER_H
#define ZEMB_MP4_MPEG4PLAYTRACKFILTER_H

#include "mp4/Mpeg4TrackFilter.h"

// The track reader of normal play: each read delivers the next
// `samplesPerRead` samples of the track (fewer at its end) as one chunk
// whose buffer comes from the filter's pool and ends in 8 zero bytes, and
// describes the unit in the Mpeg4ReadRequest. The returned size is 1 when
// the unit holds a sample, even one of no bytes (an empty chunk, which the
// decoders pass over as a picture that holds or a silence of no length).
// At the end of the track a read delivers nothing (returned size 0, no
// chunk) until `reset`; when the end came with the last chunk, the reader
// also stands at sample 0 again. A sample that lies outside the byte source
// (a damaged table) counts as one of no bytes, unless every sample after it
// lies outside too: then the file was cut short, and the track ends there.
class Mpeg4PlayTrackFilter : public Mpeg4TrackFilter {
public:
    Mpeg4PlayTrackFilter();

    void read(ReadRequest& request) override;
    void reset() override;
    // Sound of one frame a sample, each frame `frameUnits` long in the
    // track's `timeScale`, decoded at `rate` samples a second: a sample
    // whose duration differs from its frame's (the first only where it is
    // longer) ends its unit, which says how far the sound after it lies from where the frame
    // ends (Chunk::getSoundGapAfter), at most `mostSilence` samples of
    // silence. So the sound keeps the times its table gives it where a
    // join left a part's last frame longer or shorter than it sounds. 0
    // frame units: no such timing (pictures, several frames a sample).
    void setSoundTimes(uint64_t frameUnits, uint32_t rate, uint32_t timeScale, int64_t mostSilence);

private:
    // The samples (per channel) by which the sound after the sample is
    // timed apart from the end of its frame; 0 for most.
    int64_t soundGapAfter(int32_t sample, const SampleRow& row) const;
    // Bytes of the next `samples` samples, fewer samples when they would not
    // fit one chunk; `samples` becomes the count that fits.
    uint64_t unitBytes(int32_t* samples);
    // Moves to the next chunk when the current one is used up; false at the
    // end of the chunks.
    bool enterChunk();
    // Whether the sample, which lies outside the source, and every sample
    // after it do. The run found is kept, so that a run is walked once.
    bool outsideToTheEnd(int32_t sample);

    // The last run of samples outside the source: outsideFrom_ ..
    // outsideUntil_ - 1.
    int32_t outsideFrom_ = 0;
    int32_t outsideUntil_ = 0;
    uint64_t frameUnits_ = 0;
    uint32_t rate_ = 0;
    uint32_t timeScale_ = 0;
    int64_t mostSilence_ = 0;
};

#endif
