#ifndef ZEMB_MP4_EXTENSIONDESCRIPTOR_H
#define ZEMB_MP4_EXTENSIONDESCRIPTOR_H

#include "mp4/BaseDescriptor.h"

// Tags 0x80 to 0xFE: a descriptor whose payload is kept whole as the bit
// field "all".
class ExtensionDescriptor : public BaseDescriptor {
public:
    ExtensionDescriptor();
    void addFields() override;
};

// The base of the object content information descriptors; no fields.
class OCI_Descriptor : public BaseDescriptor {
public:
    OCI_Descriptor();
};

// Tag 0x40: a classification entity and table, then the classification
// data as a second bit field named "classificationEntity" (a lookup of that
// name finds the first, 32-bit one).
class ContentClassificationDescriptor : public OCI_Descriptor {
public:
    ContentClassificationDescriptor();
    void addFields() override;
};

#endif
