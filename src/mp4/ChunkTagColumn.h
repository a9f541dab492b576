#ifndef ZEMB_MP4_CHUNKTAGCOLUMN_H
#define ZEMB_MP4_CHUNKTAGCOLUMN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp4/RunColumn.h"
#include "mp4/TableAllocator.h"

// The chunk and sample description of a run of samples: `perChunk` samples
// to a chunk from chunk `chunk` on, the first sample `phase` samples into
// it; a `perChunk` of 0 keeps one chunk for the whole run.
struct ChunkTag {
    uint32_t chunk = kUnsetRowField;
    uint32_t perChunk = 0;
    uint32_t phase = 0;
    uint32_t sDescIndx = kUnsetRowField;
    ChunkTag shifted(uint64_t samples) const {
        if (perChunk == 0) return *this;
        const uint64_t into = phase + samples;
        // Most shifts stay in the chunk or move to the next one (runs are
        // compared where they meet): no division for those.
        if (into < perChunk) return ChunkTag{chunk, perChunk, static_cast<uint32_t>(into), sDescIndx};
        if (into - perChunk < perChunk) {
            return ChunkTag{chunk + 1, perChunk, static_cast<uint32_t>(into - perChunk), sDescIndx};
        }
        return ChunkTag{static_cast<uint32_t>(chunk + into / perChunk), perChunk,
                        static_cast<uint32_t>(into % perChunk), sDescIndx};
    }
    bool operator==(const ChunkTag& other) const {
        return chunk == other.chunk && perChunk == other.perChunk && phase == other.phase &&
               sDescIndx == other.sDescIndx;
    }
};

// The chunk and description of every sample of a track. Sample-to-chunk
// runs that follow one another, chunk after chunk and sample after sample,
// as a file's "stsc" lays them out, are kept as the first sample of each
// chunk (4 bytes a chunk) with the descriptions as runs over the chunks:
// the "follow" stretch. Sound muxed between pictures changes its samples
// per chunk at almost every chunk, a run each, which as tag runs took five
// times the room and most of the time a long movie took to open. Any other
// write turns the stretch into tag runs first (assign); the answers are the
// same either way.
class ChunkTagColumn {
public:
    ChunkTag at(uint32_t sample) const;
    // The samples added from `length` on are untagged.
    void grow(uint32_t length);
    // Samples start .. start+count-1 (below length) take `tag`, shifted
    // along them.
    void assign(uint32_t start, uint32_t count, const ChunkTag& tag, uint32_t length);
    // Chunks firstChunk .. firstChunk+chunks-1 with perChunk samples each
    // and description sDescIndx, from sample start on: taken into the
    // follow stretch when they continue it (or begin one over untagged
    // samples) and lie below length; answers false, having changed
    // nothing, otherwise.
    bool follow(uint32_t start, uint32_t firstChunk, uint32_t chunks, uint32_t perChunk, uint32_t sDescIndx,
                uint32_t length);
    void truncate(uint32_t length);
    // The follow stretch's chunks, when it begins at chunk 0 and sample 0:
    // chunk c's first sample is chunkStart(c) for c below that count.
    size_t chunksFromStart() const { return following_ && followStart_ == 0 && followChunk_ == 0 ? starts_.size() : 0; }
    uint32_t chunkStart(size_t chunk) const { return starts_[chunk]; }
    // The chunks the track will have in all, as far as its boxes tell: the
    // room a follow stretch takes once it begins.
    void expectChunks(size_t chunks) { expectedChunks_ = chunks; }
    void shrink();
    uint64_t bytesKept() const;

private:
    bool isFollowRun(size_t k) const { return following_ && runs_.runs()[k].start == followStart_; }
    ChunkTag followAt(uint32_t sample) const;
    // Turns the follow stretch into tag runs.
    void settle();

    RunColumn<ChunkTag> runs_;
    // The follow stretch: samples followStart_ .. followEnd_-1 in chunks
    // followChunk_ on, chunk followChunk_+i starting at starts_[i]; its run
    // in runs_ starts at followStart_ and holds no tag of its own.
    bool following_ = false;
    uint32_t followStart_ = 0;
    uint32_t followEnd_ = 0;
    uint32_t followChunk_ = 0;
    std::vector<uint32_t, TableAllocator<uint32_t>> starts_;
    size_t expectedChunks_ = 0;
    RunColumn<SameValue<uint32_t>> descriptions_;
};

#endif
