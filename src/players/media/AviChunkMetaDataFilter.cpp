/*
 * Takes a chunk by its 8 header bytes alone: the size field gives the total, the buffer grows to
 * hold it, and the input moves past the payload, whose place in the buffer is left unfilled.
 */
#include "players/media/AviChunkMetaDataFilter.h"

#include <cstring>
#include <limits>

#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/Chunk.h"
#include "players/media/RiffBytes.h"
#include "players/media/SourceFilter.h"
#include "tools/MemoryBuffer.h"
#include "players/media/MediaException.h"

AviChunkMetaDataFilter::AviChunkMetaDataFilter(Filter* inputFilter) : AviChunkFilter(inputFilter) {
    setClassType("AviChunkMetaDataFilter");
}

int64_t AviChunkMetaDataFilter::resolveChunk(uint32_t* size, MemoryBuffer& buffer) {
    const unsigned char* header = getHeaderBytes();
    *size = riff::read32(header + 4);
    const int64_t total = AVIChunk::totalSizeFor(*size);
    // The size is checked against what the input holds before the buffer
    // grows for it.
    if (total - 8 > remainingInput() || total > std::numeric_limits<int32_t>::max()) return -1;
    if (!ensureBufferSize(buffer, static_cast<uint32_t>(total))) {
        throw MediaMemoryException("AviChunkMetaDataFilter cannot allocate a buffer of " + std::to_string(total) +
                                 " bytes");
    }
    std::memcpy(buffer.getData(), header, 8);
    // A negative push-back moves the input forward: a size field of 100 gives a total of 108 and
    // so a skip of -100; an empty payload gives 0.
    const auto skip = static_cast<int32_t>(8 - total);
    if (skip != 0 && byteSource().pushBack(skip) != skip) return -1;
    return total;
}
