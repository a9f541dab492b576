// The block copy and averaging kernels against their value rules, in both
// rounding modes and for every form of this build.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/block_copy.h"
#include "codec/cpu_dispatch.h"
#include "codec/decoder_state.h"

namespace {

// Checks each copy kernel against a scalar model of its averaging. A table row ties a one-pitch
// kernel and a two-pitch kernel to a block size, a half-sample direction and a rounding mode. The
// main test runs both kernels on random samples, for the portable table and, where available, the
// SSE2 one, and compares every output byte with the model. The remaining tests pin rounding on
// hand-picked values, the layout of the interpolation table, and which kernels a decoder state
// gets for each rounding type.
struct Rule {
    const char* name;
    // Block side in samples; a kernel writes n rows of n bytes.
    int n;
    int hor;
    int ver;
    // Rounding control, taken off the rounding constant: with 1, an average that ends in one half
    // goes down instead of up.
    int rc;
    // A pointer to member, not a function, so that one row serves whichever table it is applied
    // to.
    copy_fn function_table::*slot;
    copy_to_fn function_table::*slotTo;
};

// Plain copies carry rc 0 because nothing is rounded. CopyMBlock_nt has the same value rule as
// CopyMBlock and shares its two-pitch slot.
const Rule rules[] = {
    {"CopyBlock", 8, 0, 0, 0, &function_table::CopyBlock, &function_table::CopyBlockTo},
    {"CopyBlockHor", 8, 1, 0, 0, &function_table::CopyBlockHor, &function_table::CopyBlockHorTo},
    {"CopyBlockVer", 8, 0, 1, 0, &function_table::CopyBlockVer, &function_table::CopyBlockVerTo},
    {"CopyBlockHorVer", 8, 1, 1, 0, &function_table::CopyBlockHorVer, &function_table::CopyBlockHorVerTo},
    {"CopyBlockHorRound", 8, 1, 0, 1, &function_table::CopyBlockHorRound, &function_table::CopyBlockHorRoundTo},
    {"CopyBlockVerRound", 8, 0, 1, 1, &function_table::CopyBlockVerRound, &function_table::CopyBlockVerRoundTo},
    {"CopyBlockHorVerRound", 8, 1, 1, 1, &function_table::CopyBlockHorVerRound,
     &function_table::CopyBlockHorVerRoundTo},
    {"CopyMBlock", 16, 0, 0, 0, &function_table::CopyMBlock, &function_table::CopyMBlockTo},
    {"CopyMBlock_nt", 16, 0, 0, 0, &function_table::CopyMBlock_nt, &function_table::CopyMBlockTo},
    {"CopyMBlockHor", 16, 1, 0, 0, &function_table::CopyMBlockHor, &function_table::CopyMBlockHorTo},
    {"CopyMBlockVer", 16, 0, 1, 0, &function_table::CopyMBlockVer, &function_table::CopyMBlockVerTo},
    {"CopyMBlockHorVer", 16, 1, 1, 0, &function_table::CopyMBlockHorVer, &function_table::CopyMBlockHorVerTo},
    {"CopyMBlockHorRound", 16, 1, 0, 1, &function_table::CopyMBlockHorRound, &function_table::CopyMBlockHorRoundTo},
    {"CopyMBlockVerRound", 16, 0, 1, 1, &function_table::CopyMBlockVerRound, &function_table::CopyMBlockVerRoundTo},
    {"CopyMBlockHorVerRound", 16, 1, 1, 1, &function_table::CopyMBlockHorVerRound,
     &function_table::CopyMBlockHorVerRoundTo},
};

// The model for one output sample. It reads column x + 1 only with hor set and row y + 1 only with
// ver set, so the source needs one extra row and column beyond the block.
int expected(const Rule& r, const std::vector<uint8_t>& s, int pitch, int x, int y)
{
    const int a = s[static_cast<size_t>(y * pitch + x)];
    if (!r.hor && !r.ver) {
        return a;
    }
    if (r.hor && !r.ver) {
        // For samples 4 and 7, rc 0 gives 12 >> 1 = 6 and rc 1 gives 11 >> 1 = 5.
        return (a + s[static_cast<size_t>(y * pitch + x + 1)] + 1 - r.rc) >> 1;
    }
    if (!r.hor) {
        return (a + s[static_cast<size_t>((y + 1) * pitch + x)] + 1 - r.rc) >> 1;
    }
    // All four samples are summed before the single shift; averaging in two steps would round
    // twice. For 1, 2, 3 and 4, rc 0 gives 12 >> 2 = 3 and rc 1 gives 11 >> 2 = 2.
    return (a + s[static_cast<size_t>(y * pitch + x + 1)] + s[static_cast<size_t>((y + 1) * pitch + x)] +
            s[static_cast<size_t>((y + 1) * pitch + x + 1)] + 2 - r.rc) >>
           2;
}

std::vector<function_table> everyForm()
{
    std::vector<function_table> forms(1);
    fill_portable_functions(&forms[0]);
    function_table simd;
    // The table is uninitialised until this call fills it, so it joins the list only on success.
    if (fill_sse2_functions(&simd)) {
        forms.push_back(simd);
    }
    return forms;
}

}  // namespace

