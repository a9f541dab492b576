// The averaging kernels of bidirectional B macroblocks: their SIMD forms
// against their portable forms, and the portable forms against their rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelHarness.h"
#include "codec/bidir_average.h"

using namespace codec_test;

TEST(KernelHarness, BidirectionalAverages)
{
    if (!simdFormsAvailable()) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    struct Slot {
        const char* name;
        int n;
        // A pointer to a table member, not a function: the same slot can then be read from
        // whichever table the harness passes to run.
        average_fn function_table::*slot;
    };
    const Slot slots[] = {{"AverageBlockTo", 8, &function_table::AverageBlockTo},
                          {"AverageMBlockTo", 16, &function_table::AverageMBlockTo}};
    for (const Slot& s : slots) {
        // Pitches of the work buffers (16) and of pictures of odd widths.
        for (int srcPitch : {16, 21}) {
            for (int dstPitch : {16, 37}) {
                // The last row needs only n bytes, not a whole pitch, so the buffer ends exactly
                // at the last pixel used. For n = 8 and pitch 21 that is 7 * 21 + 8 = 155 bytes.
                const size_t src = static_cast<size_t>((s.n - 1) * srcPitch + s.n);
                const size_t dst = static_cast<size_t>((s.n - 1) * dstPitch + s.n);
                KernelCase c{std::string(s.name) + " pitches " + std::to_string(srcPitch) + "/" +
                                 std::to_string(dstPitch),
                             {{src}, {src}, {dst}},
                             [s, srcPitch, dstPitch](const function_table& t, const std::vector<void*>& b) {
                                 (t.*s.slot)(static_cast<const uint8_t*>(b[0]), static_cast<const uint8_t*>(b[1]),
                                             static_cast<uint8_t*>(b[2]), srcPitch, dstPitch);
                             }};
                expectFormsAgree(c);
            }
        }
    }
}

TEST(BidirectionalAverage, RoundsHalvesUpAndLeavesTheRestOfTheRows)
{
    std::vector<uint8_t> a(16 * 16);
    std::vector<uint8_t> b(16 * 16);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint8_t>(i * 7);
        b[i] = static_cast<uint8_t>(255 - i * 3);
    }
    for (int n : {8, 16}) {
        // The destination pitch of 20 is wider than both block sizes, and 9 marks the bytes beyond
        // column n. The loop below expects that value there, so a write past the block's width
        // fails.
        std::vector<uint8_t> dst(static_cast<size_t>(20 * n), 9);
        (n == 8 ? AverageBlockTo_generic : AverageMBlockTo_generic)(a.data(), b.data(), dst.data(), 16, 20);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < 20; ++x) {
                // The operands are promoted to int before the addition, so 255 + 255 + 1 does not
                // wrap at 8 bits.
                const int expected = x < n ? (a[y * 16 + x] + b[y * 16 + x] + 1) >> 1 : 9;
                ASSERT_EQ(dst[static_cast<size_t>(y * 20 + x)], expected) << n << ": " << x << "," << y;
            }
        }
    }
    // 1 and 2 give 2; 0 and 255 give 128; 255 and 255 stay 255.
    const uint8_t x[3] = {1, 0, 255};
    const uint8_t y[3] = {2, 255, 255};
    uint8_t out[8 * 8] = {};
    std::vector<uint8_t> pa(64), pb(64);
    for (int i = 0; i < 3; ++i) {
        pa.assign(64, x[i]);
        pb.assign(64, y[i]);
        AverageBlockTo_generic(pa.data(), pb.data(), out, 8, 8);
        // Both inputs are constant, so the last pixel stands for the block: (1 + 2 + 1) >> 1 = 2
        // and (0 + 255 + 1) >> 1 = 128.
        EXPECT_EQ(out[63], i == 0 ? 2 : (i == 1 ? 128 : 255));
    }
}
