#include "players/media/SyncLayerFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "framework/ObjectPool.h"
#include "framework/ZembException.h"
#include "players/media/Chunk.h"
#include "players/media/ReadRequest.h"
#include "players/media/MediaException.h"

namespace {

// A buffer of at least `size` bytes from the pool (or made, without one),
// given back unless it was released to a chunk.
class OutputBuffer {
public:
    OutputBuffer(ObjectPool* pool, int32_t size) : pool_(pool) {
        buffer_ = pool_ != nullptr ? static_cast<MemoryBuffer*>(pool_->acquire()) : nullptr;
        if (buffer_ == nullptr) buffer_ = new MemoryBuffer();
        if (!ensureBufferSize(*buffer_, static_cast<uint32_t>(size))) {
            giveBack();
            throw MediaMemoryException("SyncLayerFilter::readAudio cannot allocate " + std::to_string(size) + " bytes");
        }
    }
    ~OutputBuffer() { giveBack(); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    unsigned char* data() const { return buffer_->getData(); }
    MemoryBuffer* release() { return std::exchange(buffer_, nullptr); }

private:
    void giveBack() {
        if (buffer_ == nullptr) return;
        if (pool_ != nullptr) {
            pool_->release(buffer_);
        } else {
            delete buffer_;
        }
        buffer_ = nullptr;
    }

    ObjectPool* pool_;
    MemoryBuffer* buffer_ = nullptr;
};

// An input chunk that goes back to the pool however the gathering ends.
struct ChunkReleaser {
    void operator()(Chunk* chunk) const { releaseChunk(chunk, pool); }
    ObjectPool* pool;
};
using InputChunk = std::unique_ptr<Chunk, ChunkReleaser>;

bool isVideoType(int32_t type) { return type == AVI_VIDEO_CHUNK || type == MPEG4_VIDEO_CHUNK; }

bool isAudioType(int32_t type) { return type == AVI_AUDIO_CHUNK || type == MPEG4_AUDIO_CHUNK; }

}  // namespace

SyncLayerFilter::SyncLayerFilter() {
    setClassType("SyncLayerFilter");
    chunkType_.setName("chunkType");
    addAttribute(&chunkType_);
    carryBuffer_.allocate(initialCarrySize);
}

SyncLayerFilter::~SyncLayerFilter() = default;

void SyncLayerFilter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    Filter::addObjectPointer(linkName, object);
}

int32_t SyncLayerFilter::getChunkType() { return readRequestTypeCode(chunkType_.getValue()); }

void SyncLayerFilter::setChunkType(int32_t type) {
    const std::string name = readRequestTypeName(type);
    chunkType_.setValue(name.empty() ? readRequestTypeName(RAW_BYTES) : name);
}

void SyncLayerFilter::read(ReadRequest& request) {
    const int32_t type = getChunkType();
    if (isVideoType(type)) {
        readVideo(request);
    } else if (isAudioType(type)) {
        readAudio(request);
    }
}

void SyncLayerFilter::reset() {
    carryCount_ = 0;
    startFrame_ = 0;
    frameCounter_.store(0, std::memory_order_relaxed);
    audioPosition_ = 0;
    audioSkipBytes_ = 0;
    audioLeadIn_ = 0;
    audioDropSamples_ = 0;
    audioSilence_ = 0;
    carryGap_ = 0;
    frameSkipCount_ = 0;
    pictureLead_ = 0;
    pictureDelay_ = 0;
    firstPicturePlace_ = 0;
    firstLeadingLost_ = false;
}

int32_t SyncLayerFilter::getCurrentFrame() {
    const int32_t next = frameCounter_.load(std::memory_order_relaxed);
    return next >= 1 ? next - 1 : next;
}

void SyncLayerFilter::setCurrentFrame(int32_t frame, int32_t skipCount) {
    startFrame_ = frame;
    frameCounter_.store(frame, std::memory_order_relaxed);
    frameSkipCount_ = skipCount;
}

void SyncLayerFilter::setAudioPosition(int64_t bytePosition, int32_t skipBytes) {
    audioPosition_ = bytePosition;
    audioSkipBytes_ = skipBytes;
}

void SyncLayerFilter::setAudioLeadIn(int64_t bytes) { audioLeadIn_ = std::max<int64_t>(bytes, 0); }

void SyncLayerFilter::setAudioDropSamples(int64_t samples) { audioDropSamples_ = std::max<int64_t>(samples, 0); }

void SyncLayerFilter::setAudioSilence(int64_t samples) { audioSilence_ = std::max<int64_t>(samples, 0); }

void SyncLayerFilter::setPictureLead(int32_t frames) { pictureLead_ = frames; }

void SyncLayerFilter::setPictureDelay(int32_t frames) { pictureDelay_ = std::max(frames, 0); }

void SyncLayerFilter::setFirstPicturePlace(int32_t frames) { firstPicturePlace_ = std::max(frames, 0); }

