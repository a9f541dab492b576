#ifndef ZEMB_MP4_SAMPLETABLE_H
#define ZEMB_MP4_SAMPLETABLE_H

#include <cstdint>
#include <memory>
#include <vector>

// One chunk of a track: where it starts in the file and how many samples it
// holds. 9999 means unset.
struct ChunkRow {
    uint32_t chunkOffset = 9999;
    uint32_t samplesPerChunk = 9999;
};

// The index of one track's samples, chunks and key samples, owned by the
// track's "stbl" atom; every other holder keeps a pointer it does not own.
// Row access checks the row number and throws Mpeg4Exception
// "mpeg4IndexOutOfRange".
//
// The table atoms of the "stbl" read and check their entries but do not put
// rows here yet, so every list is empty for now.
class SampleTable {
public:
    SampleTable() = default;
    virtual ~SampleTable();
    SampleTable(const SampleTable&) = delete;
    SampleTable& operator=(const SampleTable&) = delete;

    int32_t getSampleCount() const { return 0; }
    int32_t getChunkCount() const { return static_cast<int32_t>(chunkRows_.size()); }
    int32_t getSyncCount() const { return 0; }
    ChunkRow* getChunkRow(int32_t row) const;

private:
    std::vector<std::unique_ptr<ChunkRow>> chunkRows_;
};

#endif
