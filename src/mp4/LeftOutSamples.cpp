/*
 * Finds the runs of a track's samples that end beyond the file's size and words them for a log and
 * for the user. The constructor does all the work on the sample table; logLines and note only
 * format what it kept, through describe and kind. The kept runs and the two lists of times run in
 * parallel, so one index serves all three.
 */
#include "mp4/LeftOutSamples.h"

#include <algorithm>
#include <cstdio>

#include "mp4/TrackAtom.h"

namespace {

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

LeftOutSamples::LeftOutSamples(const TrackAtom& track, uint64_t fileSize)
    : handlerType_(track.getHandlerType()), trackId_(track.getTrackId()), fileSize_(fileSize) {
    const SampleTable* table = track.getSampleTable();
    // Without an indexed table, or with a file size of 0, nothing is searched and no times are
    // worked out.
    if (table == nullptr || !table->isIndexed() || fileSize == 0) return;
    // The runs returned are capped, while runCount and samples cover the rest too; logLines and
    // note subtract to tell what is not listed.
    found_ = table->findRunsEndingBeyond(fileSize, mostRunsTold);
    // One walk over the durations up to the last run told gives the times.
    const uint32_t scale = track.getTimeScale();
    SampleTable::DeltaWalk walk(*table);
    uint64_t units = 0;
    int32_t sample = 0;
    // Gives the time at which a sample starts. The sum and the position carry over between calls,
    // so the samples must be asked for in rising order. With durations of 40 units at a scale of
    // 1000, sample 93 starts at 93 * 40 / 1000 = 3.72 s.
    const auto timeOf = [&](int32_t wanted) {
        for (; sample < wanted; ++sample) units += static_cast<uint32_t>(walk.next());
        return scale == 0 ? 0.0 : static_cast<double>(units) / scale;
    };
    for (const SampleTable::SampleRun& run : found_.runs) {
        firstTimes_.push_back(timeOf(run.first));
        // The last sample is inclusive: a run of 157 from 93 ends at 249.
        lastTimes_.push_back(timeOf(run.first + run.count - 1));
    }
}

std::string LeftOutSamples::kind(int64_t count) const {
    const bool one = count == 1;
    if (handlerType_ == "vide") return one ? "picture" : "pictures";
    if (handlerType_ == "soun") return one ? "sound sample" : "sound samples";
    return one ? "sample" : "samples";
}

std::string LeftOutSamples::describe(size_t run, bool listed) const {
    const SampleTable::SampleRun& r = found_.runs[run];
    const bool one = r.count == 1;
    const std::string samples = one ? std::to_string(r.first)
                                    : std::to_string(r.first) + "-" + std::to_string(r.first + r.count - 1);
    const std::string times =
        one ? seconds(firstTimes_[run]) + " s" : seconds(firstTimes_[run]) + "-" + seconds(lastTimes_[run]) + " s";
    return listed ? samples + " at " + times : samples + " (" + times + ")";
}

std::vector<std::string> LeftOutSamples::logLines() const {
    std::vector<std::string> lines;
    const std::string track = (handlerType_ == "vide"   ? "video track "
                               : handlerType_ == "soun" ? "sound track "
                                                        : "track ") +
                              std::to_string(trackId_) + ": ";
    const std::string where = " past the end of the file (" + std::to_string(fileSize_) + " bytes)";
    for (size_t run = 0; run < found_.runs.size(); ++run) {
        const int32_t count = found_.runs[run].count;
        lines.push_back(track + kind(count) + " " + describe(run, false) + (count == 1 ? " lies" : " lie") + where +
                        "; " + (count == 1 ? "it is" : "they are") + " left out");
    }
    // With 12 runs found and 8 kept, one closing line tells of the other 4, and its sample count
    // is the total less the samples already told.
    const int64_t moreRuns = found_.runCount - static_cast<int64_t>(found_.runs.size());
    if (moreRuns > 0) {
        int64_t told = 0;
        for (const SampleTable::SampleRun& run : found_.runs) told += run.count;
        lines.push_back(track + std::to_string(moreRuns) + " more runs of " + std::to_string(found_.samples - told) +
                        " " + kind(found_.samples - told) + " in all lie" + where + "; they are left out");
    }
    return lines;
}

std::string LeftOutSamples::note() const {
    if (empty()) return {};
    if (found_.runCount == 1) {
        const bool one = found_.samples == 1;
        return "its " + kind(found_.samples) + " " + describe(0, false) + (one ? " lies" : " lie") +
               " past the end of the file; " + (one ? "it is" : "they are") + " left out";
    }
    std::string runs;
    // The note names at most three runs, fewer than the log does: of 5 runs it names 3 and adds
    // "and 2 more runs".
    const size_t named = std::min<size_t>(found_.runs.size(), 3);
    for (size_t run = 0; run < named; ++run) runs += (run == 0 ? "" : ", ") + describe(run, true);
    const int64_t more = found_.runCount - static_cast<int64_t>(named);
    if (more > 0) runs += " and " + std::to_string(more) + (more == 1 ? " more run" : " more runs");
    // A single run has returned above, so the plural is asked for whatever the count.
    return std::to_string(found_.samples) + " of its " + kind(2) + " lie past the end of the file: " + runs +
           "; they are left out";
}
