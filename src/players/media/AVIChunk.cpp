#include "players/media/AVIChunk.h"

#include <limits>

const std::string AVIChunk::headerChunk = "headerChunk";
const std::string AVIChunk::videoChunk = "videoChunk";
const std::string AVIChunk::audioChunk = "audioChunk";
const std::string AVIChunk::indexChunk = "indexChunk";
const std::string AVIChunk::junkChunk = "junkChunk";
const std::string AVIChunk::tailChunk = "tailChunk";

AVIChunk::AVIChunk(const std::string& type) : type_(type) { setOffset(8); }

void AVIChunk::setSize(int32_t payloadSize) {
    Chunk::setSize(payloadSize);
    // A payload near 2 GiB has no total size in 32 bits; it is capped so the
    // sum never wraps to a small or negative number.
    const int64_t total = totalSizeFor(payloadSize);
    totalSize_ = total > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                              : static_cast<int32_t>(total);
}
