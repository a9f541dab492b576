#ifndef ZEMB_PLAYERS_MEDIA_AVIRIFFPARTS_H
#define ZEMB_PLAYERS_MEDIA_AVIRIFFPARTS_H

#include <cstdint>
#include <functional>
#include <vector>

// The movie data of one RIFF part of an AVI file: its movi list, from the
// first byte after the "movi" FourCC to the list's end.
struct AviMoviPart {
    int64_t dataStart = 0;
    int64_t end = 0;
};

// Reads `count` bytes of the file at a file position into `bytes`; false
// when the file does not hold them there.
using AviByteReader = std::function<bool(int64_t position, unsigned char* bytes, int64_t count)>;

// Finds the movie data of every RIFF part of an AVI file. A file past 1 GB
// in the extended format goes on after its first "RIFF" form in further
// "RIFF" forms of type "AVIX", each with a movi list of its own; the first
// form's "idx1" covers only its own.
//
// The walk goes from form to form by these rules (one function each in
// AviRiffParts.cpp):
// 0. mendFirstPart: where the first form's size leads to the next part's
//    form header but its movi list's size is damaged (a zeroed list header,
//    a size that runs past the form or into its index), the first part
//    runs to the form's "idx1", looked for back from the form's end, or to
//    the form's end.
// 1. intactForm: a form whose "RIFF" "AVIX" header and movi list header
//    stand whole holds a part, its movi list.
// 2. nextForm: the next form starts where a form's size leads, unless no
//    form header stands there and one follows the movi list (after the
//    first form's index), within searchDistance and before that place, or,
//    failing that, one stands a little before both (within nearDistance,
//    inside the part's movie data: chunks of different sizes that changed
//    places shift what lies between them), or the part's chunks, walked by
//    their sizes, lead to one within nearDistance past where the size
//    leads (the shift the other way). A first form whose size ends the
//    file (the file's size written over it) while an "AVIX" form header
//    follows its movi list, index and padding ends there, where the header
//    was written for the extended format.
// 3. extendShortMoviList: data chunks after an "AVIX" form's movi list,
//    inside the form, tell that the list's size is damaged; the part runs
//    to the form's end.
// 4. damagedForm: past a damaged form header or movi list header, what
//    plainly follows within searchDistance starts the part: a movi list
//    header, or a data chunk whose size leads to another chunk (the part
//    then runs to the form's end or to the next form header); the next
//    form header alone starts the next form.
// 5. isOtherFile: an AVI file appended after the movie ("RIFF" "AVI ") is
//    no part of it, and ends the walk.
// 6. The walk ends where nothing follows (a file cut short), keeping the
//    parts before, and after mostParts parts.
// 7. unsizedMoviList: a movi list whose size is less than its type's four
//    bytes (0: a recording stopped before its writer filled the sizes in)
//    runs to the form's end, else to the next form header within
//    searchDistance, else to the end of the file.
// Every part lies within the file and after the part before it. Damage is
// logged with one line for each run of forms damaged alike.
//
// The walk costs in proportion to the forms and the bytes it looks at:
// the file is read a block at a time, so a file of many small parts costs
// a few reads per block, and no search looks at the same bytes twice.
class AviRiffParts {
public:
    // At most this many parts are looked for: writers start one per
    // gigabyte, and a hostile file of tiny parts would otherwise cost a read
    // for every twelve bytes.
    static constexpr int32_t mostParts = 65536;
    // How far past a damaged form header what follows it is looked for.
    static constexpr int64_t searchDistance = 8 * 1024 * 1024;
    // How far before where the sizes lead a form header is looked for
    // (rule 2): chunks that moved shift the data by a chunk's size or two.
    static constexpr int64_t nearDistance = 1024 * 1024;

    // The first part's movie data is `first`, in the form that starts at
    // `riffStart` with the size field `riffSize`. Answers every part, the
    // first one first; only the first one for a file of the older form.
    // `extendedHeader`: the file's header was written for the extended
    // format (a super index, the extended header), so a first form whose
    // size ends the file is looked past.
    static std::vector<AviMoviPart> find(const AviByteReader& read, int64_t fileSize, int64_t riffStart,
                                         uint32_t riffSize, const AviMoviPart& first, bool extendedHeader = false);
};

#endif
