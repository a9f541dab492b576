#ifndef ZEMB_MP4_TRACKHEADERATOM_H
#define ZEMB_MP4_TRACKHEADERATOM_H

#include "mp4/Mpeg4Atom.h"

// "tkhd": the track header; version 1 has 64-bit times and duration.
// "trackWidth" and "trackHeight" are 16.16 fixed point.
class TrackHeaderAtom : public FullAtom {
public:
    void addFields() override;
};

#endif
