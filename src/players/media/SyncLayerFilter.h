#ifndef ZEMB_PLAYERS_MEDIA_SYNCLAYERFILTER_H
#define ZEMB_PLAYERS_MEDIA_SYNCLAYERFILTER_H

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/NameValueElement.h"
#include "players/media/Filter.h"
#include "tools/MemoryBuffer.h"

class Chunk;

// The last filter of one stream before its decoder. The "chunkType"
// attribute (a ReadRequestType name, looked up at every read) decides what
// it asks its input for and how it answers:
// - video ("AVI_VIDEO_CHUNK", "MPEG4_VIDEO_CHUNK"): one frame per read,
//   returned size 1;
// - audio ("AVI_AUDIO_CHUNK", "MPEG4_AUDIO_CHUNK"): exactly the requested
//   bytes per read, gathered across as many input chunks as needed into one
//   pooled buffer (flag 1, offset 0); bytes left over wait in a carry for the
//   next read. At the end of the stream what was gathered is delivered, so
//   the last read may answer fewer bytes; the read after it answers 0. An
//   input chunk that stands in for lost sound (Chunk::getLostBytes) ends a
//   delivery early, and the next one carries the silence of its time
//   (Chunk::getSilenceSamples), so the decoder plays it where the sound was
//   lost; its bytes count in the stream's positions. An input chunk whose
//   sound the container times apart from the sound after it
//   (Chunk::getSoundGapAfter) ends a delivery too, and the next one carries
//   the silence between them or the samples not played (unless it lies in
//   a lead-in, which is not played);
// - any other name: `read` does nothing.
// A repositioned stream is told where it resumes: setCurrentFrame (the frame
// that comes next and how many chunks to read to reach it) and
// setAudioPosition (the byte position and how many bytes to drop first).
// Every delivered chunk is stamped with `timeStamp`, in milliseconds, from
// the request's position: the frame counted from the last setCurrentFrame,
// or the audio byte position. This class stamps 0; subclasses know the
// stream's timing.
//
// No lock: each layer is read by one consumer thread, and the layers of one
// movie share an upstream filter that serialises their reads. The frame
// counter alone is also read by another thread (the position shown to the
// user), so it is atomic.
class SyncLayerFilter : public Filter {
public:
    // The carry's first allocation.
    static constexpr uint32_t initialCarrySize = 20000;

    SyncLayerFilter();
    ~SyncLayerFilter() override;

    // Every name goes to Filter ("inputFilter").
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void read(ReadRequest& request) override;
    // Counters and carry back to those of a new filter; the carry keeps its
    // allocation. The input is not reset.
    void reset() override;
    // The frame delivered last: the frame counter less one, never below 0.
    int32_t getCurrentFrame() override;
    // The next frame delivered carries `frame`; `skipCount` chunks are read
    // to reach it (0 or 1: the next one).
    void setCurrentFrame(int32_t frame, int32_t skipCount) override;
    // The next audio byte delivered lies at `bytePosition`, after
    // `skipBytes` bytes of the input are dropped. Neither this nor
    // setCurrentFrame clears the carry: reset first.
    void setAudioPosition(int64_t bytePosition, int32_t skipBytes) override;
    // The first `bytes` bytes delivered from there on come before the point
    // where playing resumes: the chunks that hold them say so
    // (Chunk::getLeadIn), so the decoder takes them in and plays from the
    // byte after them. Reset clears it.
    void setAudioLeadIn(int64_t bytes);
    int64_t getAudioLeadIn() const { return audioLeadIn_; }
    // The decoded samples from the point where playing resumes on that are
    // not played: the sound there that lies before the picture's time.
    // The first chunk delivered with bytes past the lead-in or with silence
    // says so (Chunk::getDropSamples); where the sound there was lost, the
    // silence of its time stands in for them instead. Reset clears it.
    void setAudioDropSamples(int64_t samples);
    int64_t getAudioDropSamples() const { return audioDropSamples_; }
    // The samples of silence played before the sound from the point where
    // playing resumes: the time from the picture to the start of the
    // sound. The next chunk delivered says so (Chunk::getSilenceSamples).
    // Reset clears it.
    void setAudioSilence(int64_t samples);
    int64_t getAudioSilence() const { return audioSilence_; }
    // The first `frames` frames delivered from the resume point are shown
    // before the frame resumed at, which the decoder shows only after them
    // (the B pictures that follow a key picture in the file and belong
    // before it): the frames are stamped from the one after them, so the
    // frame resumed at stands at 0 where it is shown and those before lie
    // before 0. A negative count stamps the frame resumed at after 0, where
    // the picture it holds is shown by a later frame (a packed stream's).
    // Reset clears it.
    void setPictureLead(int32_t frames);
    int32_t getPictureLead() const { return pictureLead_; }
    // Frames by which a packed stream shows each picture after the frame
    // that holds it, the first after the resume point too; every video
    // chunk delivered carries it (Chunk::getPictureDelay). Reset clears it.
    void setPictureDelay(int32_t frames);
    // The first frame delivered from the resume point is stamped that many
    // frames after its own place, the frames after it at theirs: the empty
    // frames a writer puts after the first picture where it starts the
    // pictures after the sound, before which that picture, shown with the
    // next reference of a stream that reorders, is not due. Reset clears it.
    void setFirstPicturePlace(int32_t frames);
    // Marks the first chunk delivered as a key picture whose leading B
    // pictures lack their forward reference (Chunk::getLeadingPicturesLost).
    void setFirstLeadingPicturesLost(bool lost) { firstLeadingLost_ = lost; }

