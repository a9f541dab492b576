#ifndef ZEMB_PLAYERS_MEDIA_MEMORYBUFFERPOOLIMPL_H
#define ZEMB_PLAYERS_MEDIA_MEMORYBUFFERPOOLIMPL_H

#include <cstdint>

#include "framework/PoolImplementation.h"
#include "framework/TypedNameValueElements.h"

// Makes the chunk buffers of a chain's ObjectPool: each a MemoryBuffer with a
// block of "initialMemoryBufferSize" bytes (set by the configuration; a
// negative value counts as 0). Producers grow a buffer that is too small, and
// a buffer keeps its grown size in the pool.
class MemoryBufferPoolImpl : public PoolImplementation {
public:
    MemoryBufferPoolImpl();
    ~MemoryBufferPoolImpl() override { releasePools(); }

    // A new MemoryBuffer that the pool owns.
    void* create() override;
    // Deletes a MemoryBuffer; null is ignored.
    void destroy(void* object) override;

    void setInitialMemoryBufferSize(int32_t size) { initialMemoryBufferSize_.set(size); }
    int32_t getInitialMemoryBufferSize() const { return initialMemoryBufferSize_.get(); }

private:
    IntNameValueElement initialMemoryBufferSize_;
};

#endif
