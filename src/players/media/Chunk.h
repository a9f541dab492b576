#ifndef ZEMB_PLAYERS_MEDIA_CHUNK_H
#define ZEMB_PLAYERS_MEDIA_CHUNK_H

#include <cstdint>
#include <limits>

class MemoryBuffer;
class ObjectPool;

// The unit of timed data between filters and decoders. Its bytes live in a
// MemoryBuffer taken from the chain's pool; the chunk never owns that
// buffer. Whoever finishes with a chunk gives the buffer back to the pool and
// deletes the chunk (releaseChunk does both).
class Chunk {
public:
    Chunk() = default;
    // Never touches the buffer.
    virtual ~Chunk() = default;
    Chunk& operator=(const Chunk&) = delete;

    // Presentation time in milliseconds, stamped by the sync layer.
    double getTime() const { return time_; }
    void setTime(double time) { time_ = time; }
    // 1 for a chunk gathered by an audio sync layer.
    int32_t getFlag() const { return flag_; }
    void setFlag(int32_t flag) { flag_ = flag; }
    // Where the payload begins in the buffer.
    int32_t getOffset() const { return offset_; }
    void setOffset(int32_t offset) { offset_ = offset; }
    MemoryBuffer* getMemoryBuffer() const { return memoryBuffer_; }
    void setMemoryBuffer(MemoryBuffer* buffer) { memoryBuffer_ = buffer; }
    // Payload bytes, not counting the offset.
    int32_t getSize() const { return size_; }
    void setSize(int32_t size) { size_ = size; }
    // Sound: how many of the first payload bytes lie before the point where
    // playing resumes. A decoder takes them in, so the frames from that
    // point on decode whole, and plays nothing of the frames that begin
    // there.
    int32_t getLeadIn() const { return leadIn_; }
    void setLeadIn(int32_t bytes) { leadIn_ = bytes; }
    // Sound: how many decoded samples (per channel) from that point on are
    // not played either: what the frame there holds before the picture's
    // time, where the sound resumes with the frame (or chunk, or sample)
    // of that time. The first chunk after a reposition carries it.
    int64_t getDropSamples() const { return dropSamples_; }
    void setDropSamples(int64_t samples) { dropSamples_ = samples; }
    // Sound: how many samples (per channel) of silence are played before
    // the chunk's sound, where the sound begins later than the picture it
    // resumes with. The first chunk after a reposition carries it.
    int64_t getSilenceSamples() const { return silenceSamples_; }
    void setSilenceSamples(int64_t samples) { silenceSamples_ = samples; }
    // Sound: the bytes of the stream this chunk stands for that the file
    // lost (a chunk that could not be read where the index names one); 0
    // for a chunk read as it stands. Such a chunk holds no bytes; its
    // silence samples are the time the lost bytes held, played in their
    // place so the sound after them keeps its time.
    int64_t getLostBytes() const { return lostBytes_; }
    void setLostBytes(int64_t bytes) { lostBytes_ = bytes; }
    // Sound: where the container's times put the sound after this chunk's
    // against where its decoded frames end, in samples (per channel):
    // silence between them where positive (a sample that lasts longer than
    // its frame), the next samples not played where negative (one that
    // lasts less). The sound after it keeps its time; 0 for most chunks.
    int64_t getSoundGapAfter() const { return soundGapAfter_; }
    void setSoundGapAfter(int64_t samples) { soundGapAfter_ = samples; }
    // Video: true where the time already is that of the picture a decoder
    // with one picture of reordering delay shows for this chunk, as the
    // decode times of an MP4 track are (their muxer starts the pictures
    // one picture after the decode times). False where the time is the
    // chunk's own place in the stream, as in AVI: there a picture shown a
    // call late takes the time of the chunk before.
    bool getTimeCountsReorderDelay() const { return timeCountsReorderDelay_; }
    void setTimeCountsReorderDelay(bool counts) { timeCountsReorderDelay_ = counts; }
    // Video: milliseconds the chunk's picture lasts (the track's decoding
    // duration in MP4, the picture time in AVI); 0 where not known.
    double getDuration() const { return duration_; }
    void setDuration(double milliseconds) { duration_ = milliseconds; }
    // Video, after a seek inside a packed stream: the chunks by which each
    // picture is shown after the chunk that holds it, from the first chunk
    // after the seek on (the decoder learns it only later); 0 elsewhere.
    int32_t getPictureDelay() const { return pictureDelay_; }
    void setPictureDelay(int32_t chunks) { pictureDelay_ = chunks; }
    // Video: the chunk is a key picture from which the stream shows its
    // pictures in another order than it codes them, as the container's
    // times say (MP4 composition offsets), whatever the stream headers the
    // decoder was given say (parts joined without coding again keep only
    // the first part's).
    bool getStartsReordering() const { return startsReordering_; }
    void setStartsReordering(bool starts) { startsReordering_ = starts; }
    // Video: the chunk is a key picture from which the stream shows its
    // pictures in the order it codes them, as the container's times say,
    // in a track where other key pictures start streams that reorder.
    bool getStartsInOrder() const { return startsInOrder_; }
    void setStartsInOrder(bool starts) { startsInOrder_ = starts; }
    // Video: the chunk is the key picture a movie opens with, and the B
    // pictures after it that are shown before it lack their forward
    // reference (a cut at the key picture of an open group).
    bool getLeadingPicturesLost() const { return leadingPicturesLost_; }
    void setLeadingPicturesLost(bool lost) { leadingPicturesLost_ = lost; }
    // Video: where the chunk's picture is shown, in milliseconds on the
    // chunks' times, as the container's composition times place it; NaN
    // where the container gives none (AVI; MP4 without composition offsets).
    double getShownTime() const { return shownTime_; }
    void setShownTime(double milliseconds) { shownTime_ = milliseconds; }

    // The start of the buffer's data (null without a buffer); the payload
    // starts getOffset() bytes later.
    unsigned char* getData() const;
    // The payload, or null when offset and size do not lie inside the
    // buffer's allocated block.
    unsigned char* getPayload() const;

protected:
    // For subclasses that copy a chunk and then give the copy a buffer of its own.
    Chunk(const Chunk&) = default;

private:
    double time_ = 0.0;
    int32_t flag_ = 0;
    int32_t offset_ = 0;
    MemoryBuffer* memoryBuffer_ = nullptr;
    int32_t size_ = 0;
    int32_t leadIn_ = 0;
    int64_t dropSamples_ = 0;
    int64_t silenceSamples_ = 0;
    int64_t lostBytes_ = 0;
    int64_t soundGapAfter_ = 0;
    bool timeCountsReorderDelay_ = false;
    double duration_ = 0.0;
    int32_t pictureDelay_ = 0;
    bool startsReordering_ = false;
    bool startsInOrder_ = false;
    bool leadingPicturesLost_ = false;
    double shownTime_ = std::numeric_limits<double>::quiet_NaN();
};

// Gives the chunk's buffer back to the pool and deletes the chunk. Without a
// pool the buffer is deleted with the chunk. A null chunk is ignored.
void releaseChunk(Chunk* chunk, ObjectPool* pool);

// Makes the buffer hold a block of at least `size` bytes: allocates one when
// it holds none, replaces a smaller one (its bytes are not kept). False when
// the memory could not be had.
bool ensureBufferSize(MemoryBuffer& buffer, uint32_t size);

#endif
