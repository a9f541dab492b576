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

int64_t MovieBoxSearch::findFromEnd(const Reader& read, int64_t fileSize) {
    const int64_t lowest = std::max<int64_t>(0, fileSize - searched);
    // A box header is 8 bytes and the movie header's follows it: 16 bytes
    // are looked at for each place, so blocks overlap by 15.
    std::vector<unsigned char> block(static_cast<size_t>(kBlock + 15));
    for (int64_t end = fileSize; end > lowest;) {
        const int64_t start = std::max(lowest, end - kBlock);
        const int64_t count = std::min(fileSize, end + 15) - start;
        if (read(start, block.data(), count) != count) return -1;
        for (int64_t i = end - start - 1; i >= 0; --i) {
            if (i + 8 > count || std::memcmp(block.data() + i + 4, "moov", 4) != 0) continue;
            const uint32_t size = bigEndian32(block.data() + i);
            const int64_t at = start + i;
            if (size < 16 || at + size > fileSize) continue;
            const bool opensWithHeader = i + 16 <= count && std::memcmp(block.data() + i + 12, "mvhd", 4) == 0;
            if (opensWithHeader || at + size == fileSize) return at;
        }
        end = start;
    }
    return -1;
}
