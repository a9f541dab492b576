#ifndef ZEMB_MP4_RUNCOLUMN_H
#define ZEMB_MP4_RUNCOLUMN_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "mp4/TableAllocator.h"

// 9999 marks a field that no table of the file has set.
constexpr uint32_t kUnsetRowField = 9999;

// A field whose value is the same for every sample of a run.
template <class T>
struct SameValue {
    T value = static_cast<T>(kUnsetRowField);
    SameValue shifted(uint64_t) const { return *this; }
    bool operator==(const SameValue& other) const { return value == other.value; }
};

// One field of a track's samples kept as runs: a run holds the value of its
// first sample, and `Value::shifted(n)` gives the value n samples further on
// (the same value for most fields; the next chunks for chunk numbers). A
// track of a million samples of one size and one duration takes one run,
// and a field that differs from sample to sample one run per sample.
//
// The runs cover samples 0 .. length-1, length being kept by the owner and
// passed in; the writes keep neighbouring runs merged where one continues
// the other. Writes near the end (as the tables of a file write) cost
// constant time; a write in the middle moves the runs after it. A table
// box's entries go in as one write (assignPieces), so a box of a million
// entries moves the runs after it once, not a million times. The runs of a
// long track take megabytes (TableAllocator).
template <class Value>
class RunColumn {
public:
    struct Run {
        uint32_t start;
        Value value;
    };
    using Runs = std::vector<Run, TableAllocator<Run>>;

    Value at(uint32_t sample) const {
        const Run& run = runs_[find(sample)];
        return run.value.shifted(sample - run.start);
    }

    // The samples added from `length` on take the unset value.
    void grow(uint32_t length) {
        if (runs_.empty() || !continues(runs_.back(), length, Value())) runs_.push_back(Run{length, Value()});
    }

    // Samples start .. start+count-1 take `value` (shifted along them);
    // they must lie below length. Answers the index of the run that holds
    // sample start.
    size_t assign(uint32_t start, uint32_t count, const Value& value, uint32_t length) {
        if (count == 0) return find(start);
        if (!runs_.empty() && start >= runs_.back().start) return assignInLast(start, count, value, length);
        const uint32_t end = start + count;
        const size_t first = splitAt(start, length);
        const size_t last = splitAt(end, length);
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first + 1),
                    runs_.begin() + static_cast<std::ptrdiff_t>(last));
        runs_[first].value = value;
        return mergeAround(first);
    }

    // Samples start .. start+count-1 take the pieces `next()` gives in
    // turn, `pieces` of them: each a pair of a sample count and the value of
    // its first sample (shifted along its samples). The counts add up to
    // count; the samples lie below length. Answers the index of the run
    // that holds sample start.
    template <class Next>
    size_t assignPieces(uint32_t start, uint32_t count, size_t pieces, Next next, uint32_t length) {
        if (count == 0) return find(start);
        const size_t first = splitAt(start, length);
        const size_t last = splitAt(start + count, length);
        // The runs after the range: as a file's tables write, one or none.
        const std::vector<Run> after(runs_.begin() + static_cast<std::ptrdiff_t>(last), runs_.end());
        runs_.resize(first);
        runs_.reserve(first + pieces + after.size());
        uint32_t at = start;
        for (size_t piece = 0; piece < pieces; ++piece) {
            const std::pair<uint32_t, Value> made = next();
            if (made.first == 0) continue;
            append(at, made.second);
            at += made.first;
        }
        for (const Run& run : after) append(run.start, run.value);
        return find(start);
    }

    // Appends a run from `start` (after every run) unless it continues the
    // last one.
    void append(uint32_t start, const Value& value) {
        if (runs_.empty() || !continues(runs_.back(), start, value)) runs_.push_back(Run{start, value});
    }

    // Drops the samples from length on.
    void truncate(uint32_t length) {
        while (!runs_.empty() && runs_.back().start >= length) runs_.pop_back();
    }

    // Gives back what the runs grew by beyond their number, when that is
    // worth a copy.
    void shrink() {
        if (runs_.capacity() - runs_.size() > runs_.size() / 8) runs_.shrink_to_fit();
    }

    // The index of the run that holds the sample; the tables write at the
    // end, so the last run is tried first.
    size_t find(uint32_t sample) const {
        if (!runs_.empty() && sample >= runs_.back().start) return runs_.size() - 1;
        auto after = std::upper_bound(runs_.begin(), runs_.end(), sample,
                                      [](uint32_t s, const Run& run) { return s < run.start; });
        return static_cast<size_t>(after - runs_.begin()) - 1;
    }

    Runs& runs() { return runs_; }
    const Runs& runs() const { return runs_; }
    uint64_t bytesKept() const { return runs_.capacity() * sizeof(Run); }

private:
    // Whether a run starting at `start` with `value` goes on from `run`.
    static bool continues(const Run& run, uint32_t start, const Value& value) {
        return run.value.shifted(start - run.start) == value;
    }

    // assign where sample start lies in the last run, as a table box's
    // entries write one after another: the runs only grow at the end.
    size_t assignInLast(uint32_t start, uint32_t count, const Value& value, uint32_t length) {
        const Run last = runs_.back();
        const uint32_t end = start + count;
        size_t at = runs_.size() - 1;
        if (last.start == start) {
            runs_[at].value = value;
        } else {
            runs_.push_back(Run{start, value});
            ++at;
        }
        if (end < length) runs_.push_back(Run{end, last.value.shifted(end - last.start)});
        return mergeAround(at);
    }

    // Merges run `at` with the runs beside it where one goes on from the
    // other; answers where run `at` ends up.
    size_t mergeAround(size_t at) {
        if (at + 1 < runs_.size() && continues(runs_[at], runs_[at + 1].start, runs_[at + 1].value)) {
            runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(at + 1));
        }
        if (at > 0 && continues(runs_[at - 1], runs_[at].start, runs_[at].value)) {
            runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(at));
            --at;
        }
        return at;
    }

    // The index of the run that starts at sample p, splitting the run that
    // holds it; the number of runs when p is the length.
    size_t splitAt(uint32_t p, uint32_t length) {
        if (p >= length) return runs_.size();
        const size_t k = find(p);
        if (runs_[k].start == p) return k;
        const Run tail{p, runs_[k].value.shifted(p - runs_[k].start)};
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(k + 1), tail);
        return k + 1;
    }

    Runs runs_;
};

#endif
