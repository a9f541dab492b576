#ifndef ZEMB_MP4_SAMPLETABLE_H
#define ZEMB_MP4_SAMPLETABLE_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "mp4/RowBudget.h"
#include "mp4/ChunkTagColumn.h"
#include "mp4/RunColumn.h"
#include "mp4/SizeColumn.h"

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

// Rows that never move once made: a pointer to a row stays valid while the
// list grows. A list grows by blocks of as many rows as it holds (at least
// 1024), or by one block of the rows announced (reserve), and a row is made
// when it is appended: a list of n rows takes a handful of blocks and
// touches no memory beyond its rows.
template <class Row>
class StableRows {
public:
    static constexpr size_t firstBlockRows = 1024;

    StableRows() = default;
    StableRows(const StableRows&) = delete;
    StableRows& operator=(const StableRows&) = delete;
    ~StableRows() {
        static_assert(std::is_trivially_destructible<Row>::value, "rows are dropped without destruction");
        for (const Block& block : blocks_) LargeBlock::release(block.rows, block.count * sizeof(Row), kTableBlockFrom);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Row& operator[](size_t index) { return at(index); }
    const Row& operator[](size_t index) const { return const_cast<StableRows*>(this)->at(index); }
    // Appends a row with every field unset and answers it.
    Row& append() {
        if (size_ == capacity_) addBlock(std::max(firstBlockRows, capacity_));
        return *new (&at(size_++)) Row();
    }
    // Room for `rows` rows in all.
    void reserve(size_t rows) {
        if (rows > capacity_) addBlock(rows - capacity_);
    }
    // Forgets the rows from `size` on; their memory stays until the end.
    void shrink(size_t size) {
        if (size < size_) size_ = size;
    }
    uint64_t bytesKept() const { return capacity_ * sizeof(Row) + blocks_.capacity() * sizeof(Block); }

private:
    struct Block {
        size_t first;
        size_t count;
        Row* rows;
    };

    Row& at(size_t index) {
        size_t block = blocks_.size() - 1;
        while (blocks_[block].first > index) --block;
        return blocks_[block].rows[index - blocks_[block].first];
    }
    void addBlock(size_t rows) {
        void* memory = LargeBlock::allocate(rows * sizeof(Row), kTableBlockFrom);
        if (memory == nullptr) throw std::bad_alloc();
        blocks_.push_back(Block{capacity_, rows, static_cast<Row*>(memory)});
        capacity_ += rows;
    }

    std::vector<Block> blocks_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The index of one track's samples, chunks and key samples, owned by the
// track's "stbl" atom; every other holder keeps a pointer it does not own.
// The table atoms of the "stbl" build it in any order: an "add" operation
// appends rows, an "edit" operation overwrites rows that exist and refuses
// others. Afterwards it is read-only but for `sibling`.
//
// The samples are kept as runs per field (RunColumn): runs of equal sizes,
// durations and composition offsets, and runs of chunks of equal sample
// counts, cost one entry each, so a long track of sound samples of one size
// costs next to nothing; a sample's offset follows from its chunk and the
// sizes before it. `getSample` composes a sample's row; `getSampleRow`
// hands out a row that stays where it is, made on first demand for its block
// of rows, so a caller may keep it and fill its `sibling`.
//
// Row numbers are signed 32-bit. A failure throws Mpeg4Exception "errorStop"
// "mpeg4IndexOutOfRange"; the rows written before it stay. A file is
// untrusted, so the add operations charge the rows they make to the row
// budget of the file (RowBudget), which refuses rows beyond it; a table
// outside a file has a budget of its own.
class SampleTable {
public:
    static constexpr uint32_t maxRowLimit = static_cast<uint32_t>(RowBudget::ceiling);

    SampleTable();
    virtual ~SampleTable();
    SampleTable(const SampleTable&) = delete;
    SampleTable& operator=(const SampleTable&) = delete;

    // A row made for the sample on first demand (and kept), to read or to
    // fill `sibling`; safe to call from several threads.
    SampleRow* getSampleRow(int32_t row);
    // The sample's row as the tables describe it, with the `sibling` set
    // through getSampleRow; makes nothing.
    SampleRow getSample(int32_t row) const;
    // The sample's decoding duration alone: cheaper than composing its row.
    int32_t getDecodeDelta(int32_t row) const;
    // The sample's composition offset alone (unset where no "ctts" gives
    // one): cheaper than composing its row, which sums the sizes before it.
    uint32_t getCompositionOffset(int32_t row) const;
    // The sample's size alone (unset when no size was given).
    uint32_t getSampleSize(int32_t row) const;
    // The decoding durations of samples 0, 1, 2 ... in turn, for passes over
    // a whole track: no lookup per sample.
    class DeltaWalk {
    public:
        // From sample `first` on.
        explicit DeltaWalk(const SampleTable& table, uint32_t first = 0)
            : runs_(table.deltas_.runs()), run_(runs_.empty() ? 0 : table.deltas_.find(first)), sample_(first) {}
        int32_t next() {
            while (run_ + 1 < runs_.size() && runs_[run_ + 1].start <= sample_) ++run_;
            ++sample_;
            return runs_[run_].value.value;
        }

    private:
        const RunColumn<SameValue<int32_t>>::Runs& runs_;
        size_t run_ = 0;
        uint32_t sample_ = 0;
    };
    // The decoding durations of all the samples added up (each unsigned,
    // as the file gives it): the time the track's samples span, in its
    // time-scale units.
    uint64_t getDecodeSpan() const;
    // The decoding duration most samples have (0 without samples).
    int32_t getCommonDecodeDelta() const;
    // Every sample whose decoding duration (unsigned) is longer than
    // `longest` units lasts `delta` instead; answers how many did.
    int64_t limitDecodeDeltas(uint64_t longest, int32_t delta);
    // Whether every sample has the same decoding duration (a time table of
    // one entry, as writers give a track of one rate).
    bool hasOneDecodeDelta() const;
    // Every sample lasts `delta` units; answers how many samples there are.
    int64_t setEveryDecodeDelta(int32_t delta);
    // How many samples last some time (a decoding duration other than 0):
    // the others, often the last of a track, have no time of their own.
    int32_t getTimedSampleCount() const;
    // The time the samples the tables list span: more than getDecodeSpan
    // once a file cut short keeps only the samples it holds.
    uint64_t getListedDecodeSpan() const { return keptOnly_ ? listedSpan_ : getDecodeSpan(); }
    // The time from the first sample's decoding to the end of the picture
    // shown last, as the composition offsets place the pictures (each less
    // the least offset): longer than the decode span where the last picture
    // shown is decoded before others with a gap between (pictures left out
    // of a variable rate). The listed decode span without offsets.
    uint64_t getListedShownSpan() const;
    // Whether some sample is shown at another time than it is decoded (a
    // composition offset other than 0): a track without "ctts", as a remux
    // of an AVI file writes it, says nothing of the order of its pictures.
    bool hasCompositionOffsets() const;
    // The smallest composition offset, signed (a version 1 "ctts" writes
    // negative ones; version 0 files never reach 2^31): how far a picture
    // shown as it is decoded stands from its decoding time. 0 without
    // offsets.
    int64_t leastCompositionOffset() const;
    // The samples whose composition offsets the file gives: all of them
    // unless its "ctts" stops short (see takeLastCompositionOffset).
    int32_t getComposedSampleCount() const { return static_cast<int32_t>(std::min(composedSamples_, sampleCount_)); }
    // A "ctts" that describes only the first `described` samples: the rest
    // take the last offset it gives (0 where it gives none), and count as
    // samples without offsets of their own.
    void takeLastCompositionOffset(uint32_t described);
    ChunkRow* getChunkRow(int32_t row);
    const ChunkRow* getChunkRow(int32_t row) const;
    SyncRow* getSyncRow(int32_t row);
    int32_t getSampleCount() const { return static_cast<int32_t>(sampleCount_); }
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
    // A table box's entries as the file stores them (big-endian 32-bit
    // words), applied in one pass with the effect of one call per entry:
    // "stsz" sizes for samples first .. first+count-1 (which exist), or for
    // samples appended; "ctts" (sample count, offset) pairs from sample
    // `first` on (which exist). Each answers how many entries it applied:
    // fewer than given when the next would fail, which the caller then
    // applies alone to raise that failure.
    uint32_t editSampleSizes(uint32_t first, const unsigned char* entries, uint32_t count);
    uint32_t addSampleSizes(const unsigned char* entries, uint32_t count);
    uint32_t editCompositionOffsets(uint64_t first, const unsigned char* entries, uint32_t count);
    // "stts" (sample count, duration) pairs appended after the samples
    // there are; as many as the row budget takes (an entry that it does not
    // take is left to addDecodeDelta, which raises the failure).
    uint32_t addDecodeDeltas(const unsigned char* entries, uint32_t count);
    // "stco" entries: they edit the chunk rows that exist and append the others.
    uint32_t setChunkOffsets(const unsigned char* entries, uint32_t count);
    // Room for the chunk rows a box will make (at most what the row budget
    // has left).
    void expectChunks(uint64_t chunks);
    void editChunkOffset(int32_t row, uint32_t offset);
    // Every chunk offset at or past `from` moved on by `by` bytes (those
    // that would pass 4 GiB stay); answers how many moved.
    uint32_t shiftChunkOffsets(uint32_t from, uint32_t by);
    // The smallest chunk offset, or kUnsetRowField without one.
    uint32_t getFirstChunkOffset() const;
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

    // Gives the samples their file offsets: chunks 0 .. chunks-1 take the
    // samples in order, each as many as it holds. Answers how many samples
    // found a chunk; the others keep an unset offset.
    int32_t placeSamples(int32_t chunks);
    // The first placed sample larger than `size` bytes, or -1.
    int32_t findSampleLargerThan(uint32_t size) const;
    // The first placed sample whose bytes end beyond `end`, or -1.
    int32_t findSampleEndingBeyond(uint64_t end) const;
    // Consecutive samples first .. first + count - 1.
    struct SampleRun {
        int32_t first = 0;
        int32_t count = 0;
    };
    // Every placed sample whose bytes end beyond `end`, as runs in order:
    // the first `mostRuns` runs, and how many samples and runs there are.
    struct RunsBeyond {
        std::vector<SampleRun> runs;
        int64_t samples = 0;
        int64_t runCount = 0;
    };
    RunsBeyond findRunsEndingBeyond(uint64_t end, size_t mostRuns) const;
    // Gives back the room the runs grew by while the table was built.
    void shrinkToFit();
    // Keeps samples 0 .. count-1 and the key samples among them: a file cut
    // short keeps the samples it holds, or (`lostToDamage`) the tables lost
    // the samples after them (one that sizes or places fewer samples than
    // the others list). Either way the user is told (getSamplesLost).
    void keepSamples(int32_t count, bool lostToDamage = false);
    // The samples the tables list but left out, with the decoding times of
    // the first and the last of them in units; count 0 when none was left
    // out. `cutShort`: the file ends before them; else the tables' damage
    // lost them.
    struct LostSamples {
        int32_t first = 0;
        int32_t count = 0;
        uint64_t firstUnits = 0;
        uint64_t lastUnits = 0;
        bool cutShort = false;
    };
    const LostSamples& getSamplesLost() const { return lost_; }
    // Forgets the key samples that name no sample of the table (a "stss"
    // zeroed or damaged), keeping the others in their order; answers how
    // many went.
    int32_t dropSyncRowsPastSamples();
    // Forgets what the sample-to-chunk runs said: the chunk rows from
    // `chunks` on, every chunk's sample count and every sample's chunk; the
    // chunk offsets stay. Runs applied afterwards lay the chunks out anew.
    void clearChunkRuns(int32_t chunks);

    // Every row, one line each: samples (number, decDelta, compOff, size,
    // chunk, sDescIndx), then chunks (number, chunkOffset, samplesPerChunk).
    void dump(std::ostream& out, int indent) const;

    // True once every sample has its file offset and the tables were found
    // to agree; a table left half-built by a damaged "stbl" stays false.
    bool isIndexed() const { return indexed_; }
    void setIndexed(bool indexed) { indexed_ = indexed; }

    // The budget the rows are charged to: the file's, or (unless set) the
    // table's own.
    void setRowBudget(RowBudget* budget) { budget_ = budget != nullptr ? budget : &ownBudget_; }
    RowBudget& getRowBudget() { return *budget_; }
    uint32_t getRowLimit() const { return static_cast<uint32_t>(budget_->getLimit()); }
    // At most maxRowLimit.
    void setRowLimit(uint64_t limit) { budget_->setLimit(limit); }
    // Where the trace of edited sample-to-chunk runs goes (standard output
    // unless set).
    void setLogStream(std::ostream* log) { log_ = log; }
    // The bytes the table keeps for its rows, the rows made on demand
    // included.
    uint64_t bytesKept() const;

private:
    static constexpr uint32_t blockRows = 1024;

    void checkRun(const char* operation, const char* what, int64_t start, uint64_t count, size_t rows) const;
    void checkSampleRow(int32_t row) const;
    // Adds `count` samples with every field unset.
    void growSamples(uint32_t count);
    // Recomputes the bytes before each size run from run `from` on; throws
    // when a sample would start beyond 4 GiB.
    void chainSizes(size_t from);
    // Bytes of the samples before `sample` (0 .. the sample count).
    uint64_t bytesBefore(uint32_t sample) const;
    SampleRow compose(uint32_t sample) const;
    // Rows made on demand follow every change from `sample` on.
    void refreshRows(uint32_t sample);
    void applyRun(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample, uint32_t samplesPerChunk,
                  uint32_t sDescIndx);

    uint32_t sampleCount_ = 0;
    uint32_t composedSamples_ = UINT32_MAX;
    SizeColumn sizes_;
    RunColumn<SameValue<int32_t>> deltas_;
    RunColumn<SameValue<uint32_t>> compositionOffsets_;
    ChunkTagColumn chunkTags_;
    StableRows<ChunkRow> chunks_;
    StableRows<SyncRow> syncs_;
    // The placed chunks' first samples: c * uniformPerChunk_ when that is
    // not 0, else listed in chunkFirstSample_ or by the chunk tags; samples
    // from placedSamples_ on have no offset.
    uint32_t chunkFirst(size_t chunk) const;
    size_t chunkOf(uint32_t sample) const;
    // The chunk tags' list of chunk starts serves instead (the sound of a
    // muxed movie) while chunkFirstsInTags_.
    bool tagsStartChunks(size_t placed, uint64_t& samples) const;
    // Calls `visit` (sample) for each placed sample whose bytes end beyond
    // `end`, in order, until it answers false.
    template <typename Visit>
    void walkSamplesEndingBeyond(uint64_t end, Visit visit) const;
    void ownChunkFirsts();
    std::vector<uint32_t, TableAllocator<uint32_t>> chunkFirstSample_;
    size_t placedChunks_ = 0;
    uint32_t uniformPerChunk_ = 0;
    bool chunkFirstsInTags_ = false;
    uint32_t placedSamples_ = 0;
    uint64_t totalBytes_ = 0;
    // The span of every listed sample, once keepSamples dropped some.
    uint64_t listedSpan_ = 0;
    bool keptOnly_ = false;
    LostSamples lost_;
    bool indexed_ = false;
    std::ostream* log_;
    RowBudget ownBudget_;
    RowBudget* budget_;
    // The rows made on demand, by blocks of blockRows samples.
    mutable std::mutex rowsLock_;
    std::vector<std::unique_ptr<SampleRow[]>> rowBlocks_;
    std::atomic<bool> rowsMade_{false};
};

#endif
