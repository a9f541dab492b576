#include "players/media/HeldChunkQueue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "framework/ObjectPool.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "tools/MemoryBuffer.h"
#include "players/media/MediaException.h"

namespace {

// Unused bytes a held buffer may keep: below a page, moving it gains nothing.
constexpr uint32_t kSlack = 4096;
// The zero bytes kept after an emptied chunk's header, as many as the chunk
// filter puts after a picture for the decoder's bit reader.
constexpr int64_t kMostPadding = 8;
constexpr int32_t kChunkHeader = 8;

// The bytes of the chunk's buffer in use: what was written into it, and at
// least the payload.
uint32_t usedBytes(const Chunk& chunk) {
    const MemoryBuffer* buffer = chunk.getMemoryBuffer();
    uint64_t used = buffer->getLength();
    if (chunk.getOffset() >= 0 && chunk.getSize() >= 0) {
        const uint64_t payloadEnd = static_cast<uint64_t>(chunk.getOffset()) + static_cast<uint64_t>(chunk.getSize());
        used = std::max(used, payloadEnd);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(used, buffer->getSize()));
}

// Moves the bytes in use to a block of their size when most of the block
// lies unused. The buffer object stays the same, so the pool's population
// does not grow; a producer grows the block again when it needs more.
void fit(Chunk& chunk) {
    MemoryBuffer* buffer = chunk.getMemoryBuffer();
    if (buffer == nullptr || buffer->getData() == nullptr) return;
    const uint32_t used = usedBytes(chunk);
    if (buffer->getSize() - used <= std::max(used, kSlack)) return;
    buffer->setLength(used);
    // When the smaller block cannot be had, the chunk keeps its own.
    buffer->resize(std::max<uint32_t>(used, 1));
}

int64_t costOf(const Chunk& chunk) {
    const MemoryBuffer* buffer = chunk.getMemoryBuffer();
    return HeldChunkQueue::chunkOverhead + (buffer != nullptr ? buffer->getSize() : 0);
}

// Leaves the chunk as the chunk filter makes an empty one: its header saying
// size 0, then the zero bytes that followed its payload.
void dropPayload(AVIChunk& chunk) {
    const int64_t payloadEnd = int64_t{chunk.getOffset()} + AVIChunk::padToEven(std::max(chunk.getSize(), 0));
    chunk.setSize(0);
    MemoryBuffer* buffer = chunk.getMemoryBuffer();
    if (buffer == nullptr || buffer->getData() == nullptr) return;
    const int64_t size = buffer->getSize();
    const int64_t padding = std::clamp<int64_t>(int64_t{buffer->getLength()} - payloadEnd, 0, kMostPadding);
    const int64_t start = std::clamp<int64_t>(chunk.getOffset(), 0, size);
    const int64_t length = std::min(start + padding, size);
    unsigned char* data = buffer->getData();
    // The chunk header's size field.
    if (chunk.getOffset() == kChunkHeader) std::memset(data + 4, 0, 4);
    std::memset(data + start, 0, static_cast<size_t>(length - start));
    buffer->setLength(static_cast<uint32_t>(length));
}

// Whether `later` is an empty chunk held as a copy of `held`, an empty one:
// one that stands in for lost sound is like another only of the same loss.
bool isLike(const AVIChunk& held, const AVIChunk& later) {
    return held.getSize() == 0 && later.getSize() == 0 && held.getType() == later.getType() &&
           held.getLostBytes() == later.getLostBytes() && held.getSilenceSamples() == later.getSilenceSamples();
}

}  // namespace

HeldChunkQueue::~HeldChunkQueue() { clear(nullptr); }

void HeldChunkQueue::setLimits(int64_t bytes, size_t chunks) {
    byteLimit_ = bytes;
    chunkLimit_ = chunks;
}

bool HeldChunkQueue::push(AVIChunk* chunk, ObjectPool* pool) {
    if (chunk == nullptr) return true;
    bool kept = true;
    if (chunk->getSize() != 0) {
        fit(*chunk);
        const int64_t cost = costOf(*chunk);
        if (payloadChunks_ < chunkLimit_ && bytes_ + cost <= byteLimit_) {
            entries_.push_back({chunk, 0, cost});
            ++payloadChunks_;
            ++count_;
            bytes_ += cost;
            return true;
        }
        dropPayload(*chunk);
        ++dropped_;
        kept = false;
    }
    ++count_;
    // Every chunk of one queue is of one kind. Empty chunks of a kind differ
    // at most in the stream digits of their FourCC, which nothing after the
    // splitter reads, and in the sound lost where they stand in for it, so
    // a run of like ones is held as its first chunk.
    if (!entries_.empty() && isLike(*entries_.back().chunk, *chunk)) {
        ++entries_.back().repeats;
        releaseChunk(chunk, pool);
        return kept;
    }
    hold(chunk);
    return kept;
}

void HeldChunkQueue::hold(AVIChunk* chunk) {
    fit(*chunk);
    const int64_t cost = costOf(*chunk);
    entries_.push_back({chunk, 0, cost});
    bytes_ += cost;
}

AVIChunk* HeldChunkQueue::pop(ObjectPool* pool) {
    if (entries_.empty()) return nullptr;
    Entry& front = entries_.front();
    if (front.repeats > 0) {
        AVIChunk* copy = copyOf(*front.chunk, pool);
        --front.repeats;
        --count_;
        return copy;
    }
    AVIChunk* chunk = front.chunk;
    bytes_ -= front.cost;
    --count_;
    if (chunk->getSize() != 0) --payloadChunks_;
    entries_.pop_front();
    return chunk;
}

AVIChunk* HeldChunkQueue::copyOf(const AVIChunk& empty, ObjectPool* pool) {
    const std::string type = empty.getType();
    std::unique_ptr<AVIChunk> copy;
    if (type == AVIChunk::audioChunk) {
        copy = std::make_unique<AudioChunk>();
    } else if (type == AVIChunk::videoChunk) {
        copy = std::make_unique<VideoChunk>();
    } else {
        copy = std::make_unique<AVIChunk>(type);
    }
    copy->setTime(empty.getTime());
    copy->setFlag(empty.getFlag());
    copy->setOffset(empty.getOffset());
    copy->setSize(empty.getSize());
    copy->setTotalSize(empty.getTotalSize());
    copy->setSilenceSamples(empty.getSilenceSamples());
    copy->setLostBytes(empty.getLostBytes());
    const MemoryBuffer* source = empty.getMemoryBuffer();
    if (source == nullptr || source->getData() == nullptr) return copy.release();
    const uint32_t used = usedBytes(empty);
    auto* buffer = pool != nullptr ? static_cast<MemoryBuffer*>(pool->acquire()) : nullptr;
    if (buffer == nullptr) buffer = new MemoryBuffer();
    copy->setMemoryBuffer(buffer);
    if (!ensureBufferSize(*buffer, std::max<uint32_t>(used, 1))) {
        releaseChunk(copy.release(), pool);
        throw MediaMemoryException("AviAudioVideoChunkSplitter cannot allocate an empty chunk");
    }
    std::memcpy(buffer->getData(), source->getData(), used);
    buffer->setLength(used);
    return copy.release();
}

void HeldChunkQueue::clear(ObjectPool* pool) {
    for (Entry& entry : entries_) releaseChunk(entry.chunk, pool);
    entries_.clear();
    count_ = 0;
    payloadChunks_ = 0;
    bytes_ = 0;
}
