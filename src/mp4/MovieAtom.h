#ifndef ZEMB_MP4_MOVIEATOM_H
#define ZEMB_MP4_MOVIEATOM_H

#include <string>
#include <vector>

#include "mp4/Mpeg4Atom.h"

class TrackAtom;

// "moov": the movie, a container of its header, tracks and user data.
class MovieAtom : public QTAtom {
public:
    // The "trak" children in child-map order; they stay owned by the tree.
    std::vector<TrackAtom*> getTracks() const;
};

// "mvhd": the movie header. Version 1 has 64-bit times and duration, every
// other version 32-bit ones.
class MovieHeaderAtom : public FullAtom {
public:
    void addFields() override;
};

// "udta": user data. Unknown types below it are kept without a message.
class UserDataAtom : public QTAtom {
public:
    void addFields() override {}
};

#endif
