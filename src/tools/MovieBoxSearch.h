#ifndef ZEMB_TOOLS_MOVIEBOXSEARCH_H
#define ZEMB_TOOLS_MOVIEBOXSEARCH_H

#include <cstdint>
#include <functional>

// Where the movie box ("moov") of an MP4 file stands when the file's start
// gives no box to walk from: a download not completed, whose first bytes
// are still zeros while its end (the movie box of a movie written with it
// last) has come. The box is looked for back from the end of the file, no
// further than `searched` bytes: a movie box of a two-hour movie takes a few
// megabytes. It must lie inside the file and open with the movie header
// ("mvhd"), as every writer puts it, or end the file.
class MovieBoxSearch {
public:
    static constexpr int64_t searched = 64LL << 20;

    // Reads `count` bytes at `position` into `bytes`; the number read.
    using Reader = std::function<int64_t(int64_t position, unsigned char* bytes, int64_t count)>;

    // The file position of the movie box's header; -1 when none is found.
    static int64_t findFromEnd(const Reader& read, int64_t fileSize);
    // Whether the bytes hold nothing but zeros.
    static bool allZeros(const unsigned char* bytes, int64_t count);
};

#endif
