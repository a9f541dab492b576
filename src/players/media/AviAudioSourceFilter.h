#ifndef ZEMB_PLAYERS_MEDIA_AVIAUDIOSOURCEFILTER_H
#define ZEMB_PLAYERS_MEDIA_AVIAUDIOSOURCEFILTER_H

#include <cstdint>
#include <vector>

#include "players/media/SourceFilter.h"
#include "tools/MemoryBuffer.h"

class HeaderChunk;
class IndexChunk;

// A byte source for the sound of an AVI file: from the file's "idx1" index
// it lists where every audio chunk ("..wb") lies and serves their payload
// bytes in file order straight from the byte source below it (its input
// filter), without cutting the file into chunks. Bytes of a chunk read
// beyond a request wait in a carry buffer for the next one.
//
// Index offsets count from the position of the "movi" FourCC, which the
// header chunk of the file gives (setHeaderChunk, or setMoviPosition). Entries that do not lie
// inside the input source are never read.
class AviAudioSourceFilter : public SourceFilter {
public:
    struct AudioEntry {
        int64_t payloadPosition;  // file position of the first payload byte
        int32_t payloadSize;
        int64_t audioBytesBefore;  // payload bytes of all earlier entries
        int32_t ordinal;
    };

    AviAudioSourceFilter();
    AviAudioSourceFilter(Filter* inputFilter, int32_t maxBufferSize, bool bufferReads, IndexChunk* index,
                         int64_t moviPosition);

    // Audio bytes into the byte buffer: the requested size, or fewer when
    // the entries run out or the input delivers nothing.
    void read(ReadRequest& request) override;
    // Forward to the input; the next entry and the carry stay.
    int64_t seekFromBeginning(int64_t position) override;
    int64_t seekRelative(int64_t offset) override;

    // Adds an entry for every audio entry of the index (its stream number
    // and flags are not looked at). Throws ZembException
    // "AviAudioSourceFilter::setIndexChunk() failure" for an index it
    // cannot read.
    void setIndexChunk(IndexChunk* index);
    // Appends an entry whose payload starts 8 bytes after the chunk position.
    void AddAudioIndexEntry(int64_t chunkPosition, int32_t payloadSize, int64_t audioBytesBefore);
    void setMoviPosition(int64_t position) { moviPosition_ = position; }
    // Takes the movi position of the file's header chunk; null is ignored.
    void setHeaderChunk(HeaderChunk* header);
    int64_t getMoviPosition() const { return moviPosition_; }
    // Reading goes on at that entry, without carried bytes.
    void setNextEntry(int32_t entry);

    int32_t getEntryCount() const { return static_cast<int32_t>(entries_.size()); }
    const AudioEntry& getEntry(int32_t index) const { return entries_.at(static_cast<size_t>(index)); }

private:
    int32_t readEntries(unsigned char* destination, int32_t wanted, int32_t gathered);
    // Reads the payload of the entry; the bytes that came.
    int32_t readPayload(const AudioEntry& entry, unsigned char* destination);
    bool liesInsideInput(const AudioEntry& entry);

    int32_t nextEntry_ = 0;
    std::vector<AudioEntry> entries_;
    int64_t moviPosition_ = 0;
    MemoryBuffer carry_;
    int32_t carryCount_ = 0;
};

#endif
