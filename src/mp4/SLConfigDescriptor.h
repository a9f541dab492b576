#ifndef ZEMB_MP4_SLCONFIGDESCRIPTOR_H
#define ZEMB_MP4_SLCONFIGDESCRIPTOR_H

#include "mp4/BaseDescriptor.h"

// Tag 0x06: the sync layer configuration. Its first byte, "predefined",
// decides its layout: 0 a custom configuration follows, 1 and 2 are the
// predefined settings, anything above 2 is out of range and the rest of the
// payload is taken as "remaining". MP4 files carry the single byte 2.
class SLConfigDescriptor : public BaseDescriptor {
public:
    SLConfigDescriptor();
    void parseHeader(const unsigned char* payload, size_t size) override;

private:
    void readCustomConfiguration();
    void skipOutOfRange(uint64_t predefined);
};

#endif
