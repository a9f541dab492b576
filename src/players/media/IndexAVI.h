#ifndef ZEMB_PLAYERS_MEDIA_INDEXAVI_H
#define ZEMB_PLAYERS_MEDIA_INDEXAVI_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "players/media/IndexAviInterface.h"
#include "tools/LargeBlock.h"

class XingHeader;

// One video frame: where its chunk lies, how large it is, its index flags
// (the bit 16 marks a key frame) and the audio entry holding the sound at its time
// (-1 until aligned). Its ordinal is its place in the list.
struct AviVideoIndexEntry {
    int64_t offset;
    int32_t size;
    uint32_t flags;
    int32_t deliveredSize;
    int32_t audioEntryIndex;
};

// One audio chunk; it holds the audio bytes [audioBytesBefore,
// audioBytesBefore + size) of the stream, and `soundingBefore` chunks
// before it hold any. Its ordinal is its place in the list.
struct AviAudioIndexEntry {
    int64_t offset;
    int64_t audioBytesBefore;
    int32_t size;
    int32_t soundingBefore;
};

// The frame index of one open AVI movie.
//
// Entry offsets count from the "LIST" header of the movi list, 12 bytes
// before the movi data start M, whatever form the file's index used: a
// reader finds a chunk header at offset + M - 12.
//
// Sound is aligned with pictures in one of three ways, chosen by what the
// movie's sound is known to be:
// - by MP3 frames, when the movie has a Xing header: the first audio chunk
//   is the Xing frame itself and holds no sound, each one after it holds
//   one frame of the header's own sample count;
// - by chunk duration, when every audio chunk holds a fixed time of sound
//   (setAudioChunkDuration, for sound whose stream header has sample size 0);
//   in both of these an empty chunk holds no time, as it holds no sound:
//   muxers write empty chunks where the sound starts after the pictures,
//   and a decoder that plays the chunks in order plays on without them;
// - by bytes, at the audio bytes per second.
// Changing the frame rate, sample rate or any of these starts the alignment
// afresh at the next alignAudio. A frame rate that is not above 0 counts
// as 25 frames per second.
//
// The entry getters clamp their index: one below the count names that
// entry, any other the last; on an empty list they answer 0.
class IndexAVI : public IndexAviInterface {
public:
    IndexAVI();
    ~IndexAVI() override;

    void addVideoEntry(int64_t offset, int32_t size, uint32_t flags, int32_t deliveredSize) override;
    void addAudioEntry(int64_t offset, int32_t size, int64_t audioBytesBefore) override;
    void setMoviOffset(int64_t offset) override { moviOffset_ = offset; }
    void setRelativeOffsets(int32_t relative) override { relativeOffsets_ = relative; }
    int32_t getRelativeOffsets() override { return relativeOffsets_; }
    void setFrameRate(double rate) override;
    void setAudioSampleRate(int32_t rate) override;
    void setAudioLength(int32_t length) override { audioLength_ = length; }
    void setVideoFrameCount(int32_t count) override { videoFrameCount_ = count; }
    void alignAudio() override;
    void setAudioBytesPerSecond(double rate) override;
    int32_t getVideoHeight() override { return videoHeight_; }
    void setVideoHeight(int32_t height) override { videoHeight_ = height; }
    int32_t getVideoWidth() override { return videoWidth_; }
    void setVideoWidth(int32_t width) override { videoWidth_ = width; }
    unsigned char* getVideoFormat() override { return videoFormat_; }
    void setVideoFormat(unsigned char* format) override { videoFormat_ = format; }
    unsigned char* getAudioFormat() override { return audioFormat_; }
    void setAudioFormat(unsigned char* format) override { audioFormat_ = format; }
    std::string getVideoCodec() override { return videoCodec_; }
    void setVideoCodec(const std::string& codec) override;
    // Empties both lists and forgets what belonged to the movie indexed:
    // movi offset, offset form, audio total, alignment, the format pointers
    // (its header chunk may be gone) and the sound's timing (Xing header,
    // chunk duration, bytes per second, where its sound starts). Frame rate, sample rate, lengths,
    // picture size and codec stay until the next movie's header sets them.
    void clear() override;
    // Empties both lists (the audio total and the alignment with them);
    // what the header set stays.
    void dropEntries();
    int32_t getVideoFrameCount() override { return videoFrameCount_; }
    int64_t getVideoOffset(int32_t i) override;
    int32_t getVideoSize(int32_t i, int32_t selector) override;
    int64_t getMoviOffset() override { return moviOffset_; }

