/*
 * Stores sample sizes as runs sorted by start, where a run's end is implied: the next run's start
 * or, for the last, the length the caller passes. Lookups go through find to a run, then to its
 * one size or into the literal array. Both assign methods split the runs at the range's two ends,
 * replace what lies between and join equal neighbours. They leave bytesBefore stale or zero in
 * runs from the range on, so the owner must chain it again. literals_, sums_ and literalTotal_
 * describe one append-only array and must change together.
 */
#include "mp4/SizeColumn.h"

#include <algorithm>

#include "mp4/TableEntries.h"

// The tables write at the end, so the last run is tried first.
size_t SizeColumn::find(uint32_t sample) const {
    if (!runs_.empty() && sample >= runs_.back().start) return runs_.size() - 1;
    // The run before the first one starting past the sample holds it: with starts 0, 10 and 30,
    // sample 12 stops at index 2 and gives 1. This relies on some run starting at or before the
    // sample.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), sample,
                                        [](uint32_t s, const Run& run) { return s < run.start; });
    return static_cast<size_t>(after - runs_.begin()) - 1;
}

uint32_t SizeColumn::sizeAt(uint32_t sample) const {
    const Run& run = runs_[find(sample)];
    if (run.literal == unsized) return unset;
    if (run.literal == uniform) return run.size;
    return literals_[run.literal + (sample - run.start)];
}

uint64_t SizeColumn::bytesInRun(size_t k, uint32_t sample) const {
    const Run& run = runs_[k];
    const uint32_t samples = sample - run.start;
    if (run.literal == unsized) return 0;
    if (run.literal == uniform) return uint64_t{samples} * run.size;
    return literalSum(run.literal, run.literal + samples);
}

uint64_t SizeColumn::literalPrefix(uint32_t at) const {
    // The end needs its own case: 128 literals have sums_[0] and sums_[1] only, so 128 / 64 would
    // index past them.
    if (at == literals_.size()) return literalTotal_;
    uint64_t sum = sums_[at / sumEvery];
    // For at = 200, sums_[3] covers 0 to 191 and the loop adds 192 to 199.
    for (uint32_t i = at - at % sumEvery; i < at; ++i) sum += literals_[i];
    return sum;
}

uint64_t SizeColumn::literalSum(uint32_t from, uint32_t to) const {
    // Under 64 sizes, adding them directly costs no more than finding one prefix.
    if (to - from < sumEvery) {
        uint64_t sum = 0;
        for (uint32_t i = from; i < to; ++i) sum += literals_[i];
        return sum;
    }
    return literalPrefix(to) - literalPrefix(from);
}

// Call with the length before growth. A trailing unsized run needs no change, as it has no stored
// end.
void SizeColumn::grow(uint32_t length) {
    if (runs_.empty() || runs_.back().literal != unsized) runs_.push_back(Run{length, unset, 0, unsized});
}

size_t SizeColumn::splitAt(uint32_t p, uint32_t length) {
    if (p >= length) return runs_.size();
    const size_t k = find(p);
    if (runs_[k].start == p) return k;
    Run tail = runs_[k];
    tail.start = p;
    tail.bytesBefore = static_cast<uint32_t>(runs_[k].bytesBefore + bytesInRun(k, p));
    // Only a real literal index moves with the split, uniform and unsized being the two highest
    // values: a run at start 100, literal 40, split at 130 gives a tail at literal 70.
    if (tail.literal < unsized) tail.literal += p - runs_[k].start;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(k + 1), tail);
    return k + 1;
}

size_t SizeColumn::mergeAround(size_t k) {
    // The following run goes first, while k still names the right entry. Literal runs never merge,
    // even when adjacent.
    if (k + 1 < runs_.size() && sameSize(runs_[k], runs_[k + 1])) {
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(k + 1));
    }
    if (k > 0 && sameSize(runs_[k - 1], runs_[k])) {
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(k));
        --k;
    }
    return k;
}

size_t SizeColumn::assign(uint32_t start, uint32_t count, uint32_t size, uint32_t length) {
    if (count == 0) return find(start);
    const size_t first = splitAt(start, length);
    // Splitting the later point second keeps first valid, since an insertion shifts only the
    // entries behind it.
    const size_t last = splitAt(start + count, length);
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first + 1),
                runs_.begin() + static_cast<std::ptrdiff_t>(last));
    runs_[first] = Run{start, size, runs_[first].bytesBefore, uniform};
    return mergeAround(first);
}

