#ifndef ZEMB_PLAYERS_MEDIA_HELDCHUNKQUEUE_H
#define ZEMB_PLAYERS_MEDIA_HELDCHUNKQUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>

class AVIChunk;
class ObjectPool;

// The chunks of one kind that the audio/video splitter holds for one
// consumer while the other consumer reads ahead in the file, first in,
// first out. What it holds is bounded in bytes and in chunks, whatever the
// file does:
//
// - An empty chunk (a picture the encoder dropped, a piece of sound without
//   bytes) carries nothing but its place in the stream: a run of them is
//   held as its first chunk and a count, and each is handed out as a copy of
//   that one. A file of nothing but empty chunks costs one chunk.
// - A chunk whose pool buffer is mostly unused (the pool makes its buffers
//   large) moves to a block of its own size, so held bytes are bytes used.
// - A chunk that would take the queue beyond its bytes or chunks loses its
//   payload and is held as an empty chunk: the consumer still meets it in
//   its place (a picture keeps its time and the pictures after it theirs),
//   but its bytes are gone. push() answers when that happened.
//
// No lock: the splitter's guards it.
class HeldChunkQueue {
public:
    // What an ordinary movie needs is far below both: 18 seconds of sound
    // away from its pictures holds a few hundred chunks and a few MB.
    static constexpr int64_t defaultByteLimit = int64_t{64} << 20;
    static constexpr size_t defaultChunkLimit = 16384;
    // What holding a chunk costs beyond its buffer's block: the chunk, the
    // buffer object and the heap's bookkeeping, roughly.
    static constexpr int64_t chunkOverhead = 128;

    HeldChunkQueue() = default;
    // Anything still held is deleted with its buffer.
    ~HeldChunkQueue();
    HeldChunkQueue(const HeldChunkQueue&) = delete;
    HeldChunkQueue& operator=(const HeldChunkQueue&) = delete;

    // Takes the chunk. False when its payload had to be dropped to stay
    // within the limits. Buffers it gives up go back to the pool (or are
    // deleted without one).
    bool push(AVIChunk* chunk, ObjectPool* pool);
    // The oldest chunk, which the caller owns from now on; null when none.
    // The copy of an empty chunk takes its buffer from the pool.
    AVIChunk* pop(ObjectPool* pool);
    // Gives back every chunk held.
    void clear(ObjectPool* pool);

    bool empty() const { return entries_.empty(); }
    // Chunks held, each empty one of a run counted.
    size_t size() const { return count_; }
    // Chunks held that carry a payload.
    size_t payloadChunks() const { return payloadChunks_; }
    // Bytes held: the blocks of the buffers and a fixed cost per chunk held
    // as itself (the copies of a run cost nothing).
    int64_t bytes() const { return bytes_; }
    // Chunks whose payload was dropped since the queue was made.
    int64_t dropped() const { return dropped_; }

    void setLimits(int64_t bytes, size_t chunks);
    int64_t getByteLimit() const { return byteLimit_; }
    size_t getChunkLimit() const { return chunkLimit_; }

private:
    struct Entry {
        AVIChunk* chunk;
        // Further empty chunks like this one, after it.
        size_t repeats;
        int64_t cost;
    };

    void hold(AVIChunk* chunk);
    static AVIChunk* copyOf(const AVIChunk& empty, ObjectPool* pool);

    std::deque<Entry> entries_;
    size_t count_ = 0;
    size_t payloadChunks_ = 0;
    int64_t bytes_ = 0;
    int64_t dropped_ = 0;
    int64_t byteLimit_ = defaultByteLimit;
    size_t chunkLimit_ = defaultChunkLimit;
};

#endif
