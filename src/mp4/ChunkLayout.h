#ifndef ZEMB_MP4_CHUNKLAYOUT_H
#define ZEMB_MP4_CHUNKLAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

class Mpeg4Box;
class SampleTable;

// Where the chunks of every track of a file lie, and the top-level boxes
// that hold them. The samples of a chunk lie back to back from its offset,
// so a chunk holds the samples whose sizes fill the room before the next
// chunk of any track, or before the end of its box: a track whose
// samples-to-chunk table cannot be believed is laid out from that.
class ChunkLayout {
public:
    // Every chunk offset that the sample tables under `root` list.
    explicit ChunkLayout(const Mpeg4Box& root);

    // How many samples each of the table's chunks 0 .. chunks-1 holds, the
    // samples taken in order, each chunk as many as fit its room. Empty,
    // with the reason in `why`, unless every chunk holds at least one
    // sample and every sample finds a chunk.
    std::vector<uint32_t> samplesPerChunk(const SampleTable& table, int32_t chunks, std::string& why) const;

private:
    // The end of the room of a chunk at `offset`; 0 when no box holds it.
    uint64_t roomEnd(uint64_t offset) const;

    struct Extent {
        uint64_t begin;
        uint64_t end;
    };
    // Sorted.
    std::vector<uint32_t> chunkStarts_;
    // The top-level boxes, in file order (their offsets ascend).
    std::vector<Extent> boxes_;
};

#endif