    int32_t getVideoCount() const { return static_cast<int32_t>(video_.size()); }
    int32_t getAudioCount() const { return static_cast<int32_t>(audio_.size()); }
    uint32_t getVideoFlags(int32_t i) const;
    int64_t getAudioOffset(int32_t i) const;
    int32_t getAudioSize(int32_t i) const;
    int64_t getAudioStart(int32_t i) const;
    double getFrameRate() const { return frameRate_; }
    int32_t getAudioSampleRate() const { return audioSampleRate_; }
    int32_t getAudioLength() const { return audioLength_; }
    int64_t getAudioTotalBytes() const { return audioTotal_; }
    double getAudioBytesPerSecond() const { return audioBytesPerSecond_; }
    int32_t getAlignedCount() const { return alignedCount_; }

    // Seconds by which the sound lags the frames' places: the sound of
    // frame i lies at i / frame rate less these in the sound stream (a
    // writer that delays the sound says so in its stream header). Frames
    // before the sound starts align with its first byte. 0 by default.
    void setSoundDelay(double seconds);
    double getSoundDelay() const { return soundDelay_; }
    // The samples, at `sampleRate`, from the frame's time to the start of
    // the sound; 0 for a frame at or after it.
    int64_t getSilenceBefore(int32_t frame, int32_t sampleRate) const;

    // The stream's bytes before its first frame that hold no sound (an
    // ID3v2 tag that opens an MP3 stream): sound aligned by bytes starts
    // after them. 0 by default.
    void setAudioSoundStart(int64_t bytes);
    int64_t getAudioSoundStart() const { return audioSoundStart_; }

    // Seconds of sound in each audio chunk; 0 (the default) aligns by bytes.
    void setAudioChunkDuration(double seconds);
    double getAudioChunkDuration() const { return audioChunkDuration_; }
    // MP3 frames in each audio chunk (at least 1) when sound is aligned by
    // frames or chunk duration, so that every chunk starts a frame; 0 when
    // it is aligned by bytes, where a chunk may start anywhere in a frame.
    int32_t getAudioFramesPerChunk() const;
    // The audio entry that holds the stream's byte `position` (the last one
    // for a position past the end); 0 on an empty list.
    int32_t findAudioEntry(int64_t position) const;

    // The audio entry aligned with video entry min(frame, aligned count - 1);
    // 0 before any frame is aligned.
    int32_t getAudioIndexForFrame(int32_t frame) const;
    // The bytes of that audio entry that lie before the frame's time; 0
    // when sound is aligned by frames or chunk duration.
    int64_t getAudioSkipBytes(int32_t frame) const;
    // The samples of that audio entry's sound, at `sampleRate`, that lie
    // before the frame's time (at most the entry's own); 0 when sound is
    // aligned by bytes, where getAudioSkipBytes places the frame.
    int64_t getAudioSkipSamples(int32_t frame, int32_t sampleRate) const;
    // The samples, at `sampleRate`, of the sound that audio entry holds, as
    // the alignment times it: its chunk's time where chunks hold a fixed
    // time (none for an empty chunk or the Xing frame), else its bytes at
    // the audio bytes per second. 0 for an entry that does not exist.
    int64_t getAudioEntrySamples(int32_t entry, int32_t sampleRate) const;
    // The sound's sample rate as its decoder plays it: the audio format's,
    // 44,100 Hz where it says none or there is none.
    int32_t getSoundRate() const;
    // The video entries from `from` back to the first one after `offset`,
    // `from` included and entry 0 never (or forward up to the first at or
    // past it); 0 when entry `from` lies at `offset`.
    int32_t countVideoEntriesTo(int64_t offset, int32_t from) const;
    // The same walk over the audio entries, answering the sizes stepped over.
    int64_t countAudioBytesTo(int64_t offset, int32_t from) const;
    // Whether entry i's flags mark a key frame: the key bit (16) is set and
    // the list bit (1) is not, whatever other bits a writer sets.
    bool hasKeyFlag(int32_t i) const;
    // Whether entry i is a key frame: its flags mark one, and it is no
    // not-coded placeholder of a few bytes (a remux of a packed stream marks
    // the one after each key picture as a key frame too).
    bool isKeyFrame(int32_t i) const;
    // The first key frame at or after i (the last at or before i); -1 when
    // there is none.
    int32_t findNextKeyFrame(int32_t i) const;
    int32_t findPreviousKeyFrame(int32_t i) const;
    // The key frame a seek to `percent` of the movie's length lands on: the
    // first one at or after that share of the frames, or the last one
    // indexed when none is. The length is the header's frame count, which
    // the shown length comes from, or the entries indexed when they are
    // more: a file cut short keeps the length its header gives, and a seek
    // beyond the cut stops at the last key frame the file holds. -1 without
    // key frames.
    int32_t findKeyFrameAtShare(double percent) const;
    // The same, where the pictures are shown in another order or at other
    // places than the file holds them: `shownAt` (key frame) answers the
    // place the key picture is shown at (after the B pictures of an open
    // group that follow it, before its own frame where the encoder holds
    // every picture back), and the key frame chosen is the first one shown
    // at or after the share. A key frame just before the share may be it.
    // `emptyPlaces` frames show no picture (the empty chunks of a packed
    // stream): the share is of the others, and `shownAt` counts without
    // those before the key.
    int32_t findKeyFrameAtShare(double percent, const std::function<int32_t(int32_t)>& shownAt,
                                int64_t emptyPlaces = 0) const;

