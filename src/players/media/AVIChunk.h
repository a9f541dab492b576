#ifndef ZEMB_PLAYERS_MEDIA_AVICHUNK_H
#define ZEMB_PLAYERS_MEDIA_AVICHUNK_H

#include <cstdint>
#include <string>

#include "players/media/Chunk.h"

// A chunk cut from an AVI file. Its buffer holds the chunk as it stands in
// the file, the 8-byte chunk header (FourCC, little-endian payload size)
// first, so the payload offset is 8. Consumers tell the kinds apart by the
// type name, not by the class.
class AVIChunk : public Chunk {
public:
    // The six type names.
    static const std::string headerChunk;
    static const std::string videoChunk;
    static const std::string audioChunk;
    static const std::string indexChunk;
    static const std::string junkChunk;
    static const std::string tailChunk;

    explicit AVIChunk(const std::string& type);

    // Sets the payload size and the total size the chunk occupies in the file.
    void setSize(int32_t payloadSize);
    int32_t getTotalSize() const { return totalSize_; }
    void setTotalSize(int32_t totalSize) { totalSize_ = totalSize; }
    const std::string& getType() const { return type_; }

    // n rounded up to an even number.
    static int64_t padToEven(int64_t n) { return n + n % 2; }
    // The bytes a chunk of that payload size occupies: header and padding.
    static int64_t totalSizeFor(int64_t n) { return padToEven(n) + 8; }

protected:
    AVIChunk(const AVIChunk&) = default;

private:
    std::string type_;
    int32_t totalSize_ = 0;
};

// The kinds that add nothing but their type name.
class VideoChunk : public AVIChunk {
public:
    VideoChunk() : AVIChunk(videoChunk) {}
};

class AudioChunk : public AVIChunk {
public:
    AudioChunk() : AVIChunk(audioChunk) {}
};

class IndexChunk : public AVIChunk {
public:
    IndexChunk() : AVIChunk(indexChunk) {}
};

class JunkChunk : public AVIChunk {
public:
    JunkChunk() : AVIChunk(junkChunk) {}
};

class TailChunk : public AVIChunk {
public:
    TailChunk() : AVIChunk(tailChunk) {}
};

#endif
