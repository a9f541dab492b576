// Large blocks: every byte of a block is usable whatever its size around
// the huge-page threshold, a large block lies on a 2 MiB boundary, and the
// buffers and vectors built on them keep their bytes as they grow across it;
// a released shared block gives its pages back, and under the address
// sanitizer a write past a block is reported.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/LargeBlock.h"
#include "tools/MemoryBuffer.h"

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t tableFrom = std::size_t{256} << 10;

#if defined(__SANITIZE_ADDRESS__)
#define ZEMB_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEMB_TEST_ADDRESS_SANITIZER 1
#endif
#endif

// How many of the pages wholly inside [block, block + bytes) are resident.
std::size_t residentPages(const unsigned char* block, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (end <= start) return 0;
    std::vector<unsigned char> states((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, states.data()) != 0) return static_cast<std::size_t>(-1);
    std::size_t resident = 0;
    for (const unsigned char state : states) resident += state & 1;
    return resident;
}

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

#ifndef ZEMB_TEST_ADDRESS_SANITIZER
// A shared mapping outlives a released block while its neighbours live (a
// table grown by doubling releases each smaller size): the released block's
// pages go back at once, the neighbours keep theirs and their bytes.
TEST(LargeBlock, AReleasedSharedBlockGivesItsPagesBack) {
    const std::size_t sizes[] = {tableFrom + 100, (std::size_t{1} << 20) + 4000, tableFrom * 3 + 17};
    unsigned char* blocks[3];
    for (int i = 0; i < 3; ++i) {
        blocks[i] = static_cast<unsigned char*>(LargeBlock::allocate(sizes[i], tableFrom));
        ASSERT_NE(blocks[i], nullptr);
        std::memset(blocks[i], 'a' + i, sizes[i]);
    }
    const std::size_t wholePages = residentPages(blocks[1], sizes[1]);
    ASSERT_GT(wholePages, 200u);
    LargeBlock::release(blocks[1], sizes[1], tableFrom);
    EXPECT_EQ(residentPages(blocks[1], sizes[1]), 0u);
    for (const int i : {0, 2}) {
        EXPECT_EQ(blocks[i][0], 'a' + i);
        EXPECT_EQ(blocks[i][sizes[i] - 1], 'a' + i);
        EXPECT_GT(residentPages(blocks[i], sizes[i]), 0u);
        LargeBlock::release(blocks[i], sizes[i], tableFrom);
    }
}
#else
// The sanitizer sees the end of every large block, shared or of its own, so
// a write just past one is reported instead of landing in a neighbour.
TEST(LargeBlockDeathTest, AWritePastABlockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::size_t bytes;
        std::size_t from;
        std::size_t past;  // how far beyond the last byte the write lands
    };
    const Case cases[] = {
        {"shared, first byte after", tableFrom + 100, tableFrom, 0},
        {"shared, where the next block would lie", tableFrom + 100, tableFrom, 63},
        {"own mapping, inside the huge page", LargeBlock::threshold + 100, LargeBlock::threshold, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* first = static_cast<unsigned char*>(LargeBlock::allocate(c.bytes, c.from));
        auto* next = static_cast<unsigned char*>(LargeBlock::allocate(c.bytes, c.from));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(next, nullptr);
        volatile unsigned char* const end = first + c.bytes;
        EXPECT_DEATH(end[c.past] = 1, "AddressSanitizer");
        LargeBlock::release(next, c.bytes, c.from);
        LargeBlock::release(first, c.bytes, c.from);
    }
}
#endif
