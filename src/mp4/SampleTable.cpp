#include "mp4/SampleTable.h"

#include <iostream>
#include <sstream>

#include "mp4/Mpeg4Exception.h"

namespace {

[[noreturn]] void throwOutOfRange(const std::string& message) {
    throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange, message);
}

}  // namespace

void SampleRow::accumulate(const SampleRow& next) {
    chunk = next.chunk;
    sDescIndx = next.sDescIndx;
    sibling = next.sibling;
    compOff += next.compOff;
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

SampleTable::SampleTable() : log_(&std::cout) {}

SampleTable::~SampleTable() = default;

SampleRow* SampleTable::getSampleRow(int32_t row) {
    if (samples_.empty()) throwOutOfRange("SampleTable::getSampleRow() sampleTable is empty ");
    if (row < 0 || row >= getSampleCount()) {
        throwOutOfRange("SampleTable::getSampleRow() rowNumber: " + std::to_string(row) + " is out of range: 0 to " +
                        std::to_string(getSampleCount()));
    }
    return &samples_[static_cast<size_t>(row)];
}

ChunkRow* SampleTable::getChunkRow(int32_t row) {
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

void SampleTable::checkGrowth(const char* operation, size_t rows, uint64_t count) const {
    if (count <= rowLimit_ && rows <= rowLimit_ - count) return;
    throwOutOfRange(std::string("SampleTable::") + operation + "() " + std::to_string(count) + " more rows after " +
                    std::to_string(rows) + " exceed the limit of " + std::to_string(rowLimit_) + " rows");
}

void SampleTable::checkRun(const char* operation, const char* what, int64_t start, uint64_t count,
                           size_t rows) const {
    if (count == 0) return;
    const auto end = static_cast<uint64_t>(rows);
    if (start >= 0 && static_cast<uint64_t>(start) < end && count <= end - static_cast<uint64_t>(start)) return;
    throwOutOfRange(std::string("SampleTable::") + operation + "() " + what + " out of range: 0 to " +
                    std::to_string(rows) + " " + std::to_string(start));
}

uint32_t SampleTable::bytesAfter(const SampleRow& row) const {
    const uint64_t bytes = static_cast<uint64_t>(row.totalBytes) + row.size;
    if (bytes > UINT32_MAX) {
        throwOutOfRange("SampleTable::bytesAfter() the samples of the track add up to more than 4 GiB: " +
                        std::to_string(bytes));
    }
    return static_cast<uint32_t>(bytes);
}

void SampleTable::editSampleSize(int32_t start, uint32_t count, uint32_t size) {
    checkRun("editSampleSize", "startingIndex", start, count, samples_.size());
    for (size_t j = static_cast<size_t>(start); j < static_cast<size_t>(start) + count; ++j) {
        SampleRow& row = samples_[j];
        row.size = size;
        row.totalBytes = j == 0 ? 0 : bytesAfter(samples_[j - 1]);
    }
    totalBytes_ += static_cast<uint64_t>(count) * size;
}

void SampleTable::addSampleSize(uint32_t count, uint32_t size) {
    checkGrowth("addSampleSize", samples_.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t before = samples_.empty() ? 0 : bytesAfter(samples_[samples_.size() - 1]);
        SampleRow& row = samples_.append();
        row.size = size;
        row.totalBytes = before;
    }
    totalBytes_ += static_cast<uint64_t>(count) * size;
}

void SampleTable::editDecodeDelta(int32_t start, uint32_t count, int32_t delta) {
    checkRun("editDecodeDelta", "startingIndex", start, count, samples_.size());
    for (size_t j = static_cast<size_t>(start); j < static_cast<size_t>(start) + count; ++j) samples_[j].decDelta = delta;
}

void SampleTable::addDecodeDelta(uint32_t count, int32_t delta) {
    checkGrowth("addDecodeDelta", samples_.size(), count);
    for (uint32_t i = 0; i < count; ++i) samples_.append().decDelta = delta;
}

void SampleTable::editCompositionOffset(int32_t start, uint32_t count, uint32_t offset) {
    checkRun("editCompositionOffset", "startingIndex", start, count, samples_.size());
    for (size_t j = static_cast<size_t>(start); j < static_cast<size_t>(start) + count; ++j) samples_[j].compOff = offset;
}

void SampleTable::addCompositionOffset(uint32_t count, uint32_t offset) {
    checkGrowth("addCompositionOffset", samples_.size(), count);
    for (uint32_t i = 0; i < count; ++i) samples_.append().compOff = offset;
}

void SampleTable::editChunkOffset(int32_t row, uint32_t offset) {
    checkRun("editChunkOffset", "startingIndex", row, 1, chunks_.size());
    chunks_[static_cast<size_t>(row)].chunkOffset = offset;
}

void SampleTable::addChunkOffset(uint32_t offset) {
    checkGrowth("addChunkOffset", chunks_.size(), 1);
    chunks_.append().chunkOffset = offset;
}

void SampleTable::editSyncSample(int32_t row, uint32_t sample) {
    checkRun("editSyncSample", "startingIndex", row, 1, syncs_.size());
    syncs_[static_cast<size_t>(row)].syncSample = sample;
}

void SampleTable::addSyncSample(uint32_t sample) {
    checkGrowth("addSyncSample", syncs_.size(), 1);
    syncs_.append().syncSample = sample;
}

void SampleTable::updateSampleWithChunk(uint32_t count, uint32_t chunk, uint32_t sDescIndx, int64_t start) {
    const int64_t end = start + count;
    for (int64_t j = start; j < end; ++j) {
        if (j < 0 || j >= static_cast<int64_t>(samples_.size())) {
            throwOutOfRange("SampleTable::updateSampleWithChunk() sampleIndex: " + std::to_string(j) +
                            " is out of range 0 to " + std::to_string(samples_.size()));
        }
        SampleRow& row = samples_[static_cast<size_t>(j)];
        row.chunk = chunk;
        row.sDescIndx = sDescIndx;
    }
}

void SampleTable::editSampleToChunk(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample,
                                    uint32_t samplesPerChunk, uint32_t sDescIndx) {
    *log_ << "firstChunk " << firstChunk << " lastChunk " << lastChunk << " startingSample " << startingSample
          << " samplesPerChunk " << samplesPerChunk << "\n";
    if (firstChunk >= chunks_.size()) {
        throwOutOfRange("SampleTable::editSampleToChunk() chunkIndex out of range: 0 to " +
                        std::to_string(chunks_.size()) + " " + std::to_string(firstChunk));
    }
    if (startingSample < 0 || startingSample >= static_cast<int64_t>(samples_.size())) {
        throwOutOfRange("SampleTable::editSampleToChunk() startingSample: " + std::to_string(startingSample) +
                        " is out of range 0 to " + std::to_string(samples_.size()));
    }
    if (lastChunk > chunks_.size()) checkGrowth("editSampleToChunk", chunks_.size(), lastChunk - chunks_.size());
    applyRun(firstChunk, lastChunk, startingSample, samplesPerChunk, sDescIndx, false);
}

void SampleTable::addSampleToChunk(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample,
                                   uint32_t samplesPerChunk, uint32_t sDescIndx) {
    if (firstChunk > chunks_.size()) {
        throwOutOfRange("SampleTable::addSampleToChunk() chunkIndex out of range: 0 to " +
                        std::to_string(chunks_.size()) + " " + std::to_string(firstChunk));
    }
    if (startingSample < 0) {
        throwOutOfRange("SampleTable::addSampleToChunk() startingSample: " + std::to_string(startingSample) +
                        " is out of range");
    }
    // Everything the run would append is checked before the first row is written.
    if (lastChunk > chunks_.size()) checkGrowth("addSampleToChunk", chunks_.size(), lastChunk - chunks_.size());
    // Both factors are below 2^32, so the product fits.
    const uint64_t chunks = lastChunk > firstChunk ? lastChunk - firstChunk : 0;
    const uint64_t tagged = chunks * samplesPerChunk;
    const auto start = static_cast<uint64_t>(startingSample);
    const uint64_t end = tagged > UINT64_MAX - start ? UINT64_MAX : start + tagged;
    if (end > samples_.size()) checkGrowth("addSampleToChunk", samples_.size(), end - samples_.size());
    applyRun(firstChunk, lastChunk, startingSample, samplesPerChunk, sDescIndx, true);
}

void SampleTable::applyRun(uint32_t firstChunk, uint32_t lastChunk, int64_t startingSample,
                           uint32_t samplesPerChunk, uint32_t sDescIndx, bool addRows) {
    int64_t sample = startingSample;
    for (uint32_t chunk = firstChunk; chunk < lastChunk; ++chunk) {
        if (chunk < chunks_.size()) {
            chunks_[chunk].samplesPerChunk = samplesPerChunk;
        } else {
            chunks_.append().samplesPerChunk = samplesPerChunk;
        }
        if (addRows) {
            while (static_cast<int64_t>(samples_.size()) < sample + samplesPerChunk) samples_.append();
        }
        updateSampleWithChunk(samplesPerChunk, chunk, sDescIndx, sample);
        sample += samplesPerChunk;
    }
}

void SampleTable::dump(std::ostream& out, int indent) const {
    const std::string margin(static_cast<size_t>(indent > 0 ? indent : 0) * 2, ' ');
    for (size_t i = 0; i < samples_.size(); ++i) {
        const SampleRow& row = samples_[i];
        out << margin << i << " " << row.decDelta << " " << row.compOff << " " << row.size << " " << row.chunk << " "
            << row.sDescIndx << "\n";
    }
    for (size_t i = 0; i < chunks_.size(); ++i) {
        out << margin << i << " " << chunks_[i].chunkOffset << " " << chunks_[i].samplesPerChunk << "\n";
    }
}
