#ifndef ZEMB_PLAYERS_MEDIA_HEADERCHUNK_H
#define ZEMB_PLAYERS_MEDIA_HEADERCHUNK_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "players/media/AVIChunk.h"
#include "players/media/RiffBytes.h"

class MemoryBuffer;

// One entry of a stream's super index (the extended format's "indx" chunk in
// its stream header list): where one standard index chunk of the stream
// lies, as the file says. Nothing of it is checked yet.
struct AviSuperIndexEntry {
    // File position of the standard index chunk's header.
    int64_t position = 0;
    // Its size as the super index gives it.
    uint32_t size = 0;
    // The stream's time it covers, in the stream header's units.
    uint32_t duration = 0;
};

// One video stream of an AVI header ("strl" list with "vids").
struct AviVideoStreamInfo {
    // The compression field of the bitmap header, its four bytes in file
    // order (lowest byte first).
    uint32_t fourCC = 0;
    int32_t width = 0;
    // As stored: a negative height keeps its bit pattern.
    int32_t height = 0;
    // The length field of the stream header.
    uint32_t frameCount = 0;
    double frameRate = 0.0;
    // The stream header's own rate and scale, which the frame rate comes
    // from where they give a rate a movie can have.
    uint32_t streamRate = 0;
    uint32_t scale = 0;
    // Its number among all streams of the header (the order of their
    // stream headers), which its data chunks' ids begin with.
    int32_t streamNumber = 0;
    // The whole "strf" payload (even-padded length), with zero bytes added
    // up to the 40 bytes of a bitmap header, so its fixed fields can always
    // be read. Empty when the stream had no "strf".
    std::vector<unsigned char> format;
    // The standard index chunks its super index names; empty without one.
    std::vector<AviSuperIndexEntry> superIndex;
};

// One audio stream of an AVI header ("strl" list with "auds").
struct AviAudioStreamInfo {
    uint32_t formatTag = 0;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    // Stream-header rate over scale, divided as unsigned integers.
    double rate = 0.0;
    // The length field of the stream header.
    uint32_t length = 0;
    // The stream header's own fields: a chunk of a stream whose sample size
    // is 0 holds scale/streamRate seconds of sound.
    uint32_t scale = 0;
    uint32_t streamRate = 0;
    uint32_t sampleSize = 0;
    // Where the stream starts in the movie, in units of scale/streamRate
    // seconds: a writer that delays the sound says so here.
    uint32_t start = 0;
    // Its number among all streams of the header, as for video.
    int32_t streamNumber = 0;
    // The whole "strf" payload (even-padded length), with zero bytes added
    // up to the 18 bytes of a wave format record. Empty without a "strf".
    std::vector<unsigned char> format;
    // The standard index chunks its super index names; empty without one.
    std::vector<AviSuperIndexEntry> superIndex;
};

// The streams whose data chunks are played: the first of each kind. A
// number of -1 stands for a header with at most one stream of the kind:
// every data chunk of that kind then counts, whatever number its id
// carries (files whose chunk ids do not match their header play as ever).
struct AviPlayedStreams {
    int32_t video = -1;
    int32_t audio = -1;

    // Whether a data chunk of that id, of the kind given, is played.
    bool plays(const unsigned char* id, bool isVideo) const {
        const int32_t played = isVideo ? video : audio;
        return played < 0 || riff::streamNumberOf(id) == played;
    }
};

// The start of an AVI file, from "RIFF" up to and including the "movi"
// FourCC, with the streams its header list describes. After the RIFF walk
// the total size is the movi data start: the file position of the first
// byte after the "movi" FourCC.
//
// Positions are 64-bit. A stream index must name an existing record
// (callers check the counts first); the records keep their addresses
// while they exist, since the frame index points at their format copies.
class HeaderChunk : public AVIChunk {
public:
    HeaderChunk();
    // A header over its buffer (not owned) holding `payloadSize` bytes read
    // from the file start.
    HeaderChunk(MemoryBuffer* buffer, int32_t payloadSize);
    // A copy with its own buffer holding the first payload-size bytes of the
    // source's buffer, the same payload size and no stream records. The copy
    // deletes that buffer when it is destroyed, unless it was taken away
    // (releaseChunk hands it to the pool or deletes it first).
    HeaderChunk(const HeaderChunk& other);
    ~HeaderChunk() override;

    int32_t getVideoStreamCount() const { return static_cast<int32_t>(video_.size()); }
    int32_t getAudioStreamCount() const { return static_cast<int32_t>(audio_.size()); }
    // Append a zeroed record; answer its index.
    int32_t addVideoStream();
    int32_t addAudioStream();
    void clearVideoStreams() { video_.clear(); }
    void clearAudioStreams() { audio_.clear(); }

    AviVideoStreamInfo& getVideoStream(int32_t i) { return *video_.at(static_cast<size_t>(i)); }
    AviAudioStreamInfo& getAudioStream(int32_t i) { return *audio_.at(static_cast<size_t>(i)); }

