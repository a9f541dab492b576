// Large blocks: every byte of a block is usable whatever its size around
// the huge-page threshold, a large block lies on a 2 MiB boundary, and the
// buffers and vectors built on them keep their bytes as they grow across it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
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

// Mid-sized blocks asked for from a lower threshold share mappings: each
// keeps its own bytes, whatever is written to its neighbours, and blocks
// released in any order leave the others intact; a block beyond the shared
// size has a mapping of its own.
TEST(LargeBlock, SharedBlocksKeepTheirOwnBytes) {
    constexpr std::size_t from = std::size_t{256} << 10;
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t i = 0; i < 40; ++i) {
        const std::size_t size = from + i * 40961;
        auto* block = static_cast<unsigned char*>(LargeBlock::allocate(size, from));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
        std::memset(block, static_cast<int>(i), size);
        blocks.emplace_back(block, size);
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) LargeBlock::release(blocks[i].first, blocks[i].second, from);
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        const auto [block, size] = blocks[i];
        EXPECT_EQ(block[0], i);
        EXPECT_EQ(block[size - 1], i);
        LargeBlock::release(block, size, from);
    }
    auto* own = static_cast<unsigned char*>(LargeBlock::allocate(LargeBlock::shared + 1, from));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(own) % hugePage, 0u);
    own[LargeBlock::shared] = 1;
    LargeBlock::release(own, LargeBlock::shared + 1, from);
}
