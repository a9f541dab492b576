// Large blocks: every byte of a block is usable whatever its size around
// the huge-page threshold, a large block lies on a 2 MiB boundary, and the
// buffers and vectors built on them keep their bytes as they grow across it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/LargeBlock.h"
#include "tools/MemoryBuffer.h"

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

}  // namespace

TEST(LargeBlock, BlocksOfEverySizeHoldTheirBytes) {
    const std::size_t sizes[] = {0, 1, 4096, LargeBlock::threshold - 1, LargeBlock::threshold,
                                 LargeBlock::threshold + 1, 3 * hugePage + 12345};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(LargeBlock::allocate(size));
        ASSERT_NE(block, nullptr);
        if (size >= LargeBlock::threshold) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % hugePage, 0u);
        }
        if (size > 0) {
            std::memset(block, 0xa5, size);
            EXPECT_EQ(block[0], 0xa5);
            EXPECT_EQ(block[size - 1], 0xa5);
        }
        LargeBlock::release(block, size);
    }
    LargeBlock::release(nullptr, hugePage);  // nothing to release
}

TEST(LargeBlock, BuffersAndVectorsKeepTheirBytesAcrossTheThreshold) {
    MemoryBuffer buffer;
    ASSERT_EQ(buffer.set("abcdef", 6), 0);
    ASSERT_EQ(buffer.resize(static_cast<uint32_t>(LargeBlock::threshold + 100)), 0);
    EXPECT_EQ(std::memcmp(buffer.getData(), "abcdef", 6), 0);
    std::memset(buffer.getData() + 6, 'x', buffer.getSize() - 6);
    ASSERT_EQ(buffer.resize(3), 0);  // and back below it
    EXPECT_EQ(std::memcmp(buffer.getData(), "abc", 3), 0);

    std::vector<int64_t, LargeBlockAllocator<int64_t>> entries;
    const int64_t count = static_cast<int64_t>(2 * LargeBlock::threshold / sizeof(int64_t)) + 7;
    for (int64_t i = 0; i < count; ++i) entries.push_back(i * 3);
    for (int64_t i = 0; i < count; i += 4099) EXPECT_EQ(entries[static_cast<std::size_t>(i)], i * 3);
    EXPECT_EQ(entries.back(), (count - 1) * 3);
    std::vector<int64_t, LargeBlockAllocator<int64_t>>().swap(entries);
    EXPECT_EQ(entries.capacity(), 0u);
}
