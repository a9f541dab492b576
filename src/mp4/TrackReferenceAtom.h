#ifndef ZEMB_MP4_TRACKREFERENCEATOM_H
#define ZEMB_MP4_TRACKREFERENCEATOM_H

#include "mp4/Mpeg4Atom.h"

// "tref": the container of a track's references.
class TrackReferenceAtom : public QTAtom {};

// "hint", "dpnd", "ipir", "mpod", "sync": a list of track ids, one 32-bit
// field per whole four bytes, named "trackID00", "trackID01", ...,
// "trackID010" ("trackID0" and the index in decimal).
class TrackReferenceTypeAtom : public Mpeg4Atom {
public:
    // More ids than a movie has tracks; a longer list is refused as damaged.
    static const uint64_t maxTrackIds = 4096;

    void addFields() override;
};

#endif
