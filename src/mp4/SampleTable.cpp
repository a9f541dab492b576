/*
 * Holds a track's samples, chunks and key samples, with the sample fields kept as columns of runs
 * rather than as rows. The tables of a file come in through the add and edit methods; an add
 * charges the row budget, grows all sample columns together and then writes its own field.
 * placeSamples() afterwards ties the samples to the chunks, and from then on compose() can work
 * out file offsets. Rows are composed on demand, and getSampleRow() keeps them in blocks so that
 * callers can hold pointers; writes that change samples therefore end in refreshRows(). Cuts such
 * as keepSamples() refund the rows they drop.
 */
#include "mp4/SampleTable.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>

#include "mp4/Mpeg4Exception.h"
#include "mp4/TableEntries.h"

namespace {

[[noreturn]] void throwOutOfRange(const std::string& message) {
    throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange, message);
}


}  // namespace

// The chunk, description index and sibling follow the newest row, while the other fields add up
// over the rows taken in.
void SampleRow::accumulate(const SampleRow& next) {
    chunk = next.chunk;
    sDescIndx = next.sDescIndx;
    sibling = next.sibling;
    compOff += next.compOff;
    // The sum is made in unsigned numbers, where an overflow wraps; in signed numbers it would be
    // undefined.
    decDelta = static_cast<int32_t>(static_cast<uint32_t>(decDelta) + static_cast<uint32_t>(next.decDelta));
    size += next.size;
    totalBytes += next.totalBytes;
    offset += next.offset;
}

std::string SampleRow::toString() const {
    std::ostringstream text;
    text << "chunk: " << chunk << " compOff: " << compOff << " decDelta: " << decDelta << " sDescIndx: " << sDescIndx
         << " size: " << size << " offset: " << offset << " totalBytes: " << totalBytes << " sibling: " << sibling
         << "\n";
    return text.str();
}

std::string ChunkRow::toString() const {
    return "chunkOffset: " + std::to_string(chunkOffset) + " samplesPerChunk: " + std::to_string(samplesPerChunk) +
           "\n";
}

std::string SyncRow::toString() const { return "syncSample: " + std::to_string(syncSample) + "\n"; }

SampleTable::SampleTable() : log_(&std::cout), budget_(&ownBudget_) {}

SampleTable::~SampleTable() = default;

// The messages name getSampleRow() whichever getter asked, since the getters of single fields
// share this check.
void SampleTable::checkSampleRow(int32_t row) const {
    if (sampleCount_ == 0) throwOutOfRange("SampleTable::getSampleRow() sampleTable is empty ");
    if (row < 0 || row >= getSampleCount()) {
        throwOutOfRange("SampleTable::getSampleRow() rowNumber: " + std::to_string(row) + " is out of range: 0 to " +
                        std::to_string(getSampleCount()));
    }
}

// Makes the whole block of rows around the requested one on first use. Enlarging rowBlocks_ moves
// the pointers to the blocks and not the rows themselves, so row addresses handed out earlier stay
// good.
SampleRow* SampleTable::getSampleRow(int32_t row) {
    checkSampleRow(row);
    const auto sample = static_cast<uint32_t>(row);
    const size_t block = sample / blockRows;
    std::lock_guard<std::mutex> lock(rowsLock_);
    if (block >= rowBlocks_.size()) rowBlocks_.resize(block + 1);
    if (rowBlocks_[block] == nullptr) {
        auto rows = std::make_unique<SampleRow[]>(blockRows);
        const uint32_t first = static_cast<uint32_t>(block) * blockRows;
        // The last block may be only partly used; its slots past the sample count keep default
        // values until samples are added and refreshRows() fills them.
        for (uint32_t i = 0; i < blockRows && first + i < sampleCount_; ++i) rows[i] = compose(first + i);
        rowBlocks_[block] = std::move(rows);
        // Set once a block exists; until then refreshRows() and getSample() need neither the lock
        // nor a look at the blocks.
        rowsMade_ = true;
    }
    return &rowBlocks_[block][sample % blockRows];
}

// Answers a copy and makes no block, which suits callers that walk a long track. The sibling is
// the one field no column holds, so it is fetched from the block if that has been made.
SampleRow SampleTable::getSample(int32_t row) const {
    checkSampleRow(row);
    const auto sample = static_cast<uint32_t>(row);
    SampleRow composed = compose(sample);
    if (rowsMade_) {
        std::lock_guard<std::mutex> lock(rowsLock_);
        const size_t block = sample / blockRows;
        if (block < rowBlocks_.size() && rowBlocks_[block] != nullptr) {
            composed.sibling = rowBlocks_[block][sample % blockRows].sibling;
        }
    }
    return composed;
}

uint32_t SampleTable::getSampleSize(int32_t row) const {
    checkSampleRow(row);
    const auto sample = static_cast<uint32_t>(row);
    // A sample that no size table has covered answers the unset mark 9999.
    return sizes_.isSized(sample) ? sizes_.sizeAt(sample) : kUnsetRowField;
}

int32_t SampleTable::getDecodeDelta(int32_t row) const {
    checkSampleRow(row);
    return deltas_.at(static_cast<uint32_t>(row)).value;
}

uint32_t SampleTable::getCompositionOffset(int32_t row) const {
    checkSampleRow(row);
    return compositionOffsets_.at(static_cast<uint32_t>(row)).value;
}

// A run's samples times its duration: at most 2^31 samples of 2^32 units.
uint64_t SampleTable::getDecodeSpan() const {
    const auto& runs = deltas_.runs();
    uint64_t span = 0;
    for (size_t i = 0; i < runs.size() && runs[i].start < sampleCount_; ++i) {
        // A run ends where the next begins, the last one at the sample count. With 15 samples, a
        // run from 0 of duration 1000 and one from 10 of duration 500 give 10 * 1000 + 5 * 500 =
        // 12500.
        const uint64_t end = i + 1 < runs.size() ? std::min<uint64_t>(runs[i + 1].start, sampleCount_) : sampleCount_;
        span += (end - runs[i].start) * static_cast<uint32_t>(runs[i].value.value);
    }
    return span;
}

