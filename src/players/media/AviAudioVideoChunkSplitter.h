#ifndef ZEMB_PLAYERS_MEDIA_AVIAUDIOVIDEOCHUNKSPLITTER_H
#define ZEMB_PLAYERS_MEDIA_AVIAUDIOVIDEOCHUNKSPLITTER_H

#include <cstddef>
#include <cstdint>

#include "players/media/Filter.h"
#include "players/media/HeldChunkQueue.h"
#include "tools/Mutex.h"

class AVIChunk;
class Chunk;

// Where the audio and the video of an AVI chain part: both sync layers read
// from it, each on its own playback thread. It pulls chunks from its input
// in file order, hands a consumer the next chunk of the kind it asks for
// (AVI_AUDIO_CHUNK or AVI_VIDEO_CHUNK requests; other types get nothing)
// and queues the other kind for the other consumer. Chunks of neither kind
// are given back to the pool.
//
// The lock is held across the pull from the input, so the filters below run
// on one thread at a time and need no locks of their own.
//
// What the queues hold is bounded in bytes and in chunks (HeldChunkQueue):
// runs of empty chunks cost one chunk, and a file whose sound lies further
// from its pictures than the limits gets the chunks beyond them emptied,
// once logged, so that the movie plays on with a gap in the one kind
// instead of the memory growing with the file. Ordinary files stay far
// below the limits. When a kind has no consumer (a movie whose sound cannot
// be played), say so with setAudioConsumer(false): its chunks are then given
// back as they come instead of being queued.
class AviAudioVideoChunkSplitter : public Filter {
public:
    AviAudioVideoChunkSplitter();
    explicit AviAudioVideoChunkSplitter(Filter* inputFilter);
    // Gives back every queued chunk.
    ~AviAudioVideoChunkSplitter() override;

    void read(ReadRequest& request) override;
    // Gives back every queued chunk, so nothing from before a seek is
    // delivered after it.
    void reset() override;

    // One audio (or video) chunk in the request, returned size 1; at the end
    // of the input, when the queue of that kind is empty: no chunk, 0. Once
    // the input has ended, it is not asked again until a reset.
    void readAudio(ReadRequest& request);
    void readVideo(ReadRequest& request);

    // Whether a consumer reads that kind; both do when the splitter is made.
    // Without one, queued and later chunks of the kind are given back.
    void setAudioConsumer(bool present);
    void setVideoConsumer(bool present);

    // Chunks queued for each kind, every empty chunk of a run counted.
    size_t getQueuedAudioCount();
    size_t getQueuedVideoCount();
    // What each queue holds, in bytes (HeldChunkQueue::bytes).
    int64_t getQueuedAudioBytes();
    int64_t getQueuedVideoBytes();
    // Chunks of each kind that were emptied to stay within the limits.
    int64_t getDroppedAudioCount();
    int64_t getDroppedVideoCount();
    // The limits of each queue, in bytes and in chunks with a payload.
    void setQueueLimits(int64_t bytes, size_t chunks);

private:
    enum class Kind { Audio, Video, Neither };

    void readKind(ReadRequest& request, Kind wanted);
    Chunk* pullUntil(Kind wanted);
    static Kind kindOf(Chunk* chunk);
    void enqueue(HeldChunkQueue& queue, AVIChunk* chunk, Kind kind);
    void releaseAll(HeldChunkQueue& queue);

    HeldChunkQueue audioQueue_;
    HeldChunkQueue videoQueue_;
    // A queue at its limit has been reported since it was last empty.
    bool audioLimitReported_ = false;
    bool videoLimitReported_ = false;
    Mutex lock_;
    // The input answered its end: later requests are answered from the
    // queues alone, until a reset.
    bool inputEnded_ = false;
    bool audioConsumer_ = true;
    bool videoConsumer_ = true;
};

#endif
