#ifndef ZEMB_MP4_BASEDESCRIPTOR_H
#define ZEMB_MP4_BASEDESCRIPTOR_H

#include <cstdint>

#include "mp4/Mpeg4Box.h"

// The base of the ISO/IEC 14496-1 descriptors inside "esds" and "iods": a tag
// byte, a size of one to four bytes, then bit-packed fields and possibly
// nested descriptors. A descriptor's type is its class name, under which its
// parent files it.
class BaseDescriptor : public Mpeg4Box {
public:
    BaseDescriptor();

    void setTag(uint8_t tag) { tag_ = tag; }
    uint8_t getTag() const { return tag_; }

    // Decodes the fixed fields, then those that `addFields` appends.
    void parseHeader(const unsigned char* payload, size_t size) override;

    // The expandable size: seven bits per byte, most significant first, while
    // a byte's top bit is set and fewer than four bytes are used (a fourth
    // byte's top bit is ignored). `used` receives the count of bytes.
    static uint32_t readExpandableSize(const unsigned char* bytes, int* used);

protected:
    // Points the decoder at the payload with its bit reservoir empty, so the
    // first bit field starts with the first payload byte.
    void startDecoding(const unsigned char* payload, size_t size);
    // The URL of the descriptors that may carry one: "urlLength" (a bit field
    // or a byte), read at once, then "urlString" of that many bytes.
    void addUrl(bool lengthAsBits);

private:
    uint8_t tag_ = 0;
};

#endif
