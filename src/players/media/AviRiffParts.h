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
// The parts are found by the sizes of the forms, one after the other. Where
// a form's header or its movi list header is damaged (overwritten, a hole)
// the bytes from there on are searched, within searchDistance, for what
// plainly follows: a movi list header (its part starts after it), a data
// chunk that leads by its size to another (its part starts there, and runs
// to the form's end or to the next "RIFF" "AVIX" form header), or the next
// form header; each such step is logged. A form's size that leads to no
// form header is damaged when a form header follows the movi list (after
// the first form's index) within searchDistance and before the place the
// size leads to; a movi list followed by data chunks within its form has a
// damaged size and runs to the form's end. The walk stops where nothing follows (a file cut short)
// and keeps the parts found before it. Every part lies within the file, and
// after the part before it.
class AviRiffParts {
public:
    // At most this many parts are looked for: writers start one per
    // gigabyte, and a hostile file of tiny parts would otherwise cost a read
    // for every twelve bytes.
    static constexpr int32_t mostParts = 65536;
    // How far past a damaged form header what follows it is looked for.
    static constexpr int64_t searchDistance = 8 * 1024 * 1024;

    // The first part's movie data is `first`, in the form that starts at
    // `riffStart` with the size field `riffSize`. Answers every part, the
    // first one first; only the first one for a file of the older form.
    static std::vector<AviMoviPart> find(const AviByteReader& read, int64_t fileSize, int64_t riffStart,
                                         uint32_t riffSize, const AviMoviPart& first);

private:
    // The movi list of the "AVIX" form at `form`, its end as its size gives
    // it; false when none is found among its first chunks.
    static bool findMoviList(const AviByteReader& read, int64_t fileSize, int64_t form, AviMoviPart* part);
    // Where the form after the one at `form`, whose movie data is `part`,
    // begins: at `formEnd` (by its size), unless no form header stands there
    // and one follows the movi list (before `formEnd`, when that lies in the
    // file past the movi list).
    static int64_t nextForm(const AviByteReader& read, int64_t fileSize, int64_t form, int64_t formEnd,
                            const AviMoviPart& part);
    // Runs the part on to `formEnd` when data chunks follow its movi list
    // within the form: the list's size is damaged.
    static void extendShortMoviList(const AviByteReader& read, int64_t fileSize, int64_t form, int64_t formEnd,
                                    AviMoviPart* part);
    // After a damaged form header at `form`: the part found in what follows
    // (an empty part when only the next form header is), and in `next` where
    // the next form is looked for; false when nothing follows.
    static bool findPartAfterDamage(const AviByteReader& read, int64_t fileSize, int64_t form, AviMoviPart* part,
                                    int64_t* next);
};

#endif
