#ifndef ZEMB_MP4_OBJECTDESCRIPTOR_H
#define ZEMB_MP4_OBJECTDESCRIPTOR_H

#include "mp4/BaseDescriptor.h"

// Tag 0x01: an object descriptor, with an optional URL.
class ObjectDescriptor : public BaseDescriptor {
public:
    ObjectDescriptor();
    void addFields() override;
};

// Tag 0x10: the initial object descriptor of "iods": a URL or the five
// profile level indications, then ES_ID_Inc descriptors.
class InitialObjectDescriptor : public ObjectDescriptor {
public:
    InitialObjectDescriptor();
    void addFields() override;
};

// Tag 0x0E: "trackId" of a track that belongs to the initial object.
class ES_ID_Inc : public BaseDescriptor {
public:
    ES_ID_Inc();
};

// Tag 0x0F: "refIndex", a 16-bit reference.
class ES_ID_Ref : public BaseDescriptor {
public:
    ES_ID_Ref();
};

#endif
