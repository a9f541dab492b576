#include "players/media/MemoryBufferPoolImpl.h"

#include "tools/MemoryBuffer.h"

MemoryBufferPoolImpl::MemoryBufferPoolImpl() : initialMemoryBufferSize_("initialMemoryBufferSize") {
    setClassType("MemoryBufferPoolImpl");
    addAttribute(&initialMemoryBufferSize_);
}

void* MemoryBufferPoolImpl::create() {
    const int32_t size = initialMemoryBufferSize_.get();
    auto* buffer = new MemoryBuffer();
    // A buffer without a block is still usable: producers allocate on demand.
    buffer->allocate(size > 0 ? static_cast<uint32_t>(size) : 0u);
    return buffer;
}

void MemoryBufferPoolImpl::destroy(void* object) { delete static_cast<MemoryBuffer*>(object); }
