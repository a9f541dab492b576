#ifndef ZEMB_MP4_EDITLISTATOM_H
#define ZEMB_MP4_EDITLISTATOM_H

#include <cstdint>

#include "mp4/Mpeg4Atom.h"

// "edts": the container of the edit list.
class EditAtom : public QTAtom {};

// "elst": the edit list. Every entry is read (so the box's size adds up);
// playback uses only the start of the list, which says where the track
// begins in the movie: the empty edits before its first segment delay it,
// and that segment's media time skips the start of its media (ffmpeg skips
// an encoder's delay so, and a cut's lead before its first picture).
// Later segments and rates other than 1 are read and not kept. Version 1
// entries (64-bit times, for movies whose times pass 32 bits) are read as
// version 0 ones are.
class EditListAtom : public FullAtom {
public:
    EditListAtom();
    void addFields() override;

    // The empty edits before the first segment, in movie time-scale units.
    uint64_t getLeadingEmpty() const { return leadingEmpty_; }
    // The media time the first segment starts at, in media time-scale
    // units; 0 when the list has no segment.
    int64_t getFirstMediaTime() const { return firstMediaTime_; }

private:
    uint64_t leadingEmpty_ = 0;
    int64_t firstMediaTime_ = 0;
};

#endif
