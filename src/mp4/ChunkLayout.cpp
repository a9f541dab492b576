/*
 * Works out how many samples each chunk of a track holds from chunk offsets and sample sizes
 * alone. The constructor gathers and sorts the chunk offsets of the whole tree and records the
 * extents of the top-level boxes. For each chunk, samplesPerChunk asks roomEnd where its room
 * stops and fills that room with the next samples in order.
 */
#include "mp4/ChunkLayout.h"

#include <algorithm>

#include "mp4/Mpeg4Box.h"
#include "mp4/SampleTable.h"
#include "mp4/SampleTableAtom.h"

namespace {

// The chunks "stco" lists for every "stbl" below `box`: also those of
// tracks left out as damaged, whose chunks still take their room.
void addChunkStarts(const Mpeg4Box& box, std::vector<uint32_t>& starts) {
    for (const Mpeg4Box* child : box.getChildList()) {
        if (child == nullptr) continue;
        if (const auto* tables = dynamic_cast<const SampleTableAtom*>(child)) {
            const SampleTable& table = tables->getTable();
            // Capped at the table's own count, so only rows below it are asked for.
            const uint64_t listed = std::min<uint64_t>(tables->getListedChunks(), table.getChunkCount());
            for (uint64_t chunk = 0; chunk < listed; ++chunk) {
                starts.push_back(table.getChunkRow(static_cast<int32_t>(chunk))->chunkOffset);
            }
            continue;
        }
        addChunkStarts(*child, starts);
    }
}

}  // namespace

ChunkLayout::ChunkLayout(const Mpeg4Box& root) {
    addChunkStarts(root, chunkStarts_);
    // The offsets arrive table by table, while the binary search in roomEnd needs them ascending.
    std::sort(chunkStarts_.begin(), chunkStarts_.end());
    for (const Mpeg4Box* box : root.getChildList()) {
        if (box != nullptr) boxes_.push_back(Extent{box->getOffset(), box->getEnd()});
    }
}

// Top-level boxes follow one another, so the last one that begins at or
// before the offset is the only one that can hold it.
uint64_t ChunkLayout::roomEnd(uint64_t offset) const {
    auto box = std::upper_bound(boxes_.begin(), boxes_.end(), offset,
                                [](uint64_t at, const Extent& e) { return at < e.begin; });
    if (box == boxes_.begin()) return 0;
    --box;
    if (offset >= box->end) return 0;
    // Looks for a start strictly beyond the offset, so the chunk itself or another at the same
    // offset never ends its room. With starts 100, 100 and 250 in a box ending at 400, offset 100
    // gives 250 and offset 250 gives 400.
    const auto next = std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), offset);
    return next != chunkStarts_.end() && *next < box->end ? *next : box->end;
}

std::vector<uint32_t> ChunkLayout::samplesPerChunk(const SampleTable& table, int32_t chunks, std::string& why) const {
    const auto samples = static_cast<uint32_t>(table.getSampleCount());
    std::vector<uint32_t> perChunk;
    uint32_t sample = 0;
    for (int32_t chunk = 0; chunk < chunks; ++chunk) {
        const uint64_t offset = table.getChunkRow(chunk)->chunkOffset;
        const uint64_t end = roomEnd(offset);
        if (end == 0) {
            why = "chunk " + std::to_string(chunk) + " at " + std::to_string(offset) + " lies in no box of the file";
            return {};
        }
        uint64_t room = end - offset;
        const uint32_t first = sample;
        // The count is tested before the size is fetched, so no size past the last sample is read.
        // With 100 bytes of room and sizes 40, 50 and 30, two samples fit and the third waits for
        // the next chunk.
        for (uint32_t size = 0; sample < samples && (size = table.getSampleSize(static_cast<int32_t>(sample))) <= room;
             ++sample) {
            room -= size;
        }
        if (sample == first) {
            why = sample == samples ? "the samples run out at chunk " + std::to_string(chunk) + " of " +
                                          std::to_string(chunks)
                                    : "chunk " + std::to_string(chunk) + " at " + std::to_string(offset) + " has " +
                                          std::to_string(room) + " bytes of room, sample " + std::to_string(sample) +
                                          " takes " + std::to_string(table.getSampleSize(static_cast<int32_t>(sample)));
            return {};
        }
        perChunk.push_back(sample - first);
    }
    // Every chunk is full, yet samples are left over, so the whole layout is refused.
    if (sample < samples) {
        why = "samples " + std::to_string(sample) + " to " + std::to_string(samples - 1) + " find no room in the " +
              std::to_string(chunks) + " chunks";
        return {};
    }
    return perChunk;
}