TEST(BlockCopy, EveryFormFollowsTheValueRules)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const int pitch = 40;
    // Differs from the source pitch, so a two-pitch kernel that mixes up its strides fails.
    const int dstPitch = 24;
    for (const function_table& t : everyForm()) {
        for (const Rule& r : rules) {
            // The extra row feeds vertical averaging of the last block row.
            std::vector<uint8_t> src(static_cast<size_t>((r.n + 1) * pitch));
            for (uint8_t& v : src) {
                v = static_cast<uint8_t>(byte(rng));
            }
            // One pitch: rows of the destination beyond N stay untouched.
            std::vector<uint8_t> dst(static_cast<size_t>(r.n * pitch), 0xEE);
            (t.*r.slot)(src.data(), dst.data(), pitch);
            std::vector<uint8_t> dstTo(static_cast<size_t>(r.n * dstPitch), 0xEE);
            (t.*r.slotTo)(src.data(), dstTo.data(), pitch, dstPitch);
            for (int y = 0; y < r.n; ++y) {
                for (int x = 0; x < pitch; ++x) {
                    // Bytes right of the block must keep the fill value, which catches a kernel
                    // that writes too wide.
                    const int want = x < r.n ? expected(r, src, pitch, x, y) : 0xEE;
                    ASSERT_EQ(dst[static_cast<size_t>(y * pitch + x)], want) << r.name << " at " << x << "," << y;
                }
                for (int x = 0; x < dstPitch; ++x) {
                    const int want = x < r.n ? expected(r, src, pitch, x, y) : 0xEE;
                    ASSERT_EQ(dstTo[static_cast<size_t>(y * dstPitch + x)], want) << r.name << "To at " << x << "," << y;
                }
            }
        }
    }
}

TEST(BlockCopy, RoundingEdgeCases)
{
    for (const function_table& t : everyForm()) {
        // Horizontal average of 1 and 2: 2 with rc 0, 1 with rc 1.
        std::vector<uint8_t> src(9 * 9, 0);
        for (int y = 0; y < 9; ++y) {
            src[static_cast<size_t>(y * 9)] = 1;
            src[static_cast<size_t>(y * 9 + 1)] = 2;
        }
        uint8_t out[8 * 9];
        t.CopyBlockHor(src.data(), out, 9);
        EXPECT_EQ(out[0], 2);
        t.CopyBlockHorRound(src.data(), out, 9);
        EXPECT_EQ(out[0], 1);
        // Centre average of 0, 0, 1, 1: 1 with rc 0, 0 with rc 1; of 0, 0, 0, 1: 0 for both.
        std::vector<uint8_t> centre(9 * 9, 0);
        // Index 9 starts the second row, so the two ones lie below the two zeros at the top left.
        centre[9] = 1;
        centre[10] = 1;
        t.CopyBlockHorVer(centre.data(), out, 9);
        EXPECT_EQ(out[0], 1);
        t.CopyBlockHorVerRound(centre.data(), out, 9);
        EXPECT_EQ(out[0], 0);
        centre[9] = 0;
        t.CopyBlockHorVer(centre.data(), out, 9);
        EXPECT_EQ(out[0], 0);
        t.CopyBlockHorVerRound(centre.data(), out, 9);
        EXPECT_EQ(out[0], 0);
        // 255 everywhere stays 255 in every mode.
        std::vector<uint8_t> white(17 * 17, 255);
        uint8_t big[16 * 17];
        // The sum is 1020, and both 1022 >> 2 and 1021 >> 2 give 255.
        t.CopyMBlockHorVer(white.data(), big, 17);
        EXPECT_EQ(big[0], 255);
        t.CopyMBlockHorVerRound(white.data(), big, 17);
        EXPECT_EQ(big[15 * 17 + 15], 255);
    }
}

TEST(BlockCopy, InterpolationTableOrder)
{
    function_table t;
    fill_portable_functions(&t);
    // The index adds 1 for horizontal, 2 for vertical, 4 for rounding control and 8 for the
    // 16-sample size: 11 is CopyMBlockHorVerTo. Plain copies repeat at 4 and 12.
    const copy_to_fn expect[16] = {
        CopyBlockTo_generic,     CopyBlockHorTo_generic,      CopyBlockVerTo_generic,      CopyBlockHorVerTo_generic,
        CopyBlockTo_generic,     CopyBlockHorRoundTo_generic, CopyBlockVerRoundTo_generic, CopyBlockHorVerRoundTo_generic,
        CopyMBlockTo_generic,    CopyMBlockHorTo_generic,     CopyMBlockVerTo_generic,     CopyMBlockHorVerTo_generic,
        CopyMBlockTo_generic,    CopyMBlockHorRoundTo_generic, CopyMBlockVerRoundTo_generic,
        CopyMBlockHorVerRoundTo_generic};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(t.interpolate_to[i], expect[i]) << i;
    }
}

TEST(BlockCopy, HalfSampleSetFollowsTheRoundingType)
{
    mp4_state* st = new mp4_state();
    choose_halfpel_copies(st, 1);
    EXPECT_EQ(st->copy_block_hor, funcs.CopyBlockHorRound);
    EXPECT_EQ(st->copy_mblock_horver, funcs.CopyMBlockHorVerRound);
    // Switching the same state back shows that a later choice replaces the earlier one.
    choose_halfpel_copies(st, 0);
    EXPECT_EQ(st->copy_block_ver, funcs.CopyBlockVer);
    EXPECT_EQ(st->copy_mblock_hor, funcs.CopyMBlockHor);
    delete st;
}
