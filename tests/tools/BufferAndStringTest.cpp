/*
 * Checks the return codes, sizes and bytes of a MemoryBuffer as it is filled, grown, shrunk and
 * freed, and the results of the StringUtility text functions. Each buffer test is one sequence on
 * a single object, so an expectation depends on the calls above it, while the string checks are
 * independent.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tools/MemoryBuffer.h"
#include "tools/StringUtility.h"

TEST(MemoryBuffer, AllocateResizeAndDeallocate) {
    MemoryBuffer buffer;
    EXPECT_EQ(buffer.getData(), nullptr);
    // A resize needs an existing block; before the first allocate it fails.
    EXPECT_EQ(buffer.resize(10), -1);
    ASSERT_EQ(buffer.allocate(16), 0);
    unsigned char* block = buffer.getData();
    EXPECT_EQ(buffer.allocate(32), -1);  // keeps the old block
    EXPECT_EQ(buffer.getData(), block);
    EXPECT_EQ(buffer.getSize(), 16u);

    ASSERT_EQ(buffer.set("abcdef", 6), 0);
    EXPECT_EQ(buffer.getData(), block);  // fits: no new block
    ASSERT_EQ(buffer.resize(4), 0);
    EXPECT_EQ(buffer.getSize(), 4u);
    EXPECT_EQ(buffer.getLength(), 4u);
    EXPECT_EQ(std::memcmp(buffer.getData(), "abcd", 4), 0);

    EXPECT_EQ(buffer.deallocate(), 0);
    EXPECT_EQ(buffer.getData(), nullptr);
    // The size outlives the block, so a null data pointer, not a size of 0, tells that nothing is
    // allocated.
    EXPECT_EQ(buffer.getSize(), 4u);
    EXPECT_EQ(buffer.allocate(8), 0);
}

TEST(MemoryBuffer, AppendGrowsToExactlyTheFilledLength) {
    MemoryBuffer buffer;
    ASSERT_EQ(buffer.append("abc", 3), 0);
    EXPECT_EQ(buffer.getSize(), 3u);
    ASSERT_EQ(buffer.append("de", 2), 0);
    EXPECT_EQ(buffer.getSize(), 5u);
    EXPECT_EQ(buffer.getLength(), 5u);
    EXPECT_EQ(std::memcmp(buffer.getData(), "abcde", 5), 0);

    ASSERT_EQ(buffer.set("xyz0123456", 10), 0);  // larger than the block
    EXPECT_EQ(buffer.getSize(), 10u);
    EXPECT_EQ(std::memcmp(buffer.getData(), "xyz0123456", 10), 0);
}

TEST(StringUtility, SplitReplaceRemoveStripLower) {
    using V = std::vector<std::string>;
    EXPECT_EQ(StringUtility::split("a,,b,", ","), (V{"a", "b"}));
    // Any character of the second argument separates, so "; " is no two-character separator.
    EXPECT_EQ(StringUtility::split(",a;b ,c", ",; "), (V{"a", "b", "c"}));
    EXPECT_EQ(StringUtility::split("", ","), V{});
    EXPECT_EQ(StringUtility::split(",,,", ","), V{});
    EXPECT_EQ(StringUtility::split("abc", ""), V{"abc"});

    EXPECT_EQ(StringUtility::replace("a b c", ' ', '^'), "a^b^c");
    EXPECT_EQ(StringUtility::replace("a b", ' ', ' '), "a b");
    EXPECT_EQ(StringUtility::remove("a-b-c", '-'), "abc");
    // The result ends at the first zero byte: five bytes go in, "ab" comes out.
    EXPECT_EQ(StringUtility::remove(std::string("ab\0cd", 5), 'x'), "ab");
    // Only a leading character goes; a trailing one stays.
    EXPECT_EQ(StringUtility::strip(",a,", ','), "a,");
    EXPECT_EQ(StringUtility::strip("", ','), "");
    EXPECT_EQ(StringUtility::strip("a,", ','), "a,");
    EXPECT_EQ(StringUtility::toLower("MiXeD 123 \xC4"), "mixed 123 \xC4");
}