double SyncLayerFilter::timeStamp(ReadRequest&) { return 0.0; }

void SyncLayerFilter::readInput(ReadRequest& request, const char* operation) {
    // Whatever the caller left in the request must not pass for a delivery.
    request.setChunk(nullptr);
    request.setReturnedSize(0);
    Filter* input = getInputFilter();
    if (input == nullptr) return;
    try {
        input->read(request);
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ExecutionException(std::string(operation) + " unknown exception");
    }
    if (request.getReturnedSize() <= 0 || request.getChunk() == nullptr) {
        releaseChunk(request.getChunk(), getPool());
        request.setChunk(nullptr);
        request.setReturnedSize(0);
    }
}

void SyncLayerFilter::readVideo(ReadRequest& request) {
    for (;;) {
        request.setType(getChunkType());
        readInput(request, "SyncLayerFilter::readVideo");
        if (request.getReturnedSize() == 0) return;
        Chunk* chunk = request.getChunk();
        request.setReturnedSize(1);
        if (frameSkipCount_ > 0) --frameSkipCount_;
        if (frameSkipCount_ < 1) {
            const int32_t frame = frameCounter_.load(std::memory_order_relaxed);
            const int32_t later = frame == startFrame_ ? firstPicturePlace_ : 0;
            request.setPosition(static_cast<int64_t>(frame) - startFrame_ - pictureLead_ + later);
            chunk->setTime(timeStamp(request));
            chunk->setTimeCountsReorderDelay(videoTimesCountReorderDelay());
            chunk->setDuration(videoUnitDuration());
            chunk->setPictureDelay(pictureDelay_);
            chunk->setLeadingPicturesLost(frame == startFrame_ && firstLeadingLost_);
            frameCounter_.store(frame + 1, std::memory_order_relaxed);
            return;
        }
        // A frame between the resume point and the frame wanted.
        releaseChunk(chunk, getPool());
        request.setChunk(nullptr);
        request.setReturnedSize(0);
    }
}

void SyncLayerFilter::readAudio(ReadRequest& request) {
    const int32_t wanted = request.getRequestedSize();
    request.setChunk(nullptr);
    request.setReturnedSize(0);
    if (wanted < 1) return;
    OutputBuffer buffer(getPool(), wanted);
    request.setType(getChunkType());

    int32_t gathered = 0;
    // Stream bytes the file lost, before the bytes delivered and after them.
    int64_t lostBefore = 0;
    int64_t lostAfter = 0;
    // The silence of lost sound after the bytes delivered, which the next
    // delivery carries.
    int64_t silenceAfter = 0;
    // The samples not played after the bytes delivered, which the next
    // delivery carries.
    int64_t dropAfter = 0;
    if (carryCount_ > wanted) {
        gathered = takeFromCarry(buffer.data(), wanted);
    } else {
        gathered = takeFromCarry(buffer.data(), carryCount_);
        // The carry ends with a chunk the sound after which is timed apart
        // from it: the delivery ends there.
        bool timedApart = false;
        if (carryGap_ != 0 && gathered > 0) {
            takeSoundGap(carryGap_, gathered, &silenceAfter, &dropAfter);
            timedApart = true;
        }
        carryGap_ = 0;
        // One chunk per input read.
        request.setRequestedSize(1);
        const int64_t length = audioStreamLength();
        while (gathered < wanted && !timedApart) {
            if (length >= 0 && audioPosition_ + lostBefore + gathered + lostAfter >= length) break;
            readInput(request, "SyncLayerFilter::readAudio");
            if (request.getReturnedSize() == 0) break;
            InputChunk incoming(request.getChunk(), ChunkReleaser{getPool()});
            request.setChunk(nullptr);
            if (incoming->getLostBytes() > 0) {
                int64_t silence = 0;
                const int64_t bytes = takeLostSound(*incoming, gathered, &silence);
                if (gathered == 0) {
                    lostBefore += bytes;
                    audioSilence_ += silence;
                    continue;
                }
                // The silence must sound where the bytes were lost: this
                // delivery ends before them, the next one starts with it.
                lostAfter += bytes;
                silenceAfter = silence;
                if (silence > 0) break;
                continue;
            }
            gathered = gather(*incoming, buffer.data(), gathered, wanted);
            if (incoming->getSoundGapAfter() == 0) continue;
            // Its bytes not all delivered yet: the gap follows the carry.
            if (carryCount_ > 0) {
                carryGap_ = incoming->getSoundGapAfter();
                break;
            }
            takeSoundGap(incoming->getSoundGapAfter(), gathered, &silenceAfter, &dropAfter);
            break;
        }
        // At the end of the stream the bytes gathered are its last ones and
        // are delivered; only a read that gathered nothing ends the stream.
        if (gathered == 0) {
            request.setReturnedSize(0);
            return;
        }
    }

    auto chunk = std::make_unique<Chunk>();
    chunk->setFlag(1);
    chunk->setMemoryBuffer(buffer.release());
    chunk->setSize(gathered);
    const auto leadIn = static_cast<int32_t>(std::min<int64_t>(audioLeadIn_, gathered));
    chunk->setLeadIn(leadIn);
    audioLeadIn_ -= leadIn;
    // The samples to drop count from the first sound that plays after a
    // seek: a delivery all of lead-in leaves them to the next one, so that
    // lost sound met before that sound can stand in for them.
    if (gathered > leadIn || audioSilence_ > 0) {
        chunk->setDropSamples(audioDropSamples_);
        audioDropSamples_ = 0;
    }
    audioDropSamples_ += dropAfter;
    chunk->setSilenceSamples(audioSilence_);
    audioSilence_ = silenceAfter;
    audioPosition_ += lostBefore;
    request.setReturnedSize(gathered);
    request.setChunk(chunk.get());
    request.setPosition(audioPosition_);
    chunk->setTime(timeStamp(request));
    chunk.release();
    audioPosition_ += gathered + lostAfter;
}

