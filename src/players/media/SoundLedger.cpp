/*
 * Records the written sound as a run-length list of movie bytes and silence, and answers questions
 * about the newest bytes by walking it from the back. Adding extends the last run or starts
 * another and lets old runs go; movieAmongLast only reads, while takeBack walks the same way and
 * removes what it passes. Both cap their answer at the movie bytes counted since the restart.
 */
#include "players/media/SoundLedger.h"

#include <algorithm>

void SoundLedger::restart() {
    // The runs are relabelled, not cleared, since the device may still hold their bytes.
    for (Run& run : runs_) run.movie = false;
    movieWritten_ = 0;
}

void SoundLedger::add(bool movie, int64_t bytes) {
    if (bytes <= 0) return;
    written_ += bytes;
    if (movie) movieWritten_ += bytes;
    if (!runs_.empty() && runs_.back().movie == movie) {
        runs_.back().bytes += bytes;
    } else {
        runs_.push_back({movie, bytes});
    }
    runBytes_ += bytes;
    // The oldest run goes only if the rest still cover keptBytes_: with 100 to keep, runs of 60,
    // 70 and 40 lose the 60 (110 remain) but not the 70.
    while (runs_.size() > 1 && runBytes_ - runs_.front().bytes >= keptBytes_) {
        runBytes_ -= runs_.front().bytes;
        runs_.pop_front();
    }
}

int64_t SoundLedger::movieAmongLast(int64_t held) const {
    int64_t left = std::min(std::max<int64_t>(held, 0), written_);
    int64_t movie = 0;
    for (auto run = runs_.rbegin(); run != runs_.rend() && left > 0; ++run) {
        const int64_t part = std::min(left, run->bytes);
        if (run->movie) movie += part;
        left -= part;
    }
    // Beyond the runs kept lies only sound long played; a device that
    // claims to hold more holds the movie's, as far as it was written.
    if (left > 0 && !runs_.empty() && runs_.front().movie) movie += left;
    return std::min(movie, movieWritten_);
}

int64_t SoundLedger::takeBack(int64_t bytes) {
    int64_t left = std::min(std::max<int64_t>(bytes, 0), written_);
    written_ -= left;
    int64_t movie = 0;
    bool earliestMovie = false;
    while (left > 0 && !runs_.empty()) {
        Run& run = runs_.back();
        const int64_t part = std::min(left, run.bytes);
        // Noted before the run can be popped, as the remainder below is judged by it.
        earliestMovie = run.movie;
        if (run.movie) movie += part;
        run.bytes -= part;
        runBytes_ -= part;
        left -= part;
        if (run.bytes == 0) runs_.pop_back();
    }
    // Beyond the runs kept, as movieAmongLast reckons it.
    if (left > 0 && earliestMovie) movie += left;
    movie = std::min(movie, movieWritten_);
    movieWritten_ -= movie;
    return movie;
}
