#ifndef ZEMB_MP4_SAMPLETABLE_H
#define ZEMB_MP4_SAMPLETABLE_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// 9999 marks a field that no table of the file has set.
constexpr uint32_t kUnsetRowField = 9999;

// One sample of a track. Byte counts inside the track and file offsets are
// 32-bit: a file whose chunks are addressed with 32-bit offsets holds its
// samples within the first 4 GiB, and a table that claims more is refused.
struct SampleRow {
    // Bytes of all earlier samples of the track.
    uint32_t totalBytes = kUnsetRowField;
    // For a video sample: the audio sample that plays with it.
    int32_t sibling = kUnsetRowField;
    // 0-based chunk that holds the sample.
    uint32_t chunk = kUnsetRowField;
    // Composition offset, in media time-scale units.
    uint32_t compOff = kUnsetRowField;
    // Decoding duration, in media time-scale units.
    int32_t decDelta = kUnsetRowField;
    // Sample description index as the file numbers it (from 1).
    uint32_t sDescIndx = kUnsetRowField;
    uint32_t size = kUnsetRowField;
    // File offset of the sample's first byte.
    uint32_t offset = kUnsetRowField;

    // Adds a following sample into this one, so that the row describes both
    // as one unit: sums of sizes, durations and offsets; chunk, description
    // and sibling of the later sample.
    void accumulate(const SampleRow& next);
    // One line, for debugging.
    std::string toString() const;
};

// One chunk: where it starts in the file and how many samples it holds.
struct ChunkRow {
    uint32_t chunkOffset = kUnsetRowField;
    uint32_t samplesPerChunk = kUnsetRowField;

    std::string toString() const;
};

// One sample that decoding can start at (0-based).
struct SyncRow {
    uint32_t syncSample = kUnsetRowField;

    std::string toString() const;
};

// Rows that never move once made, kept in blocks so that a row costs its own
// bytes and nothing more: a pointer to a row stays valid while the list grows.
template <class Row>
class StableRows {
public:
    static constexpr size_t blockRows = 1024;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Row& operator[](size_t index) { return blocks_[index / blockRows][index % blockRows]; }
    const Row& operator[](size_t index) const { return blocks_[index / blockRows][index % blockRows]; }
    // Appends a row with every field unset and answers it.
    Row& append() {
        if (size_ % blockRows == 0) blocks_.push_back(std::make_unique<Row[]>(blockRows));
        return (*this)[size_++];
    }

private:
    std::vector<std::unique_ptr<Row[]>> blocks_;
    size_t size_ = 0;
};

// The index of one track's samples, chunks and key samples, owned by the
// track's "stbl" atom; every other holder keeps a pointer it does not own.
// The table atoms of the "stbl" build it in any order: an "add" operation
// appends rows, an "edit" operation overwrites rows that exist and refuses
// others. Afterwards it is read-only but for `sibling`.
//
// Row numbers are signed 32-bit. A failure throws Mpeg4Exception "errorStop"
// "mpeg4IndexOutOfRange"; the rows written before it stay. A file is
// untrusted, so the add operations refuse to grow a list past the row limit
// (set from the file's size by the "stbl" atom).
class SampleTable {
public:
    // The most rows of one list, whatever the file's size: about 93 hours
    // of pictures at 25 per second.
    static constexpr uint32_t maxRowLimit = 8u * 1024 * 1024;

    SampleTable();
    virtual ~SampleTable();
    SampleTable(const SampleTable&) = delete;
    SampleTable& operator=(const SampleTable&) = delete;

    SampleRow* getSampleRow(int32_t row);
    ChunkRow* getChunkRow(int32_t row);
    SyncRow* getSyncRow(int32_t row);
    int32_t getSampleCount() const { return static_cast<int32_t>(samples_.size()); }
    int32_t getChunkCount() const { return static_cast<int32_t>(chunks_.size()); }
    int32_t getSyncCount() const { return static_cast<int32_t>(syncs_.size()); }
    // The sum of every size given to the sample-size operations.
    uint64_t getTotalBytes() const { return totalBytes_; }
    void setTotalBytes(uint64_t total) { totalBytes_ = total; }

    // The sync row to start from for a sample: the first whose sample comes
    // after it, or the last row when none does. Throws for a table without
    // sync rows.
    int32_t findSyncIndex(int32_t sample);

    void editSampleSize(int32_t start, uint32_t count, uint32_t size);
    void addSampleSize(uint32_t count, uint32_t size);
    void editDecodeDelta(int32_t start, uint32_t count, int32_t delta);
    void addDecodeDelta(uint32_t count, int32_t delta);
    void editCompositionOffset(int32_t start, uint32_t count, uint32_t offset);
    void addCompositionOffset(uint32_t count, uint32_t offset);
    void editChunkOffset(int32_t row, uint32_t offset);
    void addChunkOffset(uint32_t offset);
    void editSyncSample(int32_t row, uint32_t sample);
    void addSyncSample(uint32_t sample);
    // Tags samples start .. start+count-1 with their chunk and description.
    void updateSampleWithChunk(uint32_t count, uint32_t chunk, uint32_t sDescIndx, int64_t start);
    // One sample-to-chunk run: chunks firstChunk .. lastChunk-1 each hold
    // samplesPerChunk samples of description sDescIndx, numbered on from
    // startingSample. The edit form needs rows for the first chunk and for
    // every sample; the add form appends the chunk rows (and sample rows)
    // that are missing, without leaving a gap after the existing chunks.
    void editSampleToChunk(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample,
                           uint32_t samplesPerChunk, uint32_t sDescIndx);
    void addSampleToChunk(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample,
                          uint32_t samplesPerChunk, uint32_t sDescIndx);

    // Every row, one line each: samples (number, decDelta, compOff, size,
    // chunk, sDescIndx), then chunks (number, chunkOffset, samplesPerChunk).
    void dump(std::ostream& out, int indent) const;

    // True once every sample has its file offset and the tables were found
    // to agree; a table left half-built by a damaged "stbl" stays false.
    bool isIndexed() const { return indexed_; }
    void setIndexed(bool indexed) { indexed_ = indexed; }

    uint32_t getRowLimit() const { return rowLimit_; }
    // At most maxRowLimit.
    void setRowLimit(uint64_t limit) { rowLimit_ = static_cast<uint32_t>(limit < maxRowLimit ? limit : maxRowLimit); }
    // Where the trace of edited sample-to-chunk runs goes (standard output
    // unless set).
    void setLogStream(std::ostream* log) { log_ = log; }

private:
    // Throws unless `count` more rows fit a list of `rows` rows.
    void checkGrowth(const char* operation, size_t rows, uint64_t count) const;
    // Throws unless start .. start+count-1 are rows of a list of `rows` rows.
    void checkRun(const char* operation, const char* what, int64_t start, uint64_t count, size_t rows) const;
    // The byte count before the sample after `row`; throws past 32 bits.
    uint32_t bytesAfter(const SampleRow& row) const;
    void applyRun(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample, uint32_t samplesPerChunk,
                  uint32_t sDescIndx, bool addRows);

    StableRows<SampleRow> samples_;
    StableRows<ChunkRow> chunks_;
    StableRows<SyncRow> syncs_;
    uint64_t totalBytes_ = 0;
    uint32_t rowLimit_ = maxRowLimit;
    bool indexed_ = false;
    std::ostream* log_;
};

#endif
