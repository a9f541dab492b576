/*
 * Keeps a track reader's place in its sample table and fetches sample bytes from an input that
 * other readers move too. A reset or seek sets sample, chunk and samples used together and makes
 * the input position unknown, so the next sample read seeks. Reading a sample goes through a size
 * check against the source, a seek only where the input is not already at the sample's offset, and
 * a loop that gathers partial reads. Position changes and direct sample copies run under the read
 * lock.
 */
#include "mp4/Mpeg4TrackFilter.h"

#include <cstring>

#include "framework/ObjectPool.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/SampleTable.h"
#include "players/media/Chunk.h"
#include "players/media/SourceFilter.h"
#include "tools/MemoryBuffer.h"
#include "tools/Mutex.h"
#include "tools/ZembLock.h"

Mpeg4TrackFilter::Mpeg4TrackFilter() { setClassType("Mpeg4TrackFilter"); }

Mpeg4TrackFilter::~Mpeg4TrackFilter() = default;

void Mpeg4TrackFilter::read(ReadRequest&) {}

void Mpeg4TrackFilter::reset() {
    ZembLock lock(&readLock());
    resetPosition();
}

int32_t Mpeg4TrackFilter::seekToSample(int32_t sample) {
    ZembLock lock(&readLock());
    placeAt(sample);
    return sample;
}

// A table that was never completed offers no samples and no chunks.
void Mpeg4TrackFilter::setSampleTable(SampleTable* table) {
    // Only the table and its counts change here; the place among the samples stays as it was until
    // a reset or seek.
    sampleTable_ = table;
    const bool usable = table != nullptr && table->isIndexed();
    chunkCount_ = usable ? table->getChunkCount() : 0;
    sampleCount_ = usable ? table->getSampleCount() : 0;
}

void Mpeg4TrackFilter::resetPosition() {
    firstReadPending_ = true;
    chunkIndex_ = 0;
    sampleIndex_ = 0;
    samplesUsed_ = 0;
    forgetPosition();
    currentChunkRow_ = sampleTable_ != nullptr && chunkCount_ > 0 ? sampleTable_->getChunkRow(0) : nullptr;
}

void Mpeg4TrackFilter::placeAt(int32_t sample) {
    if (sampleTable_ == nullptr || sample >= sampleCount_) {
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange,
                             "Mpeg4TrackFilter::seekToSample() sample " + std::to_string(sample) +
                                 " is out of range: 0 to " + std::to_string(sampleCount_));
    }
    const SampleRow& row = *sampleTable_->getSampleRow(sample);
    ChunkRow* chunk = sampleTable_->getChunkRow(static_cast<int32_t>(row.chunk));
    // Counts the samples before this one in the same chunk by walking back: if a chunk holds
    // samples 10 to 14, seeking to 12 steps over 11 and 10 and gives 2.
    int32_t used = 0;
    while (sample - used > 0 && sampleTable_->getSampleRow(sample - used - 1)->chunk == row.chunk) ++used;
    // The members change only after the lookups above, so a throw there leaves the old place
    // intact.
    sampleIndex_ = sample;
    chunkIndex_ = static_cast<int32_t>(row.chunk);
    samplesUsed_ = used;
    currentChunkRow_ = chunk;
    forgetPosition();
}

// The result may refer to `local`, which must therefore live until `finish` has copied the answer
// back.
Mpeg4ReadRequest& Mpeg4TrackFilter::mp4Request(ReadRequest& request, Mpeg4ReadRequest& local) {
    if (auto* mp4 = dynamic_cast<Mpeg4ReadRequest*>(&request)) return *mp4;
    local.copy(request);
    return local;
}

void Mpeg4TrackFilter::finish(ReadRequest& request, Mpeg4ReadRequest& local) {
    if (&request != &local && dynamic_cast<Mpeg4ReadRequest*>(&request) == nullptr) request.copy(local);
}

MemoryBuffer* Mpeg4TrackFilter::takeBuffer(uint64_t bytes) {
    ObjectPool* pool = getPool();
    auto* buffer = pool == nullptr ? nullptr : static_cast<MemoryBuffer*>(pool->acquire());
    if (buffer == nullptr) buffer = new MemoryBuffer();
    if (!ensureBufferSize(*buffer, static_cast<uint32_t>(bytes + padding))) {
        // The buffer goes back before the throw, since no caller has it yet to release.
        giveBack(buffer);
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange,
                             "Mpeg4TrackFilter::read() no memory for a unit of " + std::to_string(bytes) + " bytes");
    }
    return buffer;
}

void Mpeg4TrackFilter::giveBack(MemoryBuffer* buffer) {
    if (getPool() != nullptr) {
        getPool()->release(buffer);
    } else {
        delete buffer;
    }
}

// The input is shared with the other tracks' readers, which move it between
// this reader's reads: a read starts with a seek, and then follows the
// samples that lie back to back without seeking again.
bool Mpeg4TrackFilter::copySample(int32_t sample, std::vector<unsigned char>* bytes) {
    bytes->clear();
    if (sampleTable_ == nullptr || sample < 0 || sample >= sampleTable_->getSampleCount()) return false;
    const SampleRow row = sampleTable_->getSample(sample);
    ZembLock lock(&readLock());
    measureSource();
    // A sample outside the source counts as answered: true with an empty vector, unlike a read
    // that breaks off, which gives false.
    if (!liesInSource(row)) return true;
    bytes->assign(size_t{row.size} + padding, 0);
    forgetPosition();
    const bool whole = readSample(row, bytes->data());
    // Makes the reader's own next read seek again, as this copy has moved the input.
    forgetPosition();
    if (!whole) bytes->clear();
    return whole;
}

void Mpeg4TrackFilter::measureSource() {
    auto* source = dynamic_cast<SourceFilter*>(getInputFilter());
    sourceSize_ = source == nullptr ? 0 : source->getSize();
}

bool Mpeg4TrackFilter::liesInSource(const SampleRow& row) const {
    // A size of 0 or less means unknown and lets every sample pass. With 1000 bytes, a sample at
    // 900 of size 100 fits and one of size 101 does not.
    return sourceSize_ <= 0 || static_cast<int64_t>(row.offset) + row.size <= sourceSize_;
}

bool Mpeg4TrackFilter::readSample(const SampleRow& row, unsigned char* destination) {
    Filter* input = getInputFilter();
    if (input == nullptr) throw ZembException("Mpeg4TrackFilter::read() no input filter");
    const auto start = static_cast<int64_t>(row.offset);
    const int64_t end = start + row.size;
    if (!liesInSource(row)) return false;
    if (inputPosition_ != start) input->seekFromBeginning(start);
    // Unknown while the read is under way, so that a short read or an exception leaves no stale
    // position behind and the next read seeks.
    inputPosition_ = -1;
    uint32_t got = 0;
    while (got < row.size) {
        rawRequest_.setBuffer(destination + got);
        rawRequest_.setRequestedSize(static_cast<int32_t>(row.size - got));
        rawRequest_.setReturnedSize(0);
        input->read(rawRequest_);
        const int32_t returned = rawRequest_.getReturnedSize();
        if (returned <= 0) return false;
        // Counts no more than was still wanted, so `got` cannot pass the sample's size and the
        // subtraction cannot wrap.
        got += static_cast<uint32_t>(returned) < row.size - got ? static_cast<uint32_t>(returned) : row.size - got;
    }
    inputPosition_ = end;
    return true;
}
