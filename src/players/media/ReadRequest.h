#ifndef ZEMB_PLAYERS_MEDIA_READREQUEST_H
#define ZEMB_PLAYERS_MEDIA_READREQUEST_H

#include <cstdint>
#include <string>

class Chunk;
class MemoryBuffer;

// What a consumer asks of a filter. The codes are stored in requests and
// named in the "chunkType" attribute of the sync layers.
enum ReadRequestType : int32_t {
    MEMORY_BUFFER = 0,
    CHUNK = 1,
    AVI_AUDIO_CHUNK = 2,
    AVI_VIDEO_CHUNK = 3,
    MPEG4_AUDIO_CHUNK = 4,
    MPEG4_VIDEO_CHUNK = 5,
    RAW_BYTES = 6
};

// The name of a code ("CHUNK", ...), or the empty text for a code that is
// not one of them.
std::string readRequestTypeName(int32_t type);
// The code of a name; RAW_BYTES for a name that is not one of them.
int32_t readRequestTypeCode(const std::string& name);

// The record a consumer hands to Filter::read. The caller sets the type, the
// requested size and the destination (byte buffer for RAW_BYTES, memory
// buffer for MEMORY_BUFFER); the producer sets the chunk, the returned size
// and the position. A returned size of 0 means nothing was delivered, which
// every consumer takes as the end of the stream. A delivered chunk belongs to
// the caller from the moment the read returns.
//
// Sizes are counts of one read and stay 32-bit; the position is a stream
// position (a frame number or an audio byte position) and is 64-bit.
class ReadRequest {
public:
    // Clears every field; the caller sets the type.
    ReadRequest() = default;
    ReadRequest(int32_t type, int32_t requestedSize) : type_(type), requestedSize_(requestedSize) {}
    // Containers extend the request with what their readers tell the sync
    // layer about a unit.
    virtual ~ReadRequest() = default;
    ReadRequest(const ReadRequest&) = default;
    ReadRequest& operator=(const ReadRequest&) = default;

    MemoryBuffer* getMemoryBuffer() const { return memoryBuffer_; }
    void setMemoryBuffer(MemoryBuffer* buffer) { memoryBuffer_ = buffer; }
    Chunk* getChunk() const { return chunk_; }
    void setChunk(Chunk* chunk) { chunk_ = chunk; }
    // The destination of a RAW_BYTES request; it must hold the requested size.
    unsigned char* getBuffer() const { return buffer_; }
    void setBuffer(unsigned char* bytes) { buffer_ = bytes; }
    int32_t& getType() { return type_; }
    int32_t getType() const { return type_; }
    void setType(int32_t type) { type_ = type; }
    int32_t getRequestedSize() const { return requestedSize_; }
    void setRequestedSize(int32_t size) { requestedSize_ = size; }
    int32_t getReturnedSize() const { return returnedSize_; }
    void setReturnedSize(int32_t size) { returnedSize_ = size; }
    int64_t getPosition() const { return position_; }
    void setPosition(int64_t position) { position_ = position; }

    // Copies all seven fields of the other request.
    void copy(const ReadRequest& other);

private:
    MemoryBuffer* memoryBuffer_ = nullptr;
    Chunk* chunk_ = nullptr;
    unsigned char* buffer_ = nullptr;
    int32_t type_ = 0;
    int32_t requestedSize_ = 0;
    int32_t returnedSize_ = 0;
    int64_t position_ = 0;
};

#endif
