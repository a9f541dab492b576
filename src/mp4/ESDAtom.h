#ifndef ZEMB_MP4_ESDATOM_H
#define ZEMB_MP4_ESDATOM_H

#include "mp4/Mpeg4Atom.h"

// "esds": the elementary stream descriptor of a sample entry, after version
// and flags.
class ESDAtom : public FullAtom {
public:
    ESDAtom() { setHasDescriptors(true); }
};

// "iods": the movie's initial object descriptor, after version and flags.
class InitialObjectDescriptorAtom : public FullAtom {
public:
    InitialObjectDescriptorAtom() { setHasDescriptors(true); }
};

#endif
