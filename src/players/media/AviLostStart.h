#ifndef ZEMB_PLAYERS_MEDIA_AVILOSTSTART_H
#define ZEMB_PLAYERS_MEDIA_AVILOSTSTART_H

#include <cstdint>
#include <string>

#include "players/media/AviRiffParts.h"
#include "players/media/FileSourceFilter.h"

// An AVI file whose start is zeros (a disk or download fault wrote over its
// header and the movie data after it) keeps the rest of its movie data and
// often its index ("idx1"). What survives is read as a movie of its own,
// through a repaired view of the file (SourcePatch), the file left as it is:
//
// - The movie data are found after the zeros (AviDataSearch) and walked by
//   their chunk sizes to the index.
// - The movie starts at the first key picture after the zeros that opens
//   with its stream headers (an MPEG-4 video object layer): the pictures
//   before it cannot be decoded without them. Its picture size comes from
//   that layer, its picture rate from the layer's time resolution and the
//   pictures' times (25 a second where they tell none).
// - The sound is described by its first chunk's MPEG audio frame header (MP3
//   frames describe themselves); sound of another kind is left out (the
//   play model says so: sound chunks no header names). Where the index
//   tells how late the sound starts against the first picture kept, the
//   sound stream header's start says so.
// - A new header (main header, stream lists, padding, the movi list's
//   header) is read in the place of the bytes before that key picture, and
//   the index, where one survives and names the chunks found, in the place
//   of the old one: the entries before the key picture left out, the others
//   counted from the new movi list.
// The movie so told is what plays: its length is that of the pictures kept.
class AviLostStart {
public:
    // How many picture chunks from the first after the zeros are looked
    // through for a key picture with its stream headers.
    static constexpr int32_t mostPicturesSearched = 4096;

    struct Repair {
        // The repaired view; null where nothing could be recovered.
        SourcePatches patches;
        // What was lost, in the user's words ("its first 64 KB are zeros:
        // ..."); empty without a repair.
        std::string leftOut;
        // Why nothing plays, in the user's words, where nothing could be
        // recovered: the zeros and what follows them (AviDataSearch::
        // whyDamaged), or the movie data found that cannot be played; empty
        // where the zeros are too few to be damage (the file is then told by
        // its bytes).
        std::string refusal;
        // The details, for the log.
        std::string detail;
    };

    static Repair repair(const AviByteReader& read, int64_t fileSize);
};

#endif
