/*
 * Steps through the sync rows of a sample table and hands out one key sample per read.
 * seekToSample() and restartAt() choose the row to start from, nextSyncRow() gives the current row
 * and moves syncIndex_ on, and deliver() turns the row's sample into a padded chunk. These public
 * entry points take the read lock, since they share syncIndex_ and the end flags; the two private
 * helpers rely on read() holding it.
 */
#include "mp4/Mpeg4TrickPlayTrackFilter.h"

#include <cstring>
#include <memory>

#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/SampleTable.h"
#include "players/control/PlayerEventId.h"
#include "players/media/Chunk.h"
#include "tools/MemoryBuffer.h"
#include "tools/Mutex.h"
#include "tools/ZembLock.h"

Mpeg4TrickPlayTrackFilter::Mpeg4TrickPlayTrackFilter() { setClassType("Mpeg4TrickPlayTrackFilter"); }

void Mpeg4TrickPlayTrackFilter::reset() {
    ZembLock lock(&readLock());
    resetPosition();
    setEndReached(false);
    backwardEndReached_ = false;
}

int32_t Mpeg4TrickPlayTrackFilter::seekToSample(int32_t sample) {
    ZembLock lock(&readLock());
    placeAt(sample);
    // findSyncIndex() answers the first row after the sample, or the last row. The end flags are
    // not touched, so a reader that has ended needs reset() as well.
    syncIndex_ = table()->findSyncIndex(getSampleIndex());
    return sample;
}

void Mpeg4TrickPlayTrackFilter::restartAt(int32_t sample) {
    ZembLock lock(&readLock());
    placeAt(sample);
    setEndReached(false);
    backwardEndReached_ = false;
    const int32_t rows = table()->getSyncCount();
    if (rows == 0) return;
    // The first key sample at or after the sample, or the last one.
    syncIndex_ = table()->findSyncIndex(sample - 1);
    const auto at = static_cast<int32_t>(table()->getSyncRow(syncIndex_)->syncSample);
    // With key samples 0, 30 and 60, a restart at 40 finds row 2 (sample 60); forward keeps it and
    // rewind steps back to row 1 (sample 30). Before the first key sample, rewind gets index -1,
    // which nextSyncRow() treats as the end.
    if (direction_ == CONTROL_TO_MODEL_REWIND && at > sample) --syncIndex_;
    // Past the last key sample, forward has nothing left: a restart at 70 sets the index to 3,
    // beyond the rows, while rewind still delivers 60.
    if (direction_ == CONTROL_TO_MODEL_FASTFORWARD && at < sample) syncIndex_ = rows;
}

// A sync index outside the rows (a direction turned after its end) ends
// that direction as well.
bool Mpeg4TrickPlayTrackFilter::nextSyncRow(int32_t* row) {
    const int32_t rows = table() == nullptr || getSampleCount() == 0 ? 0 : table()->getSyncCount();
    if (direction_ == CONTROL_TO_MODEL_FASTFORWARD) {
        if (isEndReached() || syncIndex_ < 0 || syncIndex_ >= rows) return false;
        *row = syncIndex_++;
        // The end is noted as the last row is handed out, so the following call stops without
        // looking at the table again.
        if (syncIndex_ == rows) setEndReached(true);
        return true;
    }
    if (direction_ == CONTROL_TO_MODEL_REWIND) {
        if (backwardEndReached_ || syncIndex_ < 0 || syncIndex_ >= rows) return false;
        *row = syncIndex_--;
        if (syncIndex_ < 0) backwardEndReached_ = true;
        return true;
    }
    return false;
}

void Mpeg4TrickPlayTrackFilter::read(ReadRequest& plain) {
    ZembLock lock(&readLock());
    Mpeg4ReadRequest local;
    Mpeg4ReadRequest& request = mp4Request(plain, local);
    request.setReturnedSize(0);
    int32_t row = 0;
    // Each pass uses up one row, so the loop ends even when no key sample can be read; the
    // returned size is then still 0.
    while (nextSyncRow(&row)) {
        // A key sample that cannot be read is passed over for the next one.
        if (deliver(request, static_cast<int32_t>(table()->getSyncRow(row)->syncSample))) break;
    }
    finish(plain, local);
}

bool Mpeg4TrickPlayTrackFilter::deliver(Mpeg4ReadRequest& request, int32_t sample) {
    const SampleRow& row = *table()->getSampleRow(sample);
    setSampleIndex(sample);
    setChunkIndex(static_cast<int32_t>(row.chunk));
    setCurrentChunkRow(table()->getChunkRow(getChunkIndex()));
    measureSource();
    if (!liesInSource(row)) return false;
    MemoryBuffer* buffer = takeBuffer(row.size);
    forgetPosition();
    if (!readSample(row, buffer->getData())) {
        // The request has not been touched yet, so a failed read only has to hand the buffer back.
        giveBack(buffer);
        return false;
    }
    // The zeros go behind the sample's bytes, so the buffer must hold row.size + padding bytes;
    // the chunk's size leaves the padding out.
    std::memset(buffer->getData() + row.size, 0, padding);
    auto chunk = std::make_unique<Chunk>();
    chunk->setMemoryBuffer(buffer);
    chunk->setSize(static_cast<int32_t>(row.size));
    request.setSampleRow(row);
    request.setSampleIndex(sample);
    // The request takes over the chunk, and the buffer with it.
    request.setChunk(chunk.release());
    request.setReturnedSize(1);
    return true;
}