// Finds when the last shown sample ends, counted from the least composition offset. Three samples
// of duration 10 with offsets 10, 30 and 10 are decoded at 0, 10 and 20 and shown at 0, 30 and 20,
// so the span is 30 + 10 = 40 although the durations add up to 30. The answer is never below the
// decode span, and it is just that span for a cut table or one without offsets.
uint64_t SampleTable::getListedShownSpan() const {
    const uint64_t listed = getListedDecodeSpan();
    if (keptOnly_ || !hasCompositionOffsets()) return listed;
    const int64_t least = leastCompositionOffset();
    uint64_t end = listed;
    uint64_t decoded = 0;
    DeltaWalk deltas(*this);
    // The offsets run by run, as the durations: a row composed per sample
    // cost a two-hour movie's open a quarter of its time.
    const auto& runs = compositionOffsets_.runs();
    size_t run = 0;
    for (int32_t row = 0; row < getComposedSampleCount(); ++row) {
        // Taken for each row, also one whose offset is unset, because the walk and the decode time
        // must advance together.
        const auto delta = static_cast<uint32_t>(deltas.next());
        while (run + 1 < runs.size() && runs[run + 1].start <= static_cast<uint32_t>(row)) ++run;
        const uint32_t offset = runs.empty() ? kUnsetRowField : runs[run].value.value;
        // The offset is read as a signed number, so a negative one moves a sample ahead of its
        // decode time.
        const int64_t shown = static_cast<int64_t>(decoded) + static_cast<int32_t>(offset) - least;
        if (offset != kUnsetRowField && shown > 0) end = std::max<uint64_t>(end, static_cast<uint64_t>(shown) + delta);
        decoded += delta;
    }
    return end;
}

// Offsets of 0 and unset ones do not count, as neither moves a sample.
bool SampleTable::hasCompositionOffsets() const {
    const auto& runs = compositionOffsets_.runs();
    return std::any_of(runs.begin(), runs.end(), [this](const auto& run) {
        return run.start < sampleCount_ && run.value.value != 0 && run.value.value != kUnsetRowField;
    });
}

int64_t SampleTable::leastCompositionOffset() const {
    const auto& runs = compositionOffsets_.runs();
    int64_t least = 0;
    bool any = false;
    for (const auto& run : runs) {
        if (run.start >= sampleCount_ || run.value.value == kUnsetRowField) continue;
        const int64_t offset = static_cast<int32_t>(run.value.value);
        // The first offset found replaces the starting 0; otherwise offsets of 20 and 30 would
        // answer 0 instead of 20.
        least = any ? std::min(least, offset) : offset;
        any = true;
    }
    return least;
}

// Fills the samples behind the described ones with the last described offset, or with 0 when there
// is none or it is unset. With 100 samples of which 90 are described, samples 90 to 99 take the
// offset of sample 89. composedSamples_ remembers the 90, since afterwards the column no longer
// shows where the description stopped.
void SampleTable::takeLastCompositionOffset(uint32_t described) {
    if (described >= sampleCount_) return;
    uint32_t last = 0;
    if (described > 0) {
        last = compositionOffsets_.at(described - 1).value;
        if (last == kUnsetRowField) last = 0;
    }
    compositionOffsets_.assign(described, sampleCount_ - described, SameValue<uint32_t>{last}, sampleCount_);
    composedSamples_ = described;
    refreshRows(described);
}