    // Takes the header; null drops the one held.
    void setXingHeader(std::unique_ptr<XingHeader> header);
    bool hasXingHeader() const { return xingHeader_ != nullptr; }
    const XingHeader* getXingHeader() const { return xingHeader_.get(); }

    // Makes room for that many more entries, so a known index fills
    // without regrowing.
    void reserveEntries(int32_t videoCount, int32_t audioCount);
    // The memory the two lists hold.
    size_t getAllocatedBytes() const;

    // One shared index, made on first use; the player's indexes come from
    // its class factory instead.
    static IndexAVI& getInstance();

private:
    // The stored offset: the chunk header's file position - M + 12.
    int64_t storedOffset(int64_t offset);
    double effectiveFrameRate() const;
    // Where the sound of frame i lies in the sound stream, in seconds; 0
    // for a frame before the sound starts.
    double soundTimeOf(int32_t frame) const;
    double soundTimeOf(int32_t frame, double frameRate) const;
    // The stream's byte at that time, where sound is aligned by bytes.
    double soundByteOf(int32_t frame) const;
    // Seconds of sound per audio chunk when it is fixed; 0 when sound is
    // aligned by bytes. `first` receives the first chunk that holds sound.
    double chunkSeconds(int32_t* first) const;
    // The entry that holds the sound of the `number`th chunk that holds any
    // (counted from 0).
    int32_t soundingEntry(int64_t number) const;
    void alignByChunkTime(double seconds, int32_t first);
    void alignByBytes();
    void restartAlignment() {
        alignedCount_ = 0;
        walkedTo_ = 0;
    }

    int64_t moviOffset_ = 0;
    int32_t relativeOffsets_ = 0;
    int64_t audioTotal_ = 0;
    std::string videoCodec_;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;
    unsigned char* videoFormat_ = nullptr;
    unsigned char* audioFormat_ = nullptr;
    // A long movie's lists run to megabytes, filled at once when it opens.
    using VideoEntries = std::vector<AviVideoIndexEntry, LargeBlockAllocator<AviVideoIndexEntry>>;
    using AudioEntries = std::vector<AviAudioIndexEntry, LargeBlockAllocator<AviAudioIndexEntry>>;
    VideoEntries video_;
    AudioEntries audio_;
    double frameRate_ = 0.0;
    int32_t audioSampleRate_ = 0;
    int32_t videoFrameCount_ = 0;
    int32_t audioLength_ = 0;
    int32_t alignedCount_ = 0;
    // The audio entry the byte alignment's walk has reached for the first
    // frame not yet aligned (the last aligned frame's entry, or further
    // where that frame waits for sound).
    int32_t walkedTo_ = 0;
    double audioBytesPerSecond_ = 0.0;
    double audioChunkDuration_ = 0.0;
    double soundDelay_ = 0.0;
    int64_t audioSoundStart_ = 0;
    std::unique_ptr<XingHeader> xingHeader_;
};

#endif
