#ifndef ZEMB_MP4_MPEG4TRACKFILTER_H
#define ZEMB_MP4_MPEG4TRACKFILTER_H

#include <cstdint>
#include <vector>

#include "mp4/Mpeg4Filter.h"
#include "players/media/ReadRequest.h"

struct ChunkRow;
class MemoryBuffer;
class Mpeg4ReadRequest;
struct SampleRow;
class SampleTable;
class TrackAtom;

// The base of the track readers: walks one track's SampleTable and reads
// its samples' bytes from the input filter (the file's shared byte source,
// an Mpeg4FlexMuxFilter). It keeps where it stands: the next sample, its
// chunk and how many samples of that chunk were delivered.
//
// A file is untrusted: a sample that does not lie wholly inside the byte
// source (its table is damaged: a file cut short keeps only the samples it
// holds) is passed over, and one whose bytes do not all arrive ends the
// stream cleanly. A table that was never completed (its "stbl" was damaged)
// counts as empty. Track, table and input are not owned.
class Mpeg4TrackFilter : public Mpeg4Filter {
public:
    Mpeg4TrackFilter();
    ~Mpeg4TrackFilter() override;

    // The concrete readers deliver; here nothing.
    void read(ReadRequest& request) override;
    // Back to sample 0 with a new positioning at the next read.
    void reset() override;
    // Places the reader at sample i (reset first: the next read positions
    // the input there). Throws for a sample or chunk without a row.
    virtual int32_t seekToSample(int32_t sample);
    // The sample's bytes straight from the byte source, with the zero
    // bytes a delivered unit has after them, and none of a unit's chunk and
    // place work: the reader's place among the samples stays, and its next
    // read seeks the input again. Empty for a sample that lies past the end
    // of the source; false where the sample has no row or its bytes do not
    // all arrive.
    bool copySample(int32_t sample, std::vector<unsigned char>* bytes);

    void setTrack(TrackAtom* track) { track_ = track; }
    TrackAtom* getTrack() const { return track_; }
    void setTrackId(uint32_t trackId) { trackId_ = trackId; }
    uint32_t getTrackId() const { return trackId_; }
    void setSampleTable(SampleTable* table);
    SampleTable* getSampleTable() const { return sampleTable_; }
    int32_t getSampleIndex() const { return sampleIndex_; }
    int32_t getSampleCount() const { return sampleCount_; }
    int32_t getChunkIndex() const { return chunkIndex_; }
    int32_t getSamplesUsed() const { return samplesUsed_; }
    bool isEndReached() const { return endReached_; }

protected:
    // Sample size plus the zero bytes that follow every delivered unit, so
    // that decoders may read a little past its end.
    static constexpr uint32_t padding = 8;

    // reset and seekToSample without the read lock.
    void resetPosition();
    void placeAt(int32_t sample);
    // The request as an Mpeg4ReadRequest; a plain one is answered through
    // `local` and copied back by `finish`.
    static Mpeg4ReadRequest& mp4Request(ReadRequest& request, Mpeg4ReadRequest& local);
    static void finish(ReadRequest& request, Mpeg4ReadRequest& local);
    // A pooled buffer of at least `bytes` + padding bytes.
    MemoryBuffer* takeBuffer(uint64_t bytes);
    void giveBack(MemoryBuffer* buffer);
    // Forgets where the input stands: the next sample read seeks to its offset.
    void forgetPosition() { inputPosition_ = -1; }
    // Asks the byte source for its size (0 when it cannot tell), which
    // `liesInSource` then holds samples to; a read begins with it, so that
    // no buffer is made for bytes the file does not have.
    void measureSource();
    bool liesInSource(const SampleRow& row) const;
    // Reads the sample's bytes to `destination`; false when the byte source
    // cannot deliver all of them.
    bool readSample(const SampleRow& row, unsigned char* destination);

    SampleTable* table() const { return sampleTable_; }
    bool isFirstReadPending() const { return firstReadPending_; }
    void setFirstReadPending(bool pending) { firstReadPending_ = pending; }
    int32_t getChunkCount() const { return chunkCount_; }
    ChunkRow* getCurrentChunkRow() const { return currentChunkRow_; }
    void setCurrentChunkRow(ChunkRow* row) { currentChunkRow_ = row; }
    void setEndReached(bool end) { endReached_ = end; }
    void setSamplesUsed(int32_t used) { samplesUsed_ = used; }
    void setChunkIndex(int32_t chunk) { chunkIndex_ = chunk; }
    void setSampleIndex(int32_t sample) { sampleIndex_ = sample; }

private:
    TrackAtom* track_ = nullptr;
    uint32_t trackId_ = 0;
    SampleTable* sampleTable_ = nullptr;
    bool firstReadPending_ = true;
    ReadRequest rawRequest_{RAW_BYTES, 0};
    int32_t chunkCount_ = 0;
    ChunkRow* currentChunkRow_ = nullptr;
    bool endReached_ = false;
    int32_t samplesUsed_ = 0;
    int32_t chunkIndex_ = 0;
    int32_t sampleIndex_ = 0;
    int32_t sampleCount_ = 0;
    // Where the input stands after this reader's last read; -1 unknown.
    int64_t inputPosition_ = -1;
    int64_t sourceSize_ = 0;
};

#endif
