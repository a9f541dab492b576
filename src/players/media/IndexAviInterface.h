#ifndef ZEMB_PLAYERS_MEDIA_INDEXAVIINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_INDEXAVIINTERFACE_H

#include <cstdint>
#include <string>

#include "framework/GraphNode.h"

// The frame index of one open AVI movie as the index filter fills it and
// the play models, sync layers and trick play read it. IndexAVI is its one
// implementation. Offsets and positions are 64-bit.
class IndexAviInterface : public GraphNode {
public:
    // Appends an entry. The offset is an "idx1" offset (counted from the
    // "movi" FourCC, or a file position) or the file position of the chunk
    // header; the first entry of the movie decides which.
    virtual void addVideoEntry(int64_t offset, int32_t size, uint32_t flags, int32_t deliveredSize) = 0;
    virtual void addAudioEntry(int64_t offset, int32_t size, int64_t audioBytesBefore) = 0;
    // The movi data start: the file position after the "movi" FourCC.
    virtual void setMoviOffset(int64_t offset) = 0;
    virtual void setRelativeOffsets(int32_t relative) = 0;
    virtual int32_t getRelativeOffsets() = 0;
    virtual void setFrameRate(double rate) = 0;
    virtual void setAudioSampleRate(int32_t rate) = 0;
    virtual void setAudioLength(int32_t length) = 0;
    virtual void setVideoFrameCount(int32_t count) = 0;
    // Gives the video entries not yet aligned the audio entry that holds
    // the sound at their time.
    virtual void alignAudio() = 0;
    virtual void setAudioBytesPerSecond(double rate) = 0;
    virtual int32_t getVideoHeight() = 0;
    virtual void setVideoHeight(int32_t height) = 0;
    virtual int32_t getVideoWidth() = 0;
    virtual void setVideoWidth(int32_t width) = 0;
    // The stream format copies of the movie's header chunk (not owned): at
    // least the 40 bytes of a bitmap header and the 18 of a wave format
    // record; null when the movie has no such stream.
    virtual unsigned char* getVideoFormat() = 0;
    virtual void setVideoFormat(unsigned char* format) = 0;
    virtual unsigned char* getAudioFormat() = 0;
    virtual void setAudioFormat(unsigned char* format) = 0;
    virtual std::string getVideoCodec() = 0;
    // Keeps at most 7 characters, up to the first zero byte.
    virtual void setVideoCodec(const std::string& codec) = 0;
    virtual void clear() = 0;
    virtual int32_t getVideoFrameCount() = 0;
    // Offset of video entry i counted from the movi list's "LIST" header:
    // the chunk header lies at offset + movi data start - 12.
    virtual int64_t getVideoOffset(int32_t i) = 0;
    // Selector 1: the delivered size; any other: the size.
    virtual int32_t getVideoSize(int32_t i, int32_t selector) = 0;
    virtual int64_t getMoviOffset() = 0;
};

#endif
