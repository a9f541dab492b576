#ifndef ZEMB_TOOLS_AVIDATASEARCH_H
#define ZEMB_TOOLS_AVIDATASEARCH_H

#include <cstdint>
#include <functional>
#include <string>

// Where the movie data of an AVI file stand when its start is zeros (a disk
// or download fault that wrote over its header): the first chunk after the
// zeros that is a picture or sound chunk ("00dc", "01wb", ...) and whose size
// leads to two more chunks of the movie data (or to its index, or to the end
// of the file). The zeros are looked through no further than `zerosSearched`
// bytes, and the chunk after them no further than `chunkSearched` bytes past
// them, so a file of gigabytes of zeros is told quickly: each block of a
// megabyte is read once.
class AviDataSearch {
public:
    static constexpr int64_t zerosSearched = 64LL << 20;
    static constexpr int64_t chunkSearched = 8LL << 20;

    // Reads `count` bytes at `position` into `bytes`; the number read.
    using Reader = std::function<int64_t(int64_t position, unsigned char* bytes, int64_t count)>;

    struct Found {
        // The first byte that is not a zero; the file's size when all are,
        // -1 when none was found within zerosSearched.
        int64_t zerosEnd = -1;
        // The first chunk of movie data; -1 when none was found.
        int64_t firstChunk = -1;
    };

    static Found find(const Reader& read, int64_t fileSize);
    // The first chunk of movie data from `from` on, within chunkSearched
    // bytes; -1 where none is found.
    static int64_t findChunk(const Reader& read, int64_t fileSize, int64_t from);

    // Why a file of `fileSize` bytes whose start is zeros is damaged, in the
    // user's words: "it is damaged: it holds nothing but
    // zeros", "... its first 64 KB are zeros, and what follows them is no
    // movie data the player can find", "... and the movie data after them
    // cannot be read" where the search found some, or its first
    // zerosSearched bytes are zeros. Empty where the zeros are fewer than a disk block (4 KiB): a
    // file that merely begins with a few zeros is told by its bytes.
    static std::string whyDamaged(const Found& found, int64_t fileSize);
    // "64 KB", "3 MB", "12 bytes": whole units, rounded down.
    static std::string amountOfBytes(int64_t bytes);

    // Whether the four bytes name a chunk of movie data: two digits (the
    // stream's number) and "dc", "db" or "wb".
    static bool isDataChunkName(const unsigned char* name);
};

#endif
