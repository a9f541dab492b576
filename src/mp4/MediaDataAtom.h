#ifndef ZEMB_MP4_MEDIADATAATOM_H
#define ZEMB_MP4_MEDIADATAATOM_H

#include "mp4/Mpeg4Atom.h"

// "mdat": the samples. Never read by the box reader; the track readers seek
// into it.
class MediaDataAtom : public FullAtom {
public:
    MediaDataAtom() { setSkip(true); }
    // Nothing of it is decoded, so there is nothing to compare.
    void validateParse() override {}
};

// "free" and "skip": padding, kept as the raw bytes of "freeSpace".
class FreeSpaceAtom : public Mpeg4Atom {
public:
    void addFields() override;
    bool isOpaque() const override { return true; }
};

// Any type the reader has no class for: its payload is kept as the raw bytes
// of "unknown".
class UnknownAtom : public Mpeg4Atom {
public:
    void addFields() override;
    bool isOpaque() const override { return true; }
};

#endif
