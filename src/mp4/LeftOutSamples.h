#ifndef ZEMB_MP4_LEFTOUTSAMPLES_H
#define ZEMB_MP4_LEFTOUTSAMPLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "mp4/SampleTable.h"

class TrackAtom;

// The samples of a track whose bytes lie past the end of the file: their
// chunk offsets or sizes are damaged (shuffled tables), and the track
// readers pass them over (or end the track before them where the rest of
// it lies outside too). Each run of them is told once, with the samples
// and the times it covers, rather than once per sample; a track with
// thousands of runs is told by its first few and a count.
class LeftOutSamples {
public:
    // Runs told one by one; the rest are counted.
    static constexpr size_t mostRunsTold = 8;

    // The samples of the track's table that end beyond `fileSize` bytes.
    LeftOutSamples(const TrackAtom& track, uint64_t fileSize);

    bool empty() const { return found_.samples == 0; }
    // One line per run told, and one for the runs after them: "video track
    // 1: pictures 93-249 (3.72-9.96 s) lie past the end of the file (515910
    // bytes); they are left out".
    std::vector<std::string> logLines() const;
    // In the user's words: "its pictures 93-249 (3.72-9.96 s) lie past the
    // end of the file; they are left out".
    std::string note() const;

private:
    // "93-249 (3.72-9.96 s)" or "4 (0.16 s)"; listed: "93-249 at 3.72-9.96 s".
    std::string describe(size_t run, bool listed) const;
    // "pictures" or "picture", "sound samples" ...
    std::string kind(int64_t count) const;

    SampleTable::RunsBeyond found_;
    // The decoding times of each run's first and last samples, in seconds.
    std::vector<double> firstTimes_;
    std::vector<double> lastTimes_;
    std::string handlerType_;
    uint32_t trackId_ = 0;
    uint64_t fileSize_ = 0;
};

#endif