    virtual void readVideo(ReadRequest& request);
    virtual void readAudio(ReadRequest& request);
    // Milliseconds of the data just delivered in the request.
    virtual double timeStamp(ReadRequest& request);
    // Whether the video times this layer stamps already count a decoder's
    // reordering delay (see Chunk::getTimeCountsReorderDelay).
    virtual bool videoTimesCountReorderDelay() const { return false; }
    // Milliseconds the video unit just stamped lasts, where the layer knows
    // (see Chunk::getDuration); 0 otherwise.
    virtual double videoUnitDuration() const { return 0.0; }
    // The audio bytes the stream holds, or -1 when that is not known. Once
    // they are delivered an audio read answers the end without asking the
    // input, which would otherwise read (and have the splitter queue)
    // everything after the last sound of the file to find more.
    virtual int64_t audioStreamLength() { return -1; }

    // The ReadRequestType code of "chunkType"; RAW_BYTES for a name that is
    // not one of them (the default "VALUE NOT SET" included).
    int32_t getChunkType();
    // Writes the name of the code; "RAW_BYTES" for an unknown code.
    void setChunkType(int32_t type);

    int32_t getStartFrame() const { return startFrame_; }
    int32_t getFrameCounter() const { return frameCounter_.load(std::memory_order_relaxed); }
    int32_t getFrameSkipCount() const { return frameSkipCount_; }
    int64_t getAudioBytePosition() const { return audioPosition_; }
    int64_t getAudioSkipBytes() const { return audioSkipBytes_; }
    int32_t getCarryCount() const { return carryCount_; }

private:
    // Audio helpers: each copies into `destination` at `gathered` and
    // answers the new gathered count.
    int32_t takeFromCarry(unsigned char* destination, int32_t wanted);
    // For a chunk that stands in for lost sound, met after `gathered` bytes
    // of a delivery: answers the stream bytes it counts for, and in
    // `silence` the samples of its time that are played.
    int64_t takeLostSound(const Chunk& chunk, int32_t gathered, int64_t* silence);
    int32_t gather(Chunk& chunk, unsigned char* destination, int32_t gathered, int32_t wanted);
    void keepInCarry(const unsigned char* bytes, int32_t count);
    // The gap after a chunk's sound (Chunk::getSoundGapAfter), due after the
    // delivery's `gathered` bytes: silence or samples to drop there.
    void takeSoundGap(int64_t gap, int32_t gathered, int64_t* silenceAfter, int64_t* dropAfter);
    void readInput(ReadRequest& request, const char* operation);

    StringNameValueElement chunkType_;
    MemoryBuffer carryBuffer_;
    int32_t carryCount_ = 0;
    int32_t startFrame_ = 0;
    std::atomic<int32_t> frameCounter_{0};
    int64_t audioPosition_ = 0;
    int64_t audioSkipBytes_ = 0;
    // Lead-in bytes still to be delivered.
    int64_t audioLeadIn_ = 0;
    // Decoded samples to drop, until the next chunk carries them.
    int64_t audioDropSamples_ = 0;
    int64_t audioSilence_ = 0;
    // The gap after the bytes in the carry, due once they are delivered.
    int64_t carryGap_ = 0;
    int32_t frameSkipCount_ = 0;
    int32_t pictureLead_ = 0;
    int32_t pictureDelay_ = 0;
    int32_t firstPicturePlace_ = 0;
    bool firstLeadingLost_ = false;
};

#endif
