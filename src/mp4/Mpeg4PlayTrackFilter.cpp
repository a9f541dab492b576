#include "mp4/Mpeg4PlayTrackFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/SampleTable.h"
#include "players/media/Chunk.h"
#include "tools/MemoryBuffer.h"
#include "tools/Mutex.h"
#include "tools/ZembLock.h"

namespace {

// The most bytes one chunk can carry, its padding included.
const uint64_t kMaxUnitBytes = INT32_MAX - 8;

}  // namespace

Mpeg4PlayTrackFilter::Mpeg4PlayTrackFilter() { setClassType("Mpeg4PlayTrackFilter"); }

void Mpeg4PlayTrackFilter::reset() {
    ZembLock lock(&readLock());
    resetPosition();
    setCurrentChunkRow(getChunkCount() > 0 ? table()->getChunkRow(getChunkIndex()) : nullptr);
    setEndReached(false);
    // The source may have grown since the run was found.
    outsideUntil_ = outsideFrom_;
}

void Mpeg4PlayTrackFilter::setSoundTimes(uint64_t frameUnits, uint32_t rate, uint32_t timeScale,
                                         int64_t mostSilence) {
    ZembLock lock(&readLock());
    frameUnits_ = rate > 0 && timeScale > 0 ? frameUnits : 0;
    rate_ = rate;
    timeScale_ = timeScale;
    mostSilence_ = std::max<int64_t>(mostSilence, 0);
}

// Nothing follows the last sample. A first sample that lasts longer than
// its frame is a file without edit lists that times the sound's start into
// it (the encoder's delay, or a sound that begins after the pictures): the
// sound after it comes at its time, as ffmpeg plays it by the file's times
// (it came 174.9 ms early where the sound begins 0.2 s after the
// pictures). One that lasts less is heard whole: what of the next frame it
// would leave out is sound.
int64_t Mpeg4PlayTrackFilter::soundGapAfter(int32_t sample, const SampleRow& row) const {
    if (frameUnits_ == 0 || sample < 0 || sample + 1 >= getSampleCount()) return 0;
    const auto duration = static_cast<uint64_t>(static_cast<uint32_t>(row.decDelta));
    if (duration == frameUnits_ || (sample == 0 && duration < frameUnits_)) return 0;
    const long double apart = (static_cast<long double>(duration) - static_cast<long double>(frameUnits_)) * rate_ /
                              timeScale_;
    const long double frame = static_cast<long double>(frameUnits_) * rate_ / timeScale_;
    return std::llround(std::clamp(apart, -frame, static_cast<long double>(mostSilence_)));
}

// A sample outside the source (its chunk offset damaged) brings no bytes.
uint64_t Mpeg4PlayTrackFilter::unitBytes(int32_t* samples) {
    uint64_t total = 0;
    int32_t counted = 0;
    for (int32_t sample = getSampleIndex(); counted < *samples && sample < getSampleCount(); ++sample, ++counted) {
        const SampleRow& row = *table()->getSampleRow(sample);
        const uint64_t bytes = liesInSource(row) ? row.size : 0;
        if (counted > 0 && total + bytes > kMaxUnitBytes) {
            *samples = counted;
            break;
        }
        total += bytes;
    }
    return total;
}

bool Mpeg4PlayTrackFilter::outsideToTheEnd(int32_t sample) {
    if (sample < outsideFrom_ || sample >= outsideUntil_) {
        outsideFrom_ = sample;
        outsideUntil_ = sample + 1;
        while (outsideUntil_ < getSampleCount() && !liesInSource(*table()->getSampleRow(outsideUntil_))) {
            ++outsideUntil_;
        }
    }
    return outsideUntil_ >= getSampleCount();
}

bool Mpeg4PlayTrackFilter::enterChunk() {
    if (static_cast<uint32_t>(getSamplesUsed()) != getCurrentChunkRow()->samplesPerChunk) return true;
    setChunkIndex(getChunkIndex() + 1);
    setSamplesUsed(0);
    if (getChunkIndex() >= getChunkCount()) {
        setChunkIndex(0);
        setSampleIndex(0);
        setEndReached(true);
        return false;
    }
    setCurrentChunkRow(table()->getChunkRow(getChunkIndex()));
    return true;
}

void Mpeg4PlayTrackFilter::read(ReadRequest& plain) {
    ZembLock lock(&readLock());
    Mpeg4ReadRequest local;
    Mpeg4ReadRequest& request = mp4Request(plain, local);
    request.setReturnedSize(0);
    request.setChunk(nullptr);
    int32_t samples = request.getSamplesPerRead();
    if (isFirstReadPending()) {
        setCurrentChunkRow(getChunkCount() > 0 ? table()->getChunkRow(getChunkIndex()) : nullptr);
        setFirstReadPending(false);
    }
    if (isEndReached() || getCurrentChunkRow() == nullptr) samples = 0;
    measureSource();
    const uint64_t total = samples > 0 ? unitBytes(&samples) : 0;
    MemoryBuffer* buffer = takeBuffer(total);
    unsigned char* data = buffer->getData();
    forgetPosition();
    uint32_t written = 0;
    int32_t delivered = 0;
    int64_t gapAfter = 0;
    for (int32_t k = 0; k < samples; ++k) {
        if (getSampleIndex() >= getSampleCount()) {
            setEndReached(true);
            break;
        }
        if (!enterChunk()) break;
        // A sample that lies outside the source is passed over as one of no
        // bytes: the picture holds for its time, and the samples after it
        // play (the model tells of them at the open). When none after it
        // lies inside, the file was cut short and the track ends here.
        SampleRow row = *table()->getSampleRow(getSampleIndex());
        if (!liesInSource(row)) {
            if (outsideToTheEnd(getSampleIndex())) {
                setEndReached(true);
                break;
            }
            row.size = 0;
        } else if (!readSample(row, data + written)) {
            // The file ends before this sample: what came before it is the last unit.
            setEndReached(true);
            break;
        }
        written += row.size;
        if (k == 0) {
            request.setSampleRow(row);
            request.setSampleIndex(getSampleIndex());
            request.setTimePerByte(0.0);
        } else {
            request.getSampleRow().accumulate(row);
        }
        // The rate of the unit's first sample that has bytes.
        if (request.getTimePerByte() == 0.0 && row.size > 0) {
            request.setTimePerByte(static_cast<double>(row.decDelta) / row.size);
        }
        const int64_t gap = soundGapAfter(getSampleIndex(), row);
        setSampleIndex(getSampleIndex() + 1);
        setSamplesUsed(getSamplesUsed() + 1);
        ++delivered;
        // The sound after it is timed apart: the unit ends with it.
        if (gap != 0) {
            gapAfter = gap;
            break;
        }
    }
    // Samples of no bytes make an empty unit, not the end: the picture
    // holds for their time, and the track goes on after them.
    if (delivered == 0) {
        giveBack(buffer);
        finish(plain, local);
        return;
    }
    std::memset(data + written, 0, padding);
    auto chunk = std::make_unique<Chunk>();
    chunk->setMemoryBuffer(buffer);
    chunk->setSize(static_cast<int32_t>(written));
    chunk->setSoundGapAfter(gapAfter);
    request.setChunk(chunk.release());
    request.setReturnedSize(1);
    finish(plain, local);
}