    uint32_t getVideoFourCC(int32_t i) { return getVideoStream(i).fourCC; }
    void setVideoFourCC(int32_t i, uint32_t code) { getVideoStream(i).fourCC = code; }
    int32_t getVideoWidth(int32_t i) { return getVideoStream(i).width; }
    void setVideoWidth(int32_t i, int32_t width) { getVideoStream(i).width = width; }
    int32_t getVideoHeight(int32_t i) { return getVideoStream(i).height; }
    void setVideoHeight(int32_t i, int32_t height) { getVideoStream(i).height = height; }
    uint32_t getVideoFrameCount(int32_t i) { return getVideoStream(i).frameCount; }
    void setVideoFrameCount(int32_t i, uint32_t count) { getVideoStream(i).frameCount = count; }
    double getVideoFrameRate(int32_t i) { return getVideoStream(i).frameRate; }
    void setVideoFrameRate(int32_t i, double rate) { getVideoStream(i).frameRate = rate; }
    // The format copy, or null when the stream had none.
    unsigned char* getVideoFormat(int32_t i);
    int32_t getVideoFormatSize(int32_t i) { return static_cast<int32_t>(getVideoStream(i).format.size()); }
    void setVideoFormat(int32_t i, const unsigned char* bytes, int32_t size);

    uint32_t getAudioFormatTag(int32_t i) { return getAudioStream(i).formatTag; }
    void setAudioFormatTag(int32_t i, uint32_t tag) { getAudioStream(i).formatTag = tag; }
    uint32_t getAudioBitsPerSample(int32_t i) { return getAudioStream(i).bitsPerSample; }
    void setAudioBitsPerSample(int32_t i, uint32_t bits) { getAudioStream(i).bitsPerSample = bits; }
    uint32_t getAudioChannels(int32_t i) { return getAudioStream(i).channels; }
    void setAudioChannels(int32_t i, uint32_t channels) { getAudioStream(i).channels = channels; }
    uint32_t getAudioSampleRate(int32_t i) { return getAudioStream(i).sampleRate; }
    void setAudioSampleRate(int32_t i, uint32_t rate) { getAudioStream(i).sampleRate = rate; }
    double getAudioRate(int32_t i) { return getAudioStream(i).rate; }
    void setAudioRate(int32_t i, double rate) { getAudioStream(i).rate = rate; }
    uint32_t getAudioLength(int32_t i) { return getAudioStream(i).length; }
    void setAudioLength(int32_t i, uint32_t length) { getAudioStream(i).length = length; }
    uint32_t getAudioScale(int32_t i) { return getAudioStream(i).scale; }
    uint32_t getAudioStreamRate(int32_t i) { return getAudioStream(i).streamRate; }
    uint32_t getAudioSampleSize(int32_t i) { return getAudioStream(i).sampleSize; }
    // Seconds after the movie's start at which the stream's sound begins
    // (its stream header's start over its rate); 0 where the header gives
    // none or no usable rate.
    double getAudioStartSeconds(int32_t i);
    unsigned char* getAudioFormat(int32_t i);
    int32_t getAudioFormatSize(int32_t i) { return static_cast<int32_t>(getAudioStream(i).format.size()); }
    void setAudioFormat(int32_t i, const unsigned char* bytes, int32_t size);

    // File position of the "movi" FourCC.
    int64_t getMoviPosition() const { return moviPosition_; }
    void setMoviPosition(int64_t position) { moviPosition_ = position; }
    // Length of the movi list after its FourCC; 0 when the walk met none.
    int64_t getMoviSize() const { return moviSize_; }
    void setMoviSize(int64_t size) { moviSize_ = size; }
    // Movi position plus movi size: 4 bytes before an "idx1" chunk that
    // directly follows the movi list.
    int64_t getIndexPosition() const { return indexPosition_; }
    void setIndexPosition(int64_t position) { indexPosition_ = position; }
    // The pictures of the whole movie as the extended header ("dmlh" in the
    // "odml" list) counts them; 0 without one.
    uint32_t getExtendedFrameCount() const { return extendedFrameCount_; }
    void setExtendedFrameCount(uint32_t count) { extendedFrameCount_ = count; }
    // The picture time the main header ("avih") gives, in microseconds; 0
    // without one.
    uint32_t getMainPictureMicroseconds() const { return mainPictureMicroseconds_; }
    void setMainPictureMicroseconds(uint32_t microseconds) { mainPictureMicroseconds_ = microseconds; }

    // Which streams' data chunks are played.
    AviPlayedStreams playedStreams() const {
        AviPlayedStreams played;
        if (video_.size() > 1) played.video = video_.front()->streamNumber;
        if (audio_.size() > 1) played.audio = audio_.front()->streamNumber;
        return played;
    }

    // Sets every audio stream's rate to its length times the first video
    // stream's frame rate over that stream's frame count; nothing without a
    // video stream or with a frame count of 0.
    void deriveAudioRates();

    // Fixed sizes of the two format records.
    static constexpr int32_t bitmapHeaderSize = 40;
    static constexpr int32_t waveFormatSize = 18;

private:
    std::vector<std::unique_ptr<AviVideoStreamInfo>> video_;
    std::vector<std::unique_ptr<AviAudioStreamInfo>> audio_;
    int64_t moviPosition_ = 0;
    int64_t moviSize_ = 0;
    int64_t indexPosition_ = 0;
    uint32_t extendedFrameCount_ = 0;
    uint32_t mainPictureMicroseconds_ = 0;
    // The buffer of a copy.
    std::unique_ptr<MemoryBuffer> ownBuffer_;
};

#endif
