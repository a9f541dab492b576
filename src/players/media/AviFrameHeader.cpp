/*
 * Keeps one chunk's values from set() until addToIndex() passes them on unchanged, with no checks
 * of its own.
 */
#include "players/media/AviFrameHeader.h"

#include "players/media/IndexAviInterface.h"

void AviAudioFrameHeader::set(int64_t offset, int32_t size, int64_t audioBytesBefore) {
    offset_ = offset;
    size_ = size;
    audioBytesBefore_ = audioBytesBefore;
}

// The values stay held afterwards, so a second call without a new set() passes the same entry
// again.
void AviAudioFrameHeader::addToIndex(IndexAviInterface& index) { index.addAudioEntry(offset_, size_, audioBytesBefore_); }

void AviVideoFrameHeader::set(int64_t offset, int32_t size, uint32_t flags, int32_t deliveredSize) {
    offset_ = offset;
    size_ = size;
    flags_ = flags;
    deliveredSize_ = deliveredSize;
}

void AviVideoFrameHeader::addToIndex(IndexAviInterface& index) {
    index.addVideoEntry(offset_, size_, flags_, deliveredSize_);
    // Runs after the picture's entry is passed on, so the call order matters here.
    index.alignAudio();
}