int64_t SyncLayerFilter::takeLostSound(const Chunk& chunk, int32_t gathered, int64_t* silence) {
    const int64_t lost = chunk.getLostBytes();
    // Bytes a seek drops and bytes of the lead-in are not played, lost or
    // not: only the time of the rest sounds.
    const int64_t skipped = std::min(audioSkipBytes_, lost);
    audioSkipBytes_ -= skipped;
    const int64_t bytes = lost - skipped;
    // Nothing that plays comes before these bytes since the seek where all
    // gathered so far is lead-in.
    const bool firstToPlay = gathered <= audioLeadIn_;
    const int64_t leadIn = std::clamp<int64_t>(audioLeadIn_ - gathered, 0, bytes);
    audioLeadIn_ -= leadIn;
    const double share = static_cast<double>(bytes - leadIn) / static_cast<double>(lost);
    *silence = std::llround(static_cast<double>(std::max<int64_t>(chunk.getSilenceSamples(), 0)) * share);
    if (firstToPlay && *silence > 0) {
        // The silence stands where the sound resumes: the samples to drop
        // from there are its own.
        const int64_t absorbed = std::min(audioDropSamples_, *silence);
        audioDropSamples_ -= absorbed;
        *silence -= absorbed;
    }
    return bytes;
}

void SyncLayerFilter::takeSoundGap(int64_t gap, int32_t gathered, int64_t* silenceAfter, int64_t* dropAfter) {
    // Lead-in bytes are decoded and not played, nor is any gap among them.
    if (gathered <= audioLeadIn_) return;
    if (gap > 0) {
        *silenceAfter += gap;
    } else {
        *dropAfter -= gap;
    }
}

int32_t SyncLayerFilter::takeFromCarry(unsigned char* destination, int32_t wanted) {
    if (wanted <= 0) return 0;
    unsigned char* carry = carryBuffer_.getData();
    std::memcpy(destination, carry, static_cast<size_t>(wanted));
    carryCount_ -= wanted;
    if (carryCount_ > 0) std::memmove(carry, carry + wanted, static_cast<size_t>(carryCount_));
    return wanted;
}

int32_t SyncLayerFilter::gather(Chunk& chunk, unsigned char* destination, int32_t gathered, int32_t wanted) {
    // A chunk whose size does not fit its buffer holds nothing usable.
    const unsigned char* bytes = chunk.getPayload();
    int32_t count = bytes != nullptr ? chunk.getSize() : 0;
    if (audioSkipBytes_ > 0) {
        if (count < audioSkipBytes_) {
            audioSkipBytes_ -= count;
            count = 0;
        } else {
            bytes += audioSkipBytes_;
            count -= static_cast<int32_t>(audioSkipBytes_);
            audioSkipBytes_ = 0;
        }
    }
    const int32_t room = wanted - gathered;
    if (count <= room) {
        if (count > 0) std::memcpy(destination + gathered, bytes, static_cast<size_t>(count));
        return gathered + count;
    }
    std::memcpy(destination + gathered, bytes, static_cast<size_t>(room));
    keepInCarry(bytes + room, count - room);
    return wanted;
}

void SyncLayerFilter::keepInCarry(const unsigned char* bytes, int32_t count) {
    // Grows only: the largest chunk of a movie sets the carry's size once.
    if (carryBuffer_.getSize() < static_cast<uint32_t>(count) &&
        !ensureBufferSize(carryBuffer_, static_cast<uint32_t>(count))) {
        carryCount_ = 0;
        throw ExecutionException("SyncLayerFilter::readAudio cannot keep " + std::to_string(count) + " bytes");
    }
    std::memcpy(carryBuffer_.getData(), bytes, static_cast<size_t>(count));
    carryCount_ = count;
}
