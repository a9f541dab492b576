#ifndef ZEMB_PLAYERS_MEDIA_AVIFRAMEHEADER_H
#define ZEMB_PLAYERS_MEDIA_AVIFRAMEHEADER_H

#include <cstdint>

class IndexAviInterface;

// An index entry of a data chunk that the index filter holds back until
// the next read, then hands to the frame index.
class AviFrameHeader {
public:
    virtual ~AviFrameHeader() = default;
    virtual void addToIndex(IndexAviInterface& index) = 0;
};

// Offset is the file position of the chunk header (or an "idx1" offset).
class AviAudioFrameHeader : public AviFrameHeader {
public:
    AviAudioFrameHeader() = default;
    AviAudioFrameHeader(int64_t offset, int32_t size, int64_t audioBytesBefore) {
        set(offset, size, audioBytesBefore);
    }
    void set(int64_t offset, int32_t size, int64_t audioBytesBefore);
    // IndexAviInterface::addAudioEntry with the held values.
    void addToIndex(IndexAviInterface& index) override;

private:
    int64_t offset_ = 0;
    int32_t size_ = 0;
    int64_t audioBytesBefore_ = 0;
};

class AviVideoFrameHeader : public AviFrameHeader {
public:
    AviVideoFrameHeader() = default;
    AviVideoFrameHeader(int64_t offset, int32_t size, uint32_t flags, int32_t deliveredSize) {
        set(offset, size, flags, deliveredSize);
    }
    void set(int64_t offset, int32_t size, uint32_t flags, int32_t deliveredSize);
    // IndexAviInterface::addVideoEntry with the held values, then alignAudio.
    void addToIndex(IndexAviInterface& index) override;

private:
    int64_t offset_ = 0;
    int32_t size_ = 0;
    uint32_t flags_ = 0;
    int32_t deliveredSize_ = 0;
};

#endif
