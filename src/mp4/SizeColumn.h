#ifndef ZEMB_MP4_SIZECOLUMN_H
#define ZEMB_MP4_SIZECOLUMN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp4/TableAllocator.h"

// The sizes of a track's samples, with the bytes before each sample. Runs
// of one size cost one entry (a track of sound frames of one size, or
// samples no table has sized yet); a stretch of sizes that differ from
// sample to sample, as the pictures of a movie have, is kept as the sizes
// themselves (4 bytes a sample) in one literal run, with the sum of every
// 64 sizes beside them so that the bytes before any sample take at most 63
// additions. Samples no table has sized read as `unset` and count as no
// bytes; a sample of exactly that many bytes counts its bytes.
class SizeColumn {
public:
    static constexpr uint32_t unset = 9999;
    // A run's `literal` when its samples all have its `size`, and when they
    // have none yet.
    static constexpr uint32_t uniform = UINT32_MAX;
    static constexpr uint32_t unsized = UINT32_MAX - 1;
    // A sum is kept for every this many literal sizes.
    static constexpr uint32_t sumEvery = 64;

    struct Run {
        uint32_t start;
        uint32_t size;
        // Bytes of the samples before the run; kept by the owner (chain).
        uint32_t bytesBefore;
        // Where the run's sizes begin among the literal sizes, or uniform or
        // unsized.
        uint32_t literal;
    };
    using Runs = std::vector<Run, TableAllocator<Run>>;

    uint32_t sizeAt(uint32_t sample) const;
    bool isSized(uint32_t sample) const { return runs_[find(sample)].literal != unsized; }
    // Bytes of the samples of run k before `sample` (which the run holds,
    // or the sample after its last).
    uint64_t bytesInRun(size_t k, uint32_t sample) const;

    // The samples added from `length` on have no size.
    void grow(uint32_t length);
    // Samples start .. start+count-1 (below length) take `size`; answers
    // the index of the run that holds sample start.
    size_t assign(uint32_t start, uint32_t count, uint32_t size, uint32_t length);
    // Samples start .. start+count-1 (below length) take the sizes at
    // `entries`, big-endian 32-bit words as a table box holds them.
    size_t assignEach(uint32_t start, const unsigned char* entries, uint32_t count, uint32_t length);
    // Walks the samples forward from sample 0, for passes over a whole
    // track: answers the bytes before each sample asked for, in ascending
    // order, at the cost of the sizes walked over.
    class Walk {
    public:
        explicit Walk(const SizeColumn& column) : column_(column) {}
        // `sample` at most `length`, and not below the last one asked for.
        uint64_t bytesBefore(uint32_t sample, uint32_t length) {
            const Runs& runs = column_.runs_;
            // Past the column's end no size is left to walk: asked for
            // it, the walk would never reach the sample.
            if (sample > length) sample = length;
            while (at_ < sample) {
                const uint32_t runEnd = run_ + 1 < runs.size() ? runs[run_ + 1].start : length;
                const uint32_t stop = sample < runEnd ? sample : runEnd;
                const Run& run = runs[run_];
                if (run.literal == uniform) {
                    before_ += uint64_t{stop - at_} * run.size;
                } else if (run.literal != unsized) {
                    const uint32_t* sizes = column_.literals_.data() + run.literal - run.start;
                    for (uint32_t i = at_; i < stop; ++i) before_ += sizes[i];
                }
                at_ = stop;
                if (at_ == runEnd && run_ + 1 < runs.size()) ++run_;
            }
            return before_;
        }

    private:
        const SizeColumn& column_;
        size_t run_ = 0;
        uint32_t at_ = 0;
        uint64_t before_ = 0;
    };

    // The first sample below `end` larger than `size` bytes, or -1.
    int64_t firstLargerThan(uint32_t size, uint32_t end) const;
    // Drops the samples from length on.
    void truncate(uint32_t length);
    void shrink();

    size_t find(uint32_t sample) const;
    Runs& runs() { return runs_; }
    const Runs& runs() const { return runs_; }
    uint64_t bytesKept() const;

private:
    // The sum of the literal sizes from .. to-1.
    uint64_t literalSum(uint32_t from, uint32_t to) const;
    // The sum of the literal sizes before `at`.
    uint64_t literalPrefix(uint32_t at) const;
    // Keeps only the literal sizes that runs still point at.
    void keepLiveLiterals(uint32_t length);
    // The index of the run that starts at sample p, splitting the run that
    // holds it; the number of runs when p is the length.
    size_t splitAt(uint32_t p, uint32_t length);
    // Merges run k with the runs beside it where they have one size.
    size_t mergeAround(size_t k);
    static bool sameSize(const Run& a, const Run& b) {
        return a.literal == b.literal && (a.literal == unsized || (a.literal == uniform && a.size == b.size));
    }

    Runs runs_;
    std::vector<uint32_t, TableAllocator<uint32_t>> literals_;
    // sums_[j]: the sum of literal sizes 0 .. 64j-1.
    std::vector<uint64_t, TableAllocator<uint64_t>> sums_;
    uint64_t literalTotal_ = 0;
};

#endif
