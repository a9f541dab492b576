#ifndef ZEMB_MP4_EDITLISTATOM_H
#define ZEMB_MP4_EDITLISTATOM_H

#include "mp4/Mpeg4Atom.h"

// "edts": the container of the edit list.
class EditAtom : public QTAtom {};

// "elst": the edit list. Its entries are read (so the box's size adds up) and
// not kept: playback does not use edits. Version 1 entries (64-bit) are not
// supported and end the reading of the file.
class EditListAtom : public FullAtom {
public:
    EditListAtom();
    void addFields() override;
};

#endif
