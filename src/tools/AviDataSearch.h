#ifndef ZEMB_TOOLS_AVIDATASEARCH_H
#define ZEMB_TOOLS_AVIDATASEARCH_H

#include <cstdint>
#include <functional>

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

    // Whether the four bytes name a chunk of movie data: two digits (the
    // stream's number) and "dc", "db" or "wb".
    static bool isDataChunkName(const unsigned char* name);
};

#endif
