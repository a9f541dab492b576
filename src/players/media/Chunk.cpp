/*
 * Hands out payload pointers only after checking them against the buffer, and returns or regrows
 * the buffers chunks use.
 */
#include "players/media/Chunk.h"

#include "framework/ObjectPool.h"
#include "tools/MemoryBuffer.h"

unsigned char* Chunk::getData() const { return memoryBuffer_ != nullptr ? memoryBuffer_->getData() : nullptr; }

unsigned char* Chunk::getPayload() const {
    unsigned char* data = getData();
    if (data == nullptr || offset_ < 0 || size_ < 0) return nullptr;
    // Widened to 64 bits because the sum of two large int32_t values would overflow. A payload
    // ending exactly at the block's end passes.
    const uint64_t end = static_cast<uint64_t>(offset_) + static_cast<uint64_t>(size_);
    if (end > memoryBuffer_->getSize()) return nullptr;
    return data + offset_;
}

void releaseChunk(Chunk* chunk, ObjectPool* pool) {
    if (chunk == nullptr) return;
    MemoryBuffer* buffer = chunk->getMemoryBuffer();
    chunk->setMemoryBuffer(nullptr);
    if (pool != nullptr) {
        pool->release(buffer);
    } else {
        delete buffer;
    }
    delete chunk;
}

bool ensureBufferSize(MemoryBuffer& buffer, uint32_t size) {
    // A block that is large enough stays, with its bytes.
    if (buffer.getData() != nullptr && buffer.getSize() >= size) return true;
    buffer.deallocate();
    return buffer.allocate(size) == 0;
}
