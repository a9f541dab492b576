// The bit reader: field reads across words, positions, alignment, stuffing
// and zeros past the end of the data.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/bit_reader.h"

namespace {

// The data in a buffer of exactly its size, so reads past it would be caught
// by the sanitizer build.
struct ExactBuffer {
    explicit ExactBuffer(const std::vector<uint8_t>& bytes) : data(new uint8_t[bytes.size() ? bytes.size() : 1])
    {
        std::copy(bytes.begin(), bytes.end(), data.get());
        size = static_cast<uint32_t>(bytes.size());
    }
    std::unique_ptr<uint8_t[]> data;
    uint32_t size;
};

}  // namespace

TEST(BitReader, ShowSpansTwoWords)
{
    ExactBuffer b({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11});
    bit_reader br;
    br_init(&br, b.data.get(), b.size);
    EXPECT_EQ(br_show(&br, 32), 0x12345678u);
    br_flush(&br, 5);
    // Last 27 bits of the first word, then the first 5 bits of the next.
    EXPECT_EQ(br_show(&br, 32), ((0x12345678u << 5) | (0x9ABCDEF0u >> 27)));
    EXPECT_EQ(br_show(&br, 1), (0x12345678u >> 26) & 1);
    EXPECT_EQ(br_show(&br, 0), 0u);
}

TEST(BitReader, ConsumedCountsBitsAcrossWords)
{
    ExactBuffer b({0xFF, 0x00, 0xFF, 0x00, 0xAA, 0x55, 0xAA, 0x55, 0x0F, 0xF0, 0x0F, 0xF0});
    bit_reader br;
    br_init(&br, b.data.get(), b.size);
    EXPECT_EQ(br_consumed(&br), 0);
    EXPECT_EQ(br_get(&br, 13), 0xFF00FF00u >> 19);
    EXPECT_EQ(br_get(&br, 19), 0xFF00FF00u & 0x7FFFF);
    EXPECT_EQ(br_consumed(&br), 32);
    EXPECT_EQ(br.bit_offset, 0u);
    EXPECT_EQ(br_show(&br, 32), 0xAA55AA55u);
    EXPECT_EQ(br_get(&br, 32), 0xAA55AA55u);
    EXPECT_EQ(br_get(&br, 32), 0x0FF00FF0u);
    EXPECT_EQ(br_consumed(&br), 96);
    EXPECT_TRUE(br_at_end(&br));
}

TEST(BitReader, ZerosPastTheEnd)
{
    for (uint32_t length = 0; length <= 9; ++length) {
        std::vector<uint8_t> bytes(length, 0xFF);
        ExactBuffer b(bytes);
        bit_reader br;
        br_init(&br, b.data.get(), b.size);
        for (uint32_t i = 0; i < length; ++i) {
            EXPECT_EQ(br_get(&br, 8), 0xFFu);
        }
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(br_get(&br, 32), 0u) << length;
        }
        EXPECT_EQ(br_bits_left(&br), 0);
    }
    bit_reader br;
    br_init(&br, nullptr, 100);
    EXPECT_EQ(br.length, 0u);
    EXPECT_EQ(br_get(&br, 32), 0u);
}

TEST(BitReader, AlignmentAndStartCodes)
{
    ExactBuffer b({0xAB, 0xCD, 0x7F, 0x00, 0x00, 0x01, 0xB6, 0x00});
    bit_reader br;
    br_init(&br, b.data.get(), b.size);
    EXPECT_EQ(br_next_start_code(&br), 0);
    EXPECT_EQ(br_consumed(&br), 0);
    br_flush(&br, 3);
    EXPECT_FALSE(br_aligned_after(&br, 4));
    EXPECT_TRUE(br_aligned_after(&br, 5));
    EXPECT_EQ(br_next_start_code(&br), 5);
    EXPECT_EQ(br_consumed(&br), 8);
    br_flush(&br, 8);
    // At a boundary a 0x7F byte is eight bits of stuffing: the marker ahead is
    // read behind it.
    EXPECT_EQ(br_marker_ahead(&br, 24, false), 1);
    br_flush(&br, 8);
    EXPECT_EQ(br_marker_ahead(&br, 16, false), 0);
}

TEST(BitReader, StuffingValidity)
{
    // 0 followed by ones up to the boundary is valid stuffing.
    ExactBuffer b({0x8F, 0x00, 0x01, 0x00});
    bit_reader br;
    br_init(&br, b.data.get(), b.size);
    br_flush(&br, 4);                         // position 4: next bits 1111
    EXPECT_FALSE(br_valid_stuffing(&br, 4));
    EXPECT_EQ(br_marker_ahead(&br, 8, false), -1);
    EXPECT_EQ(br_marker_ahead(&br, 8, true), 0);  // short-header mode takes it as stuffing
    br_init(&br, b.data.get(), b.size);
    br_flush(&br, 1);                         // next bits 0001111
    EXPECT_FALSE(br_valid_stuffing(&br, 7));
    ExactBuffer c({0xF0, 0x7F, 0x00, 0x00, 0x01});
    br_init(&br, c.data.get(), c.size);
    br_flush(&br, 4);                         // next bits 0000 at position 4
    EXPECT_FALSE(br_valid_stuffing(&br, 4));
    ExactBuffer d({0xE7, 0x00, 0x00, 0x80});
    br_init(&br, d.data.get(), d.size);
    br_flush(&br, 4);                         // next bits 0111: valid
    EXPECT_TRUE(br_valid_stuffing(&br, 4));
    // The 17 bits after it are 0000 0000 0000 0000 1: a resync marker.
    EXPECT_EQ(br_marker_ahead(&br, 17, false), 1);
}
