#ifndef ZEMB_MP4_RUNCOLUMN_H
#define ZEMB_MP4_RUNCOLUMN_H

#include <algorithm>
#include <cstdint>
#include <vector>

// One field of a track's samples kept as runs: a run holds the value of its
// first sample, and `Value::shifted(n)` gives the value n samples further on
// (the same value for most fields; the next chunks for chunk numbers). A
// track of a million samples of one size and one duration takes one run,
// and a field that differs from sample to sample one run per sample.
//
// The runs cover samples 0 .. length-1, length being kept by the owner and
// passed in; the writes keep neighbouring runs merged where one continues
// the other. Writes near the end (as the tables of a file write) cost
// constant time; a write in the middle moves the runs after it.
template <class Value>
class RunColumn {
public:
    struct Run {
        uint32_t start;
        Value value;
    };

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
        const uint32_t end = start + count;
        const size_t first = splitAt(start, length);
        const size_t last = splitAt(end, length);
        if (last == first + 1) {
            runs_[first].value = value;
        } else {
            runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first + 1),
                        runs_.begin() + static_cast<std::ptrdiff_t>(last));
            runs_[first].value = value;
        }
        size_t at = first;
        if (at + 1 < runs_.size() && continues(runs_[at], runs_[at + 1].start, runs_[at + 1].value)) {
            runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(at + 1));
        }
        if (at > 0 && continues(runs_[at - 1], start, value)) {
            runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(at));
            --at;
        }
        return at;
    }

    // Drops the samples from length on.
    void truncate(uint32_t length) {
        while (!runs_.empty() && runs_.back().start >= length) runs_.pop_back();
    }

    // Gives back what the runs grew by beyond their number.
    void shrink() { runs_.shrink_to_fit(); }

    // The index of the run that holds the sample; the tables write at the
    // end, so the last run is tried first.
    size_t find(uint32_t sample) const {
        if (!runs_.empty() && sample >= runs_.back().start) return runs_.size() - 1;
        auto after = std::upper_bound(runs_.begin(), runs_.end(), sample,
                                      [](uint32_t s, const Run& run) { return s < run.start; });
        return static_cast<size_t>(after - runs_.begin()) - 1;
    }

    std::vector<Run>& runs() { return runs_; }
    const std::vector<Run>& runs() const { return runs_; }
    uint64_t bytesKept() const { return runs_.capacity() * sizeof(Run); }

private:
    // Whether a run starting at `start` with `value` goes on from `run`.
    static bool continues(const Run& run, uint32_t start, const Value& value) {
        return run.value.shifted(start - run.start) == value;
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

    std::vector<Run> runs_;
};

#endif