int32_t SampleTable::getCommonDecodeDelta() const {
    const auto& runs = deltas_.runs();
    std::map<int32_t, uint64_t> samples;
    for (size_t i = 0; i < runs.size() && runs[i].start < sampleCount_; ++i) {
        const uint64_t end = i + 1 < runs.size() ? std::min<uint64_t>(runs[i + 1].start, sampleCount_) : sampleCount_;
        // Samples are summed per duration and not per run: 40 samples of 1000, 10 of 500 and 30
        // more of 1000 count as 70 to 10, and the answer is 1000. On a tie the smaller duration
        // wins, because the map is in ascending order and the first maximum is taken.
        samples[runs[i].value.value] += end - runs[i].start;
    }
    const auto most = std::max_element(samples.begin(), samples.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == samples.end() ? 0 : most->first;
}

// Gives each sample whose duration exceeds `longest` the duration `delta` and answers how many
// were changed. Durations are compared as unsigned numbers, so a negative one counts as very long.
int64_t SampleTable::limitDecodeDeltas(uint64_t longest, int32_t delta) {
    struct Range {
        uint32_t start;
        uint32_t count;
        uint32_t was;
    };
    std::vector<Range> over;
    const auto& runs = deltas_.runs();
    for (size_t i = 0; i < runs.size() && runs[i].start < sampleCount_; ++i) {
        const uint32_t end = i + 1 < runs.size() ? std::min(runs[i + 1].start, sampleCount_) : sampleCount_;
        const auto value = static_cast<uint32_t>(runs[i].value.value);
        // The ranges are collected first because editDecodeDelta() splits and merges the very runs
        // this loop walks.
        if (value > longest) over.push_back(Range{runs[i].start, end - runs[i].start, value});
    }
    int64_t changed = 0;
    for (const Range& range : over) {
        editDecodeDelta(static_cast<int32_t>(range.start), range.count, delta);
        // The span noted at the first cut must follow the edit: 3 samples going from 90000 to 3000
        // take 3 * 87000 = 261000 off it.
        if (keptOnly_) listedSpan_ -= uint64_t{range.count} * (range.was - static_cast<uint32_t>(delta));
        changed += range.count;
    }
    return changed;
}

bool SampleTable::hasOneDecodeDelta() const {
    const auto& runs = deltas_.runs();
    // Neighbouring runs of equal value are kept merged, so a second run that starts inside the
    // samples means a second duration.
    return sampleCount_ > 0 && !runs.empty() && (runs.size() == 1 || runs[1].start >= sampleCount_);
}

int64_t SampleTable::setEveryDecodeDelta(int32_t delta) {
    if (sampleCount_ == 0) return 0;
    // A table cut short lists more samples than it keeps: their span
    // follows the one duration too.
    const auto was = static_cast<uint32_t>(deltas_.runs().front().value.value);
    // Dividing by the old duration gives the number of listed samples: a span of 6000 at 1000 each
    // is 6 samples, which at 40 each makes 240. It has to happen before the edit below, while the
    // old duration is still in the column, and the test for 0 guards the division.
    if (keptOnly_ && hasOneDecodeDelta() && was > 0) listedSpan_ = listedSpan_ / was * static_cast<uint32_t>(delta);
    editDecodeDelta(0, sampleCount_, delta);
    return sampleCount_;
}

int32_t SampleTable::getTimedSampleCount() const {
    const auto& runs = deltas_.runs();
    uint64_t timed = 0;
    for (size_t i = 0; i < runs.size() && runs[i].start < sampleCount_; ++i) {
        const uint64_t end = i + 1 < runs.size() ? std::min<uint64_t>(runs[i + 1].start, sampleCount_) : sampleCount_;
        // Just a duration of 0 is left out; the unset mark 9999 counts as timed.
        if (runs[i].value.value != 0) timed += end - runs[i].start;
    }
    return static_cast<int32_t>(timed);
}

// Builds one row from the columns. A field without data keeps the default of SampleRow or the
// column's unset mark, and the sibling is left for the caller to fill in.
SampleRow SampleTable::compose(uint32_t sample) const {
    SampleRow row;
    const size_t sized = sizes_.find(sample);
    if (sizes_.runs()[sized].literal != SizeColumn::unsized) {
        row.size = sizes_.sizeAt(sample);
        // totalBytes is the number of bytes of the track's samples before this one: those before
        // its run plus those inside the run up to it.
        row.totalBytes = static_cast<uint32_t>(sizes_.runs()[sized].bytesBefore + sizes_.bytesInRun(sized, sample));
    }
    row.decDelta = deltas_.at(sample).value;
    row.compOff = compositionOffsets_.at(sample).value;
    const ChunkTag tag = chunkTags_.at(sample);
    row.chunk = tag.chunk;
    row.sDescIndx = tag.sDescIndx;
    if (sample < placedSamples_) {
        const size_t chunk = chunkOf(sample);
        // The samples of a chunk lie back to back, so the distance from the chunk's first sample
        // is a difference of two byte counts. A chunk at 1000 whose first sample has 500 bytes
        // before it puts a sample with 800 bytes before it at 1000 + 800 - 500 = 1300. Samples
        // that are not placed have no chunk to start from and are skipped.
        row.offset = static_cast<uint32_t>(chunks_[chunk].chunkOffset + bytesBefore(sample) -
                                           bytesBefore(chunkFirst(chunk)));
    }
    return row;
}

// The start of a chunk comes from one of three places, as placeSamples() decided: the chunk tags,
// a list, or a product. With 10 samples to a chunk, chunk 3 starts at sample 30, or at the sample
// count when the track is shorter.
uint32_t SampleTable::chunkFirst(size_t chunk) const {
    if (chunkFirstsInTags_) return chunkTags_.chunkStart(chunk);
    if (uniformPerChunk_ == 0) return chunkFirstSample_[chunk];
    const uint64_t first = uint64_t{chunk} * uniformPerChunk_;
    return static_cast<uint32_t>(first < sampleCount_ ? first : sampleCount_);
}

// The last placed chunk that starts at or before the sample (a chunk of no
// samples starts where the next one does).
size_t SampleTable::chunkOf(uint32_t sample) const {
    // The last chunk may hold more than the others, hence the cap: with chunks of 10, 10 and 25
    // samples, sample 37 gives 37 / 10 = 3 and belongs to chunk 2.
    if (uniformPerChunk_ != 0) return std::min<size_t>(sample / uniformPerChunk_, placedChunks_ - 1);
    size_t low = 0;
    size_t high = placedChunks_;
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        // Equality moves low up, which passes over empty chunks: with starts 0, 5, 5 and 9, sample
        // 5 ends at chunk 2 and not at the empty chunk 1.
        if (chunkFirst(middle) <= sample) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// The chunk tags' list of chunk starts may serve as the placed chunks' list
// only while the tags do not change.
void SampleTable::ownChunkFirsts() {
    if (!chunkFirstsInTags_) return;
    chunkFirstSample_.reserve(placedChunks_);
    for (size_t chunk = 0; chunk < placedChunks_; ++chunk) chunkFirstSample_.push_back(chunkTags_.chunkStart(chunk));
    // From here on chunkFirst() reads the copied list, so the caller may change the tags without
    // moving the placed chunks.
    chunkFirstsInTags_ = false;
}

// Composes the made rows again, from the block that holds the sample to the end, since a changed
// size also moves the byte counts and offsets of later samples. The rows are overwritten where
// they are, so pointers from getSampleRow() stay valid and show the new values.
void SampleTable::refreshRows(uint32_t sample) {
    if (!rowsMade_) return;
    std::lock_guard<std::mutex> lock(rowsLock_);
    for (size_t block = sample / blockRows; block < rowBlocks_.size(); ++block) {
        if (rowBlocks_[block] == nullptr) continue;
        const uint32_t first = static_cast<uint32_t>(block) * blockRows;
        for (uint32_t i = 0; i < blockRows; ++i) {
            SampleRow& row = rowBlocks_[block][i];
            // compose() cannot supply the sibling, so it is carried over the rewrite by hand.
            const int32_t sibling = row.sibling;
            // Rows past the sample count, as after a cut, go back to default values.
            row = first + i < sampleCount_ ? compose(first + i) : SampleRow();
            row.sibling = sibling;
        }
    }
}

uint64_t SampleTable::bytesKept() const {
    std::lock_guard<std::mutex> lock(rowsLock_);
    uint64_t bytes = sizes_.bytesKept() + deltas_.bytesKept() + compositionOffsets_.bytesKept() +
                     chunkTags_.bytesKept() + chunks_.bytesKept() + syncs_.bytesKept() +
                     chunkFirstSample_.capacity() * sizeof(uint32_t) + rowBlocks_.capacity() * sizeof(rowBlocks_[0]);
    for (const auto& block : rowBlocks_) {
        if (block != nullptr) bytes += blockRows * sizeof(SampleRow);
    }
    return bytes;
}

ChunkRow* SampleTable::getChunkRow(int32_t row) {
    // The const overload does the range checks; the cast is sound because this table itself is not
    // const.
    return const_cast<ChunkRow*>(static_cast<const SampleTable*>(this)->getChunkRow(row));
}

const ChunkRow* SampleTable::getChunkRow(int32_t row) const {
    if (chunks_.empty()) throwOutOfRange("SampleTable::getChunkRow() chunkTable is empty ");
    if (row < 0 || row >= getChunkCount()) {
        throwOutOfRange("SampleTable::getChunkRow() rowNumber: " + std::to_string(row) + " is out of range: 0 to " +
                        std::to_string(getChunkCount()));
    }
    return &chunks_[static_cast<size_t>(row)];
}

SyncRow* SampleTable::getSyncRow(int32_t row) {
    if (syncs_.empty()) throwOutOfRange("SampleTable::getSyncRow() syncSampleTable is empty ");
    if (row < 0 || row >= getSyncCount()) {
        throwOutOfRange("SampleTable::getSyncRow() rowNumber out of range: 0 to " + std::to_string(getSyncCount()) +
                        " " + std::to_string(row));
    }
    return &syncs_[static_cast<size_t>(row)];
}

// Bisection over the rows, their samples compared as signed numbers: the
// upper end of the interval always holds a sample after the one looked for.
int32_t SampleTable::findSyncIndex(int32_t sample) {
    // Answers the first row after the sample, or the last row if none comes after it: with key
    // samples 0, 30 and 60, sample 30 gives row 2 and so does 75. The rows must be in ascending
    // order, and an empty table throws from getSyncRow().
    const int32_t count = getSyncCount();
    const auto at = [this](int32_t row) { return static_cast<int32_t>(getSyncRow(row)->syncSample); };
    if (sample >= at(count - 1)) return count - 1;
    int32_t low = 0;
    int32_t high = count - 1;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (at(middle) > sample) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return high;
}

void SampleTable::checkRun(const char* operation, const char* what, int64_t start, uint64_t count,
                           size_t rows) const {
    if (count == 0) return;
    const auto end = static_cast<uint64_t>(rows);
    // The count is compared with the room behind start instead of adding the two, so nothing can
    // overflow: of 100 rows, start 90 leaves room for 10, and a count of 20 throws. The sign is
    // tested first because the casts need a start that is not negative.
    if (start >= 0 && static_cast<uint64_t>(start) < end && count <= end - static_cast<uint64_t>(start)) return;
    throwOutOfRange(std::string("SampleTable::") + operation + "() " + what + " out of range: 0 to " +
                    std::to_string(rows) + " " + std::to_string(start));
}

// Adds samples to all four sample columns at once, with unset values, so that each column covers
// the same samples. The columns need the old count, as that is where the new samples start; it is
// raised last. The new samples are not placed in chunks until placeSamples() runs.
void SampleTable::growSamples(uint32_t count) {
    if (count == 0) return;
    sizes_.grow(sampleCount_);
    deltas_.grow(sampleCount_);
    compositionOffsets_.grow(sampleCount_);
    chunkTags_.grow(sampleCount_);
    auto& last = sizes_.runs().back();
    // A run that grow() has just opened needs its byte count. The sum must be taken before
    // sampleCount_ rises, because bytesBefore() then still finds the run that ends at the old
    // count.
    if (last.start == sampleCount_) last.bytesBefore = static_cast<uint32_t>(bytesBefore(sampleCount_));
    sampleCount_ += count;
}

// Also accepts the sample count itself and then answers the bytes of the whole track: with three
// samples of 100 bytes, sample 3 gives 300. The search is held to the last sample, whose run is
// simply counted one further.
uint64_t SampleTable::bytesBefore(uint32_t sample) const {
    if (sampleCount_ == 0) return 0;
    const size_t k = sizes_.find(sample < sampleCount_ ? sample : sampleCount_ - 1);
    return sizes_.runs()[k].bytesBefore + sizes_.bytesInRun(k, sample);
}

// Every sample's bytes before it must fit 32 bits.
void SampleTable::chainSizes(size_t from) {
    // Recomputes the byte counts of the runs from index `from` on, each out of the run before it,
    // so the count of run from - 1 must already be right. Runs that start at samples 0, 10 and 14
    // with sizes 100, 50 and any other get 0, 1000 and 1200. Writers pass the index of the first
    // run they changed.
    auto& runs = sizes_.runs();
    if (runs.empty()) return;
    if (from == 0) {
        runs[0].bytesBefore = 0;
        from = 1;
    }
    for (size_t k = from; k < runs.size(); ++k) {
        const uint64_t bytes = runs[k - 1].bytesBefore + sizes_.bytesInRun(k - 1, runs[k].start);
        if (bytes > UINT32_MAX) {
            throwOutOfRange("SampleTable::bytesAfter() the samples of the track add up to more than 4 GiB: " +
                            std::to_string(bytes));
        }
        runs[k].bytesBefore = static_cast<uint32_t>(bytes);
    }
}

void SampleTable::editSampleSize(int32_t start, uint32_t count, uint32_t size) {
    checkRun("editSampleSize", "startingIndex", start, count, sampleCount_);
    if (count == 0) return;
    const size_t run = sizes_.assign(static_cast<uint32_t>(start), count, size, sampleCount_);
    chainSizes(run);
    // chainSizes() checks the starts of the runs only; the last sample may lie deep inside the
    // last run, so its own start is tested here.
    const uint64_t last = bytesBefore(sampleCount_ - 1);
    if (last > UINT32_MAX) {
        throwOutOfRange("SampleTable::bytesAfter() the samples of the track add up to more than 4 GiB: " +
                        std::to_string(last));
    }
    totalBytes_ += static_cast<uint64_t>(count) * size;
    refreshRows(static_cast<uint32_t>(start));
}

void SampleTable::addSampleSize(uint32_t count, uint32_t size) {
    if (count == 0) return;
    budget_->charge("addSampleSize", count);
    // The last new sample must start within 4 GiB.
    const uint64_t last = bytesBefore(sampleCount_) + static_cast<uint64_t>(count - 1) * size;
    if (last > UINT32_MAX) {
        // No row has been made yet, so the charge is returned before the throw.
        budget_->refund(count);
        throwOutOfRange("SampleTable::bytesAfter() the samples of the track add up to more than 4 GiB: " +
                        std::to_string(last));
    }
    const uint32_t start = sampleCount_;
    growSamples(count);
    const size_t run = sizes_.assign(start, count, size, sampleCount_);
    chainSizes(run);
    totalBytes_ += static_cast<uint64_t>(count) * size;
    refreshRows(start);
}

// The bytes before the last sample only grow or shrink by what each entry
// changes, so the first entry that would take them beyond 4 GiB is found
// before anything is written.
uint32_t SampleTable::editSampleSizes(uint32_t first, const unsigned char* entries, uint32_t count) {
    // Answers how many entries were applied, which is fewer than `count` when the samples end or
    // the 4 GiB limit is met; the caller can tell the two apart by the sample count.
    if (first >= sampleCount_) return 0;
    count = std::min(count, sampleCount_ - first);
    uint64_t beforeLast = bytesBefore(sampleCount_ - 1);
    uint64_t added = 0;
    uint32_t applied = 0;
    // Samples no box has sized yet, as a file's first size box finds them,
    // had no bytes to take back.
    const auto& runs = sizes_.runs();
    const size_t holding = sizes_.find(first);
    // True when the whole range lies in one run that has no sizes; the loop can then skip looking
    // up an old size for each entry.
    const bool unsized = runs[holding].literal == SizeColumn::unsized &&
                         (holding + 1 == runs.size() || runs[holding + 1].start - first >= count);
    for (; applied < count; ++applied) {
        const uint32_t sample = first + applied;
        const uint32_t size = tableWord(entries, applied);
        // The last sample's own size is not among the bytes before it, so it changes the total but
        // not the sum under test.
        if (sample + 1 < sampleCount_) {
            beforeLast += size;
            if (!unsized && sizes_.isSized(sample)) beforeLast -= sizes_.sizeAt(sample);
            // The loop stops at the first entry that goes over, even if a later one would bring
            // the sum down again. Entries before it are still written.
            if (beforeLast > UINT32_MAX) break;
        }
        added += size;
    }
    if (applied == 0) return 0;
    const size_t at = sizes_.assignEach(first, entries, applied, sampleCount_);
    chainSizes(at);
    totalBytes_ += added;
    refreshRows(first);
    return applied;
}

// Appends as many samples as both the budget and the 4 GiB limit allow and answers that number
// instead of throwing.
uint32_t SampleTable::addSampleSizes(const unsigned char* entries, uint32_t count) {
    const uint64_t limit = budget_->getLimit();
    const uint64_t room = budget_->getUsed() < limit ? limit - budget_->getUsed() : 0;
    if (room < count) count = static_cast<uint32_t>(room);
    uint64_t start = bytesBefore(sampleCount_);
    uint64_t added = 0;
    uint32_t applied = 0;
    for (; applied < count; ++applied) {
        // Tested before the entry is taken: `start` is where this sample would begin, so a sample
        // may reach past 4 GiB but not begin there.
        if (start > UINT32_MAX) break;
        const uint32_t size = tableWord(entries, applied);
        start += size;
        added += size;
    }
    if (applied == 0) return 0;
    // Charged for the applied entries only, so the budget never counts rows that were not made.
    // The count was held to the room above, so this charge fits.
    budget_->charge("addSampleSize", applied);
    const uint32_t first = sampleCount_;
    growSamples(applied);
    const size_t at = sizes_.assignEach(first, entries, applied, sampleCount_);
    chainSizes(at);
    totalBytes_ += added;
    refreshRows(first);
    return applied;
}

// Entries are pairs of a sample count and an offset. The first pass finds how many whole entries
// fit, and the second writes them in one go. With 10 samples from 0 and entries for 4, 0, 5 and 3
// samples, the first three are applied and cover 9; the fourth would need 3 of the 1 left and is
// not applied in part. The answer counts entries, including those for no samples.
uint32_t SampleTable::editCompositionOffsets(uint64_t first, const unsigned char* entries, uint32_t count) {
    uint64_t end = first;
    uint32_t applied = 0;
    for (; applied < count; ++applied) {
        const uint32_t samples = tableWord(entries, size_t{applied} * 2);
        if (samples == 0) continue;
        if (end >= sampleCount_ || samples > sampleCount_ - end) break;
        end += samples;
    }
    if (end > first) {
        size_t entry = 0;
        // assignPieces() calls the function once per entry and in order, which is what lets
        // `entry` keep its place in the table.
        compositionOffsets_.assignPieces(
            static_cast<uint32_t>(first), static_cast<uint32_t>(end - first), applied,
            [&] {
                const auto piece = std::make_pair(tableWord(entries, entry * 2),
                                                  SameValue<uint32_t>{tableWord(entries, entry * 2 + 1)});
                ++entry;
                return piece;
            },
            sampleCount_);
        refreshRows(static_cast<uint32_t>(first));
    }
    return applied;
}

void SampleTable::editDecodeDelta(int32_t start, uint32_t count, int32_t delta) {
    checkRun("editDecodeDelta", "startingIndex", start, count, sampleCount_);
    if (count == 0) return;
    deltas_.assign(static_cast<uint32_t>(start), count, SameValue<int32_t>{delta}, sampleCount_);
    refreshRows(static_cast<uint32_t>(start));
}

void SampleTable::addDecodeDelta(uint32_t count, int32_t delta) {
    if (count == 0) return;
    budget_->charge("addDecodeDelta", count);
    const uint32_t start = sampleCount_;
    growSamples(count);
    deltas_.assign(start, count, SameValue<int32_t>{delta}, sampleCount_);
    refreshRows(start);
}

// Appends samples from pairs of a count and a duration, up to the first entry that would pass the
// budget, and answers the entries taken. Entries for 0 samples are counted as taken even when
// nothing is added.
uint32_t SampleTable::addDecodeDeltas(const unsigned char* entries, uint32_t count) {
    const uint64_t limit = budget_->getLimit();
    const uint64_t room = budget_->getUsed() < limit ? limit - budget_->getUsed() : 0;
    uint64_t samples = 0;
    uint32_t applied = 0;
    for (; applied < count; ++applied) {
        const uint32_t n = tableWord(entries, size_t{applied} * 2);
        // `samples` never exceeds `room`, so the difference cannot wrap as a sum of the two might.
        if (n > room - samples) break;
        samples += n;
    }
    if (samples == 0) return applied;
    budget_->charge("addDecodeDelta", samples);
    const uint32_t start = sampleCount_;
    // The number fits 32 bits, because a budget's limit is at most 32 * 1024 * 1024 = 33554432
    // rows.
    growSamples(static_cast<uint32_t>(samples));
    size_t entry = 0;
    deltas_.assignPieces(
        start, static_cast<uint32_t>(samples), applied,
        [&] {
            const auto delta = static_cast<int32_t>(tableWord(entries, entry * 2 + 1));
            const auto piece = std::make_pair(tableWord(entries, entry * 2), SameValue<int32_t>{delta});
            ++entry;
            return piece;
        },
        sampleCount_);
    refreshRows(start);
    return applied;
}

void SampleTable::editCompositionOffset(int32_t start, uint32_t count, uint32_t offset) {
    checkRun("editCompositionOffset", "startingIndex", start, count, sampleCount_);
    if (count == 0) return;
    compositionOffsets_.assign(static_cast<uint32_t>(start), count, SameValue<uint32_t>{offset}, sampleCount_);
    refreshRows(static_cast<uint32_t>(start));
}

void SampleTable::addCompositionOffset(uint32_t count, uint32_t offset) {
    if (count == 0) return;
    budget_->charge("addCompositionOffset", count);
    const uint32_t start = sampleCount_;
    growSamples(count);
    compositionOffsets_.assign(start, count, SameValue<uint32_t>{offset}, sampleCount_);
    refreshRows(start);
}

void SampleTable::expectChunks(uint64_t chunks) {
    const uint64_t limit = budget_->getLimit();
    const uint64_t room = budget_->getUsed() < limit ? limit - budget_->getUsed() : 0;
    // A count beyond the room in the budget reserves nothing, so a false claim in a box cannot
    // take memory ahead of its rows. Nothing is charged here; the rows are charged as they are
    // added.
    if (chunks > chunks_.size() && chunks - chunks_.size() <= room) {
        chunks_.reserve(static_cast<size_t>(chunks));
        chunkTags_.expectChunks(static_cast<size_t>(chunks));
    }
}

void SampleTable::editChunkOffset(int32_t row, uint32_t offset) {
    checkRun("editChunkOffset", "startingIndex", row, 1, chunks_.size());
    chunks_[static_cast<size_t>(row)].chunkOffset = offset;
    // All made rows are refreshed from the first on, as the samples that lie in this chunk are not
    // looked up.
    refreshRows(0);
}

uint32_t SampleTable::getFirstChunkOffset() const {
    uint32_t first = kUnsetRowField;
    for (size_t row = 0; row < chunks_.size(); ++row) first = std::min(first, chunks_[row].chunkOffset);
    return first;
}

uint32_t SampleTable::shiftChunkOffsets(uint32_t from, uint32_t by) {
    uint32_t moved = 0;
    for (size_t row = 0; row < chunks_.size(); ++row) {
        ChunkRow& chunk = chunks_[row];
        // Skips offsets that are unset, lie below `from` or would pass 32 bits. With from 1000 and
        // by 200, an offset of 900 stays, 1000 becomes 1200, and 4294967200 stays because it is
        // above 4294967095.
        if (chunk.chunkOffset == kUnsetRowField || chunk.chunkOffset < from ||
            chunk.chunkOffset > UINT32_MAX - by) {
            continue;
        }
        chunk.chunkOffset += by;
        ++moved;
    }
    if (moved > 0) refreshRows(0);
    return moved;
}

// Overwrites the rows that exist, which sample-to-chunk runs may have made already, and appends
// the rest as far as the budget has room. With 5 rows and 8 entries, 5 are set and 3 added. An
// answer below `count` tells the caller that the budget ran out.
uint32_t SampleTable::setChunkOffsets(const unsigned char* entries, uint32_t count) {
    const auto edited = static_cast<uint32_t>(std::min<size_t>(count, chunks_.size()));
    for (uint32_t i = 0; i < edited; ++i) chunks_[i].chunkOffset = tableWord(entries, i);
    const uint64_t limit = budget_->getLimit();
    const uint64_t room = budget_->getUsed() < limit ? limit - budget_->getUsed() : 0;
    const auto added = static_cast<uint32_t>(std::min<uint64_t>(count - edited, room));
    if (added > 0) {
        budget_->charge("addChunkOffset", added);
        chunks_.reserve(chunks_.size() + added);
        for (uint32_t i = edited; i < edited + added; ++i) chunks_.append().chunkOffset = tableWord(entries, i);
    }
    // Appended chunks hold no placed samples yet, so only overwritten offsets can change composed
    // rows.
    if (edited > 0) refreshRows(0);
    return edited + added;
}

void SampleTable::addChunkOffset(uint32_t offset) {
    budget_->charge("addChunkOffset", 1);
    chunks_.append().chunkOffset = offset;
}

void SampleTable::editSyncSample(int32_t row, uint32_t sample) {
    checkRun("editSyncSample", "startingIndex", row, 1, syncs_.size());
    syncs_[static_cast<size_t>(row)].syncSample = sample;
}

void SampleTable::addSyncSample(uint32_t sample) {
    budget_->charge("addSyncSample", 1);
    syncs_.append().syncSample = sample;
}

void SampleTable::updateSampleWithChunk(uint32_t count, uint32_t chunk, uint32_t sDescIndx, int64_t start) {
    // Must come before the tags change, since the placed chunks may still be using the tags' list
    // of starts.
    ownChunkFirsts();
    const int64_t end = start + count;
    const int64_t first = start < 0 ? 0 : start;
    const int64_t last = end < static_cast<int64_t>(sampleCount_) ? end : static_cast<int64_t>(sampleCount_);
    // The samples that exist are tagged before the rest of the range is reported. With 100
    // samples, a start of 95 and a count of 10, samples 95 to 99 are tagged and the exception
    // names 100. A negative start tags nothing.
    if (start >= 0 && last > first) {
        chunkTags_.assign(static_cast<uint32_t>(first), static_cast<uint32_t>(last - first),
                          ChunkTag{chunk, 0, 0, sDescIndx}, sampleCount_);
        refreshRows(static_cast<uint32_t>(first));
    }
    if (count > 0 && (start < 0 || end > static_cast<int64_t>(sampleCount_))) {
        const int64_t j = start < 0 ? start : std::max(start, static_cast<int64_t>(sampleCount_));
        throwOutOfRange("SampleTable::updateSampleWithChunk() sampleIndex: " + std::to_string(j) +
                        " is out of range 0 to " + std::to_string(sampleCount_));
    }
}

// The run covers the chunks from firstChunk up to but not including lastChunk. It must begin at an
// existing chunk and sample; chunk rows past the end are charged and appended, but samples are
// not, so a run that needs more samples than there are throws in applyRun().
void SampleTable::editSampleToChunk(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample,
                                    uint32_t samplesPerChunk, uint32_t sDescIndx) {
    *log_ << "firstChunk " << firstChunk << " lastChunk " << lastChunk << " startingSample " << startingSample
          << " samplesPerChunk " << samplesPerChunk << "\n";
    if (firstChunk >= chunks_.size()) {
        throwOutOfRange("SampleTable::editSampleToChunk() chunkIndex out of range: 0 to " +
                        std::to_string(chunks_.size()) + " " + std::to_string(firstChunk));
    }
    if (startingSample < 0 || startingSample >= static_cast<int64_t>(sampleCount_)) {
        throwOutOfRange("SampleTable::editSampleToChunk() startingSample: " + std::to_string(startingSample) +
                        " is out of range 0 to " + std::to_string(sampleCount_));
    }
    if (lastChunk > chunks_.size()) budget_->charge("editSampleToChunk", lastChunk - chunks_.size());
    applyRun(firstChunk, lastChunk, startingSample, samplesPerChunk, sDescIndx);
}

void SampleTable::addSampleToChunk(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample,
                                   uint32_t samplesPerChunk, uint32_t sDescIndx) {
    // Unlike the edit form, a run may begin right behind the last chunk, but it may not leave a
    // gap.
    if (firstChunk > chunks_.size()) {
        throwOutOfRange("SampleTable::addSampleToChunk() chunkIndex out of range: 0 to " +
                        std::to_string(chunks_.size()) + " " + std::to_string(firstChunk));
    }
    if (startingSample < 0) {
        throwOutOfRange("SampleTable::addSampleToChunk() startingSample: " + std::to_string(startingSample) +
                        " is out of range");
    }
    // Everything the run would append is charged before the first row is written.
    const uint64_t newChunks = lastChunk > chunks_.size() ? lastChunk - chunks_.size() : 0;
    // Both factors are below 2^32, so the product fits.
    const uint64_t chunks = lastChunk > firstChunk ? lastChunk - firstChunk : 0;
    // With 6 chunks and 60 samples, a run over chunks 5 to 7 (lastChunk 8) of 10 samples each from
    // sample 50 tags 30 samples and ends at 80: 20 new samples and 2 new chunks, a charge of 22.
    const uint64_t tagged = chunks * samplesPerChunk;
    const auto start = static_cast<uint64_t>(startingSample);
    // A sum that would wrap is held at the largest number instead, so the budget refuses it.
    const uint64_t end = tagged > UINT64_MAX - start ? UINT64_MAX : start + tagged;
    const uint64_t newSamples = end > sampleCount_ ? end - sampleCount_ : 0;
    budget_->charge("addSampleToChunk", newSamples > UINT64_MAX - newChunks ? UINT64_MAX : newChunks + newSamples);
    // The samples must exist before applyRun() tags them; the charge above has kept their number
    // within 32 bits.
    growSamples(static_cast<uint32_t>(newSamples));
    applyRun(firstChunk, lastChunk, startingSample, samplesPerChunk, sDescIndx);
}

// The chunk rows are set one by one; the samples are tagged as one run. The
// edit form stops at the first sample without a row, the samples before it
// tagged.
void SampleTable::applyRun(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample,
                           uint32_t samplesPerChunk, uint32_t sDescIndx) {
    ownChunkFirsts();
    auto sample = static_cast<uint64_t>(startingSample);
    const auto start = static_cast<uint64_t>(startingSample);
    const uint64_t chunks = lastChunk > firstChunk ? lastChunk - firstChunk : 0;
    // A run that continues the one before, as a box's runs do, and whose
    // samples all have rows, is tagged chunk by chunk in one step.
    if (start <= sampleCount_ && chunks * samplesPerChunk <= sampleCount_ - start &&
        chunkTags_.follow(static_cast<uint32_t>(start), firstChunk, static_cast<uint32_t>(chunks), samplesPerChunk,
                          sDescIndx, sampleCount_)) {
        // follow() has tagged the samples, so just the chunk rows are left to set or append.
        for (uint32_t chunk = firstChunk; chunk < lastChunk; ++chunk) {
            if (chunk < chunks_.size()) {
                chunks_[chunk].samplesPerChunk = samplesPerChunk;
            } else {
                chunks_.append().samplesPerChunk = samplesPerChunk;
            }
        }
        refreshRows(static_cast<uint32_t>(start));
        return;
    }
    // One tag serves the whole run: it names the first chunk and the samples per chunk, from which
    // the chunk of a later sample follows.
    const ChunkTag tag{firstChunk, samplesPerChunk, 0, sDescIndx};
    for (uint32_t chunk = firstChunk; chunk < lastChunk; ++chunk) {
        if (chunk < chunks_.size()) {
            chunks_[chunk].samplesPerChunk = samplesPerChunk;
        } else {
            chunks_.append().samplesPerChunk = samplesPerChunk;
        }
        // This chunk's samples reach past the rows. Those that exist, from the start of the run,
        // are tagged before the throw.
        if (sample + samplesPerChunk > sampleCount_) {
            if (sampleCount_ > start) {
                chunkTags_.assign(static_cast<uint32_t>(start), static_cast<uint32_t>(sampleCount_ - start), tag,
                                  sampleCount_);
                refreshRows(static_cast<uint32_t>(start));
            }
            throwOutOfRange("SampleTable::updateSampleWithChunk() sampleIndex: " +
                            std::to_string(sample > sampleCount_ ? sample : sampleCount_) + " is out of range 0 to " +
                            std::to_string(sampleCount_));
        }
        sample += samplesPerChunk;
    }
    if (sample > start) {
        chunkTags_.assign(static_cast<uint32_t>(start), static_cast<uint32_t>(sample - start), tag, sampleCount_);
        refreshRows(static_cast<uint32_t>(start));
    }
}

// Fixes where each of the first `chunks` chunks starts, which gives their samples file offsets,
// and answers how many samples they hold. A negative number counts as 0 and one beyond the rows as
// all of them. It has to run again after chunks or samples were added, because new ones stay
// outside placedChunks_ and placedSamples_ until then.
int32_t SampleTable::placeSamples(int32_t chunks) {
    const size_t placed = std::min(static_cast<size_t>(std::max(chunks, 0)), chunks_.size());
    placedChunks_ = placed;
    chunkFirstSample_.clear();
    uniformPerChunk_ = 0;
    chunkFirstsInTags_ = false;
    // Chunks of one size but the last (a picture or a second of sound to a
    // chunk) start where arithmetic says: no list of where.
    const uint32_t perChunk = placed > 0 ? chunks_[0].samplesPerChunk : 0;
    bool uniform = perChunk > 0;
    // The last chunk is left out of the comparison, as its size affects no other chunk's start.
    for (size_t chunk = 1; uniform && chunk + 1 < placed; ++chunk) uniform = chunks_[chunk].samplesPerChunk == perChunk;
    uint64_t sample = 0;
    if (uniform) {
        uniformPerChunk_ = perChunk;
        // Chunks of 10, 10 and 4 samples give 2 * 10 + 4 = 24.
        sample = uint64_t{placed - 1} * perChunk + chunks_[placed - 1].samplesPerChunk;
    } else if (chunkTags_.chunksFromStart() >= placed && tagsStartChunks(placed, sample)) {
        // The sample-to-chunk runs listed where each chunk starts already.
        chunkFirstsInTags_ = true;
    } else {
        sample = 0;
        chunkFirstSample_.reserve(placed);
        for (size_t chunk = 0; chunk < placed; ++chunk) {
            // Chunks that claim more samples than the track has start at the sample count, and so
            // are empty.
            chunkFirstSample_.push_back(static_cast<uint32_t>(sample < sampleCount_ ? sample : sampleCount_));
            sample += chunks_[chunk].samplesPerChunk;
        }
    }
    placedSamples_ = static_cast<uint32_t>(sample < sampleCount_ ? sample : sampleCount_);
    refreshRows(0);
    return static_cast<int32_t>(placedSamples_);
}

// Whether the tags' chunk starts are where the chunk rows place the chunks;
// `samples` becomes the samples the chunks hold.
bool SampleTable::tagsStartChunks(size_t placed, uint64_t& samples) const {
    uint64_t sample = 0;
    for (size_t chunk = 0; chunk < placed; ++chunk) {
        // A single start that differs rules the tags out; `samples` is then left alone and the
        // caller builds a list of its own.
        if (chunkTags_.chunkStart(chunk) != (sample < sampleCount_ ? sample : sampleCount_)) return false;
        sample += chunks_[chunk].samplesPerChunk;
    }
    samples = sample;
    return true;
}

int32_t SampleTable::findSampleLargerThan(uint32_t size) const {
    return static_cast<int32_t>(sizes_.firstLargerThan(size, placedSamples_));
}

// Chunk by chunk: the samples of a chunk lie back to back from its offset.
// The chunks take the samples in order, so one walk over the sizes gives
// the bytes before each chunk's first sample; only a chunk that does not
// end inside is looked into sample by sample.
template <typename Visit>
void SampleTable::walkSamplesEndingBeyond(uint64_t end, Visit visit) const {
    // The walk over the sizes only has to go forward, because the chunks are visited in order of
    // their first samples.
    SizeColumn::Walk walk(sizes_);
    for (size_t chunk = 0; chunk < placedChunks_; ++chunk) {
        const uint32_t first = chunkFirst(chunk);
        // Samples kept short of a cut leave chunks that name samples gone.
        const uint32_t after =
            std::min(chunk + 1 < placedChunks_ ? chunkFirst(chunk + 1) : placedSamples_, placedSamples_);
        if (after <= first) continue;
        const uint64_t offset = chunks_[chunk].chunkOffset;
        const uint64_t base = walk.bytesBefore(first, sampleCount_);
        // A chunk at 1000 with three samples of 100 bytes ends at 1300. For an end of 1250 it is
        // looked into, and only the third sample, which ends at 1300, is visited; for an end of
        // 1300 the chunk is passed over.
        if (offset + walk.bytesBefore(after, sampleCount_) - base <= end) continue;
        for (uint32_t sample = first; sample < after; ++sample) {
            const uint64_t size = sizes_.isSized(sample) ? sizes_.sizeAt(sample) : 0;
            // A visitor that answers false ends the whole walk, not just this chunk.
            if (offset + bytesBefore(sample) - base + size > end && !visit(sample)) return;
        }
    }
}

// Answers the first such sample, or -1 when all placed samples end inside.
int32_t SampleTable::findSampleEndingBeyond(uint64_t end) const {
    int32_t found = -1;
    walkSamplesEndingBeyond(end, [&found](uint32_t sample) {
        found = static_cast<int32_t>(sample);
        return false;
    });
    return found;
}

// Groups the samples into runs of consecutive numbers. At most `mostRuns` runs are stored, while
// runCount and samples go on counting: for samples 3, 4, 9 and 12 and a limit of 2, the runs are 3
// (2 samples) and 9 (1 sample), with runCount 3 and samples 4.
SampleTable::RunsBeyond SampleTable::findRunsEndingBeyond(uint64_t end, size_t mostRuns) const {
    RunsBeyond found;
    int64_t next = -1;
    walkSamplesEndingBeyond(end, [&](uint32_t sample) {
        if (sample != next) {
            ++found.runCount;
            if (found.runs.size() < mostRuns) found.runs.push_back(SampleRun{static_cast<int32_t>(sample), 0});
        }
        // The sizes match only while the current run is a stored one; past the limit the last
        // stored run must not grow.
        if (found.runs.size() == static_cast<size_t>(found.runCount)) ++found.runs.back().count;
        ++found.samples;
        next = int64_t{sample} + 1;
        return true;
    });
    return found;
}

void SampleTable::shrinkToFit() {
    sizes_.shrink();
    deltas_.shrink();
    compositionOffsets_.shrink();
    chunkTags_.shrink();
}

// Cuts the table to its first `count` samples and records what was lost. A count that is negative
// or not below the present number changes no sample. The figures in lost_ are read from the
// columns, so they have to be worked out before the truncation.
void SampleTable::keepSamples(int32_t count, bool lostToDamage) {
    ownChunkFirsts();
    if (count < 0 || static_cast<uint32_t>(count) >= sampleCount_) return;
    // Only the first cut measures the span; at a later one the column would already be short of
    // the samples cut before.
    if (!keptOnly_) listedSpan_ = getDecodeSpan();
    keptOnly_ = true;
    const auto kept = static_cast<uint32_t>(count);
    // A cut before samples the damage lost leaves those out too.
    const uint32_t listed = lost_.count > 0 ? static_cast<uint32_t>(lost_.first + lost_.count) : sampleCount_;
    // `listed` was read from the earlier loss just before it is overwritten here. A cut of 100
    // samples to 80 records 20 lost from 80; a further cut to 50 records 50 lost from 50.
    lost_.first = count;
    lost_.count = static_cast<int32_t>(listed - kept);
    lost_.cutShort = !lostToDamage;
    lost_.firstUnits = 0;
    DeltaWalk deltas(*this);
    // firstUnits becomes the decode time at which the first lost sample would start.
    for (uint32_t sample = 0; sample < kept; ++sample) lost_.firstUnits += static_cast<uint32_t>(deltas.next());
    const auto last = static_cast<uint32_t>(getDecodeDelta(static_cast<int32_t>(sampleCount_ - 1)));
    // lastUnits is the start of the last listed sample, never earlier than firstUnits. With 100
    // samples of 1000 cut to 80, firstUnits is 80000 and lastUnits 100000 - 1000 = 99000.
    lost_.lastUnits = std::max(lost_.firstUnits, listedSpan_ >= last ? listedSpan_ - last : listedSpan_);
    size_t syncs = 0;
    while (syncs < syncs_.size() && syncs_[syncs].syncSample < kept) ++syncs;
    // The refund needs the old sample and sync counts, so it comes before both are cut. The sync
    // rows are taken to be ascending, as the count of those kept stops at the first one past the
    // cut.
    budget_->refund(sampleCount_ - kept + syncs_.size() - syncs);
    syncs_.shrink(syncs);
    sizes_.truncate(kept);
    deltas_.truncate(kept);
    compositionOffsets_.truncate(kept);
    chunkTags_.truncate(kept);
    sampleCount_ = kept;
    // The chunks stay placed, so some may now name samples that are gone;
    // walkSamplesEndingBeyond() holds its ranges to this number for that reason.
    if (placedSamples_ > kept) placedSamples_ = kept;
    refreshRows(kept);
}

// Moves the rows to keep forward over the dropped ones, which preserves their order and does not
// need them sorted. With 50 samples and key samples 0, 30 and 60, the last is dropped and the
// answer is 1.
int32_t SampleTable::dropSyncRowsPastSamples() {
    size_t kept = 0;
    for (size_t row = 0; row < syncs_.size(); ++row) {
        if (syncs_[row].syncSample < sampleCount_) syncs_[kept++] = syncs_[row];
    }
    const size_t dropped = syncs_.size() - kept;
    budget_->refund(dropped);
    syncs_.shrink(kept);
    return static_cast<int32_t>(dropped);
}

// Forgets which samples lie in which chunk but keeps the offsets of the first `chunks` chunks, so
// that new runs can be applied. Until placeSamples() runs again no sample has a file offset.
void SampleTable::clearChunkRuns(int32_t chunks) {
    // This also turns off the use of the tags' list, which is about to be emptied with the tags.
    ownChunkFirsts();
    const size_t kept = std::min(static_cast<size_t>(std::max(chunks, 0)), chunks_.size());
    budget_->refund(chunks_.size() - kept);
    chunks_.shrink(kept);
    for (size_t chunk = 0; chunk < kept; ++chunk) chunks_[chunk].samplesPerChunk = kUnsetRowField;
    chunkTags_ = ChunkTagColumn();
    // The fresh column needs one unset run over the existing samples, or compose() would find no
    // run to read a tag from.
    if (sampleCount_ > 0) chunkTags_.grow(0);
    chunkFirstSample_.clear();
    placedChunks_ = 0;
    placedSamples_ = 0;
    uniformPerChunk_ = 0;
    refreshRows(0);
}

// Writes the samples and then the chunks, one line each, indented by two spaces per level; a
// negative indent counts as 0. The rows are composed one at a time, so dumping a long track makes
// no row blocks.
void SampleTable::dump(std::ostream& out, int indent) const {
    const std::string margin(static_cast<size_t>(indent > 0 ? indent : 0) * 2, ' ');
    for (uint32_t i = 0; i < sampleCount_; ++i) {
        const SampleRow row = compose(i);
        out << margin << i << " " << row.decDelta << " " << row.compOff << " " << row.size << " " << row.chunk << " "
            << row.sDescIndx << "\n";
    }
    for (size_t i = 0; i < chunks_.size(); ++i) {
        out << margin << i << " " << chunks_[i].chunkOffset << " " << chunks_[i].samplesPerChunk << "\n";
    }
}