// Sizes that repeat (sound frames of a few sizes) go in as runs when the
// runs take less than half the room of the sizes themselves.
size_t SizeColumn::assignEach(uint32_t start, const unsigned char* entries, uint32_t count, uint32_t length) {
    if (count == 0) return find(start);
    // Sizes a later box wrote over stay behind until they outnumber the
    // samples: a file of many size boxes holds no more than twice its rows.
    if (literals_.size() + count > 2 * uint64_t{length}) keepLiveLiterals(length);
    size_t runs = 1;
    for (uint32_t i = 1; i < count; ++i) runs += tableWord(entries, i) != tableWord(entries, i - 1) ? 1 : 0;
    const size_t first = splitAt(start, length);
    const size_t last = splitAt(start + count, length);
    // The runs after the range: as a file's tables write, one or none.
    const std::vector<Run> after(runs_.begin() + static_cast<std::ptrdiff_t>(last), runs_.end());
    runs_.resize(first);
    // A Run takes 16 bytes, so 800 entries allow up to 100 runs; fewer than 8 entries always
    // become literals.
    const bool asRuns = runs * sizeof(Run) <= uint64_t{count} * sizeof(uint32_t) / 2;
    runs_.reserve(first + (asRuns ? runs : 1) + after.size());
    const auto append = [this](const Run& run) {
        if (runs_.empty() || !sameSize(runs_.back(), run)) runs_.push_back(run);
    };
    if (asRuns) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t size = tableWord(entries, i);
            if (i == 0 || size != tableWord(entries, i - 1)) append(Run{start + i, size, 0, uniform});
        }
    } else {
        const auto literal = static_cast<uint32_t>(literals_.size());
        literals_.resize(literals_.size() + count);
        sums_.reserve(sums_.size() + count / sumEvery + 1);
        uint32_t* sizes = literals_.data() + literal;
        for (uint32_t i = 0; i < count; ++i) {
            // The index counts from the start of the whole array: appending at literal 100, the
            // next sum is stored at i = 28, before size 128 is added.
            if ((literal + i) % sumEvery == 0) sums_.push_back(literalTotal_);
            sizes[i] = tableWord(entries, i);
            literalTotal_ += sizes[i];
        }
        runs_.push_back(Run{start, 0, 0, literal});
    }
    for (const Run& run : after) append(run);
    // The first new run may have joined the one before it, so the index is looked up again.
    return find(start);
}

// Rewrites the literal index of runs, so it must run before any run is copied aside.
void SizeColumn::keepLiveLiterals(uint32_t length) {
    std::vector<uint32_t, TableAllocator<uint32_t>> kept;
    std::vector<uint64_t, TableAllocator<uint64_t>> sums;
    uint64_t total = 0;
    for (size_t k = 0; k < runs_.size(); ++k) {
        Run& run = runs_[k];
        if (run.literal >= unsized) continue;
        const uint32_t end = k + 1 < runs_.size() ? runs_[k + 1].start : length;
        const uint32_t from = run.literal;
        run.literal = static_cast<uint32_t>(kept.size());
        for (uint32_t i = 0; i < end - run.start; ++i) {
            if (kept.size() % sumEvery == 0) sums.push_back(total);
            kept.push_back(literals_[from + i]);
            total += kept.back();
        }
    }
    literals_.swap(kept);
    sums_.swap(sums);
    literalTotal_ = total;
}

// Runs are in sample order, so the first hit is the lowest sample; unsized samples never match.
int64_t SizeColumn::firstLargerThan(uint32_t size, uint32_t end) const {
    for (size_t k = 0; k < runs_.size() && runs_[k].start < end; ++k) {
        const Run& run = runs_[k];
        if (run.literal == unsized) continue;
        if (run.literal == uniform) {
            if (run.size > size) return run.start;
            continue;
        }
        const uint32_t last = std::min(end, k + 1 < runs_.size() ? runs_[k + 1].start : end);
        for (uint32_t sample = run.start; sample < last; ++sample) {
            if (literals_[run.literal + (sample - run.start)] > size) return sample;
        }
    }
    return -1;
}

// Only whole runs go; one that straddles length stays, and its literals remain stored.
void SizeColumn::truncate(uint32_t length) {
    while (!runs_.empty() && runs_.back().start >= length) runs_.pop_back();
}

void SizeColumn::shrink() {
    // Reallocates only when spare room exceeds an eighth of the runs in use; literals and sums
    // keep their capacity.
    if (runs_.capacity() - runs_.size() > runs_.size() / 8) runs_.shrink_to_fit();
}

uint64_t SizeColumn::bytesKept() const {
    return runs_.capacity() * sizeof(Run) + literals_.capacity() * sizeof(uint32_t) +
           sums_.capacity() * sizeof(uint64_t);
}
