/*
 * Finds where the zeros over a file's start end and where movie data begin after them, and words
 * the result for the user. find runs firstNonZero and then, only if a non-zero byte turned up in
 * reach, findChunk, which tests each candidate with leadsOn. File access goes through the Reader
 * passed in, and nothing is kept between calls. whyDamaged turns the two positions of a Found into
 * a sentence.
 */
#include "tools/AviDataSearch.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t kBlock = 1 << 20;
// A chunk header: its name and its size.
constexpr int64_t kHeader = 8;

// Put together byte by byte, so neither the machine's byte order nor the alignment matters: 00 01
// 00 00 gives 256.
uint32_t little32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

bool named(const unsigned char* name, const char* text) { return std::memcmp(name, text, 4) == 0; }

// What may follow a chunk of movie data inside the movi list and after it.
bool followsData(const unsigned char* name) {
    return AviDataSearch::isDataChunkName(name) || named(name, "idx1") || named(name, "JUNK") ||
           named(name, "LIST") || (name[0] == 'i' && name[1] == 'x' && isDigit(name[2]) && isDigit(name[3]));
}

// Answers -1 for a failed read as well as for zeros up to the limit. An empty file skips the loop
// and gives 0, its own size.
int64_t firstNonZero(const AviDataSearch::Reader& read, int64_t fileSize) {
    const int64_t searched = std::min(fileSize, AviDataSearch::zerosSearched);
    std::vector<unsigned char> block(static_cast<size_t>(std::min(kBlock, std::max<int64_t>(searched, 1))));
    const std::vector<unsigned char> zeros(block.size());
    for (int64_t at = 0; at < searched;) {
        const int64_t count = std::min<int64_t>(static_cast<int64_t>(block.size()), searched - at);
        const int64_t got = read(at, block.data(), count);
        if (got <= 0) return -1;
        const unsigned char* begin = block.data();
        const unsigned char* end = begin + got;
        // A block of zeros is told by memcmp against zeros, at the speed of
        // memory; only the block where they end is looked at byte by byte.
        if (std::memcmp(begin, zeros.data(), static_cast<size_t>(got)) != 0) {
            return at + (std::find_if(begin, end, [](unsigned char byte) { return byte != 0; }) - begin);
        }
        at += got;
    }
    return searched == fileSize ? fileSize : -1;
}

// Whether the data chunk at `at` (its header in `header`) leads by its size
// to two more chunks, or to the index or the file's end on the way.
bool leadsOn(const AviDataSearch::Reader& read, int64_t fileSize, int64_t at, const unsigned char* header) {
    // Four letters can turn up by chance inside picture data, so a name counts only if the sizes
    // lead from chunk to chunk.
    int64_t next = at;
    const unsigned char* current = header;
    unsigned char bytes[kHeader];
    for (int link = 0; link < 2; ++link) {
        const int64_t size = little32(current + 4);
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14. The sum is
        // kept in 64 bits, as a size may come close to 4 GB.
        next += kHeader + size + (size & 1);
        if (next > fileSize) return false;
        // A rest too short for a header is accepted only after the second size. After the first,
        // the read below comes up short and the place is turned down.
        if (next == fileSize || (next + kHeader > fileSize && link > 0)) return true;
        if (read(next, bytes, kHeader) != kHeader || !followsData(bytes)) return false;
        // An index, a list or a filler chunk ends the check early, since its name alone confirms
        // the size that led here.
        if (!AviDataSearch::isDataChunkName(bytes)) return true;
        current = bytes;
    }
    return true;
}

}  // namespace

bool AviDataSearch::isDataChunkName(const unsigned char* name) {
    if (!isDigit(name[0]) || !isDigit(name[1])) return false;
    return (name[2] == 'd' && (name[3] == 'c' || name[3] == 'b')) || (name[2] == 'w' && name[3] == 'b');
}

AviDataSearch::Found AviDataSearch::find(const Reader& read, int64_t fileSize) {
    Found found;
    found.zerosEnd = firstNonZero(read, fileSize);
    if (found.zerosEnd < 0 || found.zerosEnd >= fileSize) return found;
    found.firstChunk = findChunk(read, fileSize, found.zerosEnd);
    return found;
}

// Tries every byte position, because the zeros may end in the middle of a chunk. With a block of
// 1048584 bytes, the last place tried, 1048575, still has its whole header in the buffer.
int64_t AviDataSearch::findChunk(const Reader& read, int64_t fileSize, int64_t from) {
    const int64_t last = std::min(fileSize, from + chunkSearched);
    // Blocks overlap by a header, so no place is missed where two meet.
    std::vector<unsigned char> block(static_cast<size_t>(kBlock + kHeader));
    for (int64_t start = from; start < last; start += kBlock) {
        const int64_t count = std::min(kBlock + kHeader, fileSize - start);
        if (count < kHeader || read(start, block.data(), count) != count) return -1;
        const int64_t places = std::min(kBlock, last - start);
        for (int64_t i = 0; i < places && i + kHeader <= count; ++i) {
            const unsigned char* header = block.data() + i;
            if (isDataChunkName(header) && leadsOn(read, fileSize, start + i, header)) return start + i;
        }
    }
    return -1;
}

std::string AviDataSearch::whyDamaged(const Found& found, int64_t fileSize) {
    constexpr int64_t kDiskBlock = 4096;
    // A file of 100 zeros has zerosEnd 100 and leaves here with an empty answer. The -1 of an
    // unfinished search has to pass on to the sentences below.
    if (found.zerosEnd >= 0 && found.zerosEnd < kDiskBlock) return {};
    if (found.firstChunk >= 0) {
        return "it is damaged: its first " + amountOfBytes(found.zerosEnd) +
               " are zeros, and the movie data after them cannot be read";
    }
    if (found.zerosEnd < 0) return "it is damaged: its first " + amountOfBytes(zerosSearched) + " are zeros";
    if (found.zerosEnd >= fileSize) return "it is damaged: it holds nothing but zeros";
    return "it is damaged: its first " + amountOfBytes(found.zerosEnd) +
           " are zeros, and what follows them is no movie data the player can find";
}

// The shifts drop the remainder: 65536 gives "64 KB" and 1500000 gives "1 MB".
std::string AviDataSearch::amountOfBytes(int64_t bytes) {
    if (bytes >= (1LL << 20)) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}
