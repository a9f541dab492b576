#ifndef ZEMB_MP4_ELEMENTARYSTREAMDESCRIPTOR_H
#define ZEMB_MP4_ELEMENTARYSTREAMDESCRIPTOR_H

#include <cstdint>

#include "mp4/BaseDescriptor.h"

// Tag 0x03: the elementary stream descriptor of "esds"; its decoder
// configuration and sync layer configuration follow as nested descriptors.
class ElementaryStreamDescriptor : public BaseDescriptor {
public:
    ElementaryStreamDescriptor();
    void addFields() override;
};

// Tag 0x04: the codec (objectTypeIndication), stream type, buffer size and
// bit rates; the decoder specific information follows as a nested descriptor.
class DecoderConfigDescriptor : public BaseDescriptor {
public:
    DecoderConfigDescriptor();
    // Keeps streamType and objectTypeIndication as numbers for the track.
    void populateAttributes() override;

    uint32_t getObjectTypeIndication() const { return objectTypeIndication_; }
    void setObjectTypeIndication(uint32_t value) { objectTypeIndication_ = value; }
    uint32_t getStreamType() const { return streamType_; }
    void setStreamType(uint32_t value) { streamType_ = value; }

private:
    uint32_t streamType_ = 0;
    uint32_t objectTypeIndication_ = 0;
};

// Tag 0x05: the decoder's configuration bytes, the whole payload as the bit
// field "all" (its raw bytes are the payload).
class DecoderSpecificDescriptor : public BaseDescriptor {
public:
    DecoderSpecificDescriptor();
    void addFields() override;
};

#endif
