#ifndef ZEMB_PLAYERS_MEDIA_AVICHUNKMETADATAFILTER_H
#define ZEMB_PLAYERS_MEDIA_AVICHUNKMETADATAFILTER_H

#include <cstdint>

#include "players/media/AviChunkFilter.h"

class MemoryBuffer;

// A chunk filter that can also take a chunk's header alone and skip its
// payload on the input. Its reading is otherwise that of AviChunkFilter.
class AviChunkMetaDataFilter : public AviChunkFilter {
public:
    explicit AviChunkMetaDataFilter(Filter* inputFilter);

    using AviChunkFilter::resolveChunk;
    // For the chunk whose header was just read: copies only the 8 header
    // bytes into the buffer (grown to the chunk's total size when smaller),
    // skips the payload on the input and answers the total size; -1 when
    // the chunk reaches past the end of the input. `size` receives the
    // header's size field.
    int64_t resolveChunk(uint32_t* size, MemoryBuffer& buffer);
};

#endif
