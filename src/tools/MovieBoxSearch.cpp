#include "tools/MovieBoxSearch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t kBlock = 1 << 20;

uint32_t bigEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

}  // namespace

bool MovieBoxSearch::allZeros(const unsigned char* bytes, int64_t count) {
    return std::all_of(bytes, bytes + count, [](unsigned char byte) { return byte == 0; });
}

// Each block is searched for the type with memmem, which passes over the
// zeros of a download not completed at the speed of memory: a byte-by-byte
// walk took a quarter of a second over the 64 MiB of a file of zeros.
int64_t MovieBoxSearch::findFromEnd(const Reader& read, int64_t fileSize) {
    const int64_t lowest = std::max<int64_t>(0, fileSize - searched);
    // A box header is 8 bytes and the movie header's follows it: 16 bytes
    // are looked at for each place, so blocks overlap by 15.
    std::vector<unsigned char> block(static_cast<size_t>(kBlock + 15));
    for (int64_t end = fileSize; end > lowest;) {
        const int64_t start = std::max(lowest, end - kBlock);
        const int64_t count = std::min(fileSize, end + 15) - start;
        if (read(start, block.data(), count) != count) return -1;
        // The last place in the block that holds a movie box is the one
        // nearest the end.
        int64_t found = -1;
        const unsigned char* bytes = block.data();
        for (int64_t i = 0; i < end - start;) {
            const void* type = count - i - 4 >= 4 ? memmem(bytes + i + 4, static_cast<size_t>(count - i - 4), "moov", 4)
                                                  : nullptr;
            if (type == nullptr) break;
            i = static_cast<const unsigned char*>(type) - bytes - 4;
            if (i >= end - start) break;
            const uint32_t size = bigEndian32(bytes + i);
            const int64_t at = start + i;
            const bool opensWithHeader = i + 16 <= count && std::memcmp(bytes + i + 12, "mvhd", 4) == 0;
            if (size >= 16 && at + size <= fileSize && (opensWithHeader || at + size == fileSize)) found = at;
            ++i;
        }
        if (found >= 0) return found;
        end = start;
    }
    return -1;
}
