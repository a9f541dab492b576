// Inverse transforms and block transfer: known values of the portable forms,
// and the SSE2 forms against the portable ones on random, sparse, all-zero
// and extreme coefficient blocks.

#include "KernelForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace codec_test;

namespace {

using Block = std::array<int16_t, 64>;

constexpr int kPitch = 40;
// Ten rows are one guard row above the 8x8 area, its eight rows and one guard row below. Within a
// row the area has 16 bytes on either side (16 + 8 + 16 = 40), so a stray write lands in memory
// the tests own and can compare. The last byte of the area is at 56 + 7 * 40 + 7 = 343 of 400.
constexpr int kPlaneSize = kPitch * 10;
constexpr int kOrigin = kPitch + 16;  // the 8x8 area starts one row down, 16 bytes in

// Blocks that reach every path of the transforms: the shortcuts (zero rows,
// DC-only rows, rows 1..7 zero), sparse and dense blocks, the coefficient
// range of real streams and the whole 16-bit range, where the fixed-point
// arithmetic overflows 32 bits.
std::vector<Block> testBlocks()
{
    std::vector<Block> blocks;
    Block b{};
    blocks.push_back(b);
    // Each value gives two blocks, a flat one and a checkerboard of v and -v - 1. That partner
    // fits in 16 bits for any v: 32767 pairs with -32768 and the other way round, where plain -v
    // would overflow for -32768.
    for (int16_t v : {int16_t{32767}, int16_t{-32768}, int16_t{2047}, int16_t{-2048}, int16_t{1}, int16_t{-1}}) {
        b.fill(v);
        blocks.push_back(b);
        for (int i = 0; i < 64; ++i)
            b[i] = (i % 2 == 0) == ((i / 8) % 2 == 0) ? v : static_cast<int16_t>(-v - 1);
        blocks.push_back(b);
    }
    // One nonzero coefficient at a time, at each of the 64 positions, so a wrong constant or a
    // swapped index for a single position shows up without help from its neighbours.
    for (int pos = 0; pos < 64; ++pos) {
        for (int16_t v : {int16_t{32767}, int16_t{-32768}, int16_t{-2048}, int16_t{600}}) {
            b.fill(0);
            b[pos] = v;
            blocks.push_back(b);
        }
    }
    // The fixed seed makes each call return the same blocks in the same order, so a block index in
    // a failure message can be looked up again. Adding or removing a draw shifts the blocks that
    // come after it.
    std::mt19937 rng(1180);
    auto uniform = [&](int lo, int hi) {
        return static_cast<int16_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    for (int n = 0; n < 3000; ++n) {
        b.fill(0);
        const int kind = n % 6;
        if (kind == 0) {
            for (auto& c : b)
                c = uniform(-32768, 32767);
        } else if (kind == 1) {
            for (auto& c : b)
                c = uniform(-2048, 2047);
        } else if (kind == 2) {
            // Positions may repeat, in which case the later value replaces the earlier one, so the
            // block has at most six nonzero coefficients.
            for (int k = uniform(1, 6); k > 0; --k)
                b[uniform(0, 63)] = uniform(-2048, 2047);
        } else if (kind == 3) {
            for (int i = 0; i < 8; ++i)
                b[i] = uniform(-2048, 2047);
        } else if (kind == 4) {
            // About one row in three gets a value in its first column and the other rows stay
            // zero, which mixes DC-only and zero rows within one block.
            for (int r = 0; r < 8; ++r)
                if (uniform(0, 2) == 0)
                    b[8 * r] = uniform(-32768, 32767);
        } else {
            for (int i = 0; i < 64; ++i)
                if (uniform(0, 3) == 0)
                    b[i] = uniform(0, 1) ? int16_t{32767} : int16_t{-32768};
        }
        blocks.push_back(b);
    }
    return blocks;
}

// The same seed gives the same bytes, so a test can rebuild a background from a number.
std::vector<uint8_t> picture(uint32_t seed)
{
    std::vector<uint8_t> p(kPlaneSize);
    std::mt19937 rng(seed);
    for (auto& s : p)
        s = static_cast<uint8_t>(rng());
    return p;
}

// Runs every slot on every test block in both tables and compares the block
// contents and the whole picture plane (so writes outside the 8x8 area show).
TEST(IdctForms, SimdFormsWriteThePortableBytes)
{
    const auto forms = kernelForms();
    // The code below takes entry 0 as the portable table and entry 1 as the SIMD one. The skip
    // also returns from the test, so forms[1] is not read when there is just one entry.
    if (forms.size() < 2) {
        GTEST_SKIP() << "no SIMD forms in this build";
    }
    const function_table& portable = forms[0].table;
    const function_table& simd = forms[1].table;
    // The kernels differ in signature, so each is wrapped in a call taking a block and a picture
    // pointer. The wrappers for kernels that work on the block alone ignore the picture, and its
    // comparison then holds trivially.
    struct Slot {
        const char* name;
        std::function<void(const function_table&, int16_t*, uint8_t*)> run;
    };
    const Slot slots[] = {
        {"idct_intra", [](const function_table& t, int16_t* b, uint8_t* p) { t.idct_intra(b, p, kPitch); }},
        {"idct_inter", [](const function_table& t, int16_t* b, uint8_t*) { t.idct_inter(b); }},
        {"idct_inter_311", [](const function_table& t, int16_t* b, uint8_t*) { t.idct_inter_311(b); }},
        {"transferIDCT_add",
            [](const function_table& t, int16_t* b, uint8_t* p) { t.transferIDCT_add(b, p, kPitch); }},
        {"transferIDCT_copy",
            [](const function_table& t, int16_t* b, uint8_t* p) { t.transferIDCT_copy(b, p, kPitch); }},
        {"clearblock", [](const function_table& t, int16_t* b, uint8_t*) { t.clearblock(b); }},
    };
    const auto blocks = testBlocks();
    for (const Slot& slot : slots) {
        for (size_t index = 0; index < blocks.size(); ++index) {
            // -1 selects a random picture seeded with the block index. The flat 0 and 255 pictures
            // put the prediction at the ends of the sample range, where any negative or positive
            // residual has to clip.
            for (int fill : {-1, 0, 255}) {
                // Both forms need their own copy of the input, since the kernels may write to the
                // block. What is left in it afterwards must match as well, even for kernels whose
                // result goes to the picture.
                Block a = blocks[index], b = blocks[index];
                auto pa =
                    fill < 0 ? picture(static_cast<uint32_t>(index)) : std::vector<uint8_t>(kPlaneSize, fill);
                auto pb = pa;
                slot.run(portable, a.data(), pa.data() + kOrigin);
                slot.run(simd, b.data(), pb.data() + kOrigin);
                ASSERT_EQ(a, b) << slot.name << ": block contents differ for test block " << index;
                ASSERT_EQ(pa, pb) << slot.name << ": picture differs for test block " << index;
            }
        }
    }
}

TEST(IdctForms, DcOnlyGivesConstantResidual)
{
    for (const KernelForm& form : kernelForms()) {
        for (int c : {-2048, -700, -33, -32, -1, 0, 1, 31, 32, 100, 2047}) {
            Block block{};
            block[0] = static_cast<int16_t>(c);
            form.table.idct_inter(block.data());
            // A lone DC contributes c / 8 to each sample, rounded by adding half of 64 before the
            // shift. For c = 100 this is 832 >> 6 = 13, and for c = -33 it is -232 >> 6 = -4, as
            // the shift rounds down. The ends need the clamp: 2047 gives 256 and -2048 gives -256.
            const int expected = std::clamp((8 * c + 32) >> 6, -255, 255);
            for (int16_t v : block)
                ASSERT_EQ(v, expected) << form.name << ", DC " << c;
        }
    }
}

TEST(IdctForms, IntraDcSaturates)
{
    for (const KernelForm& form : kernelForms()) {
        // The intra form stores the clipped sample directly, with no offset of 128: DC 128 gives
        // 128 / 8 = 16, 2047 gives 256 and clips to 255, and a negative DC clips to 0. DC 0 must
        // still overwrite the 77 background with zeros.
        for (auto [dc, expected] :
            {std::pair{2047, 255}, std::pair{-2048, 0}, std::pair{0, 0}, std::pair{128, 16}}) {
            Block block{};
            block[0] = static_cast<int16_t>(dc);
            std::vector<uint8_t> plane(kPlaneSize, 77);
            form.table.idct_intra(block.data(), plane.data() + kOrigin, kPitch);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(plane[kOrigin + y * kPitch + x], expected) << form.name << ", DC " << dc;
            // Nothing outside the 8x8 area is touched.
            EXPECT_EQ(plane[kOrigin - 1], 77);
            EXPECT_EQ(plane[kOrigin + 8], 77);
            EXPECT_EQ(plane[kOrigin + 8 * kPitch], 77);
        }
    }
}

// The bound must hold even for blocks whose arithmetic overflows, so it checks the final clamp and
// not the accuracy of the transform.
TEST(IdctForms, InterResidualStaysWithinRange)
{
    const auto blocks = testBlocks();
    for (const KernelForm& form : kernelForms()) {
        for (const Block& input : blocks) {
            Block block = input;
            form.table.idct_inter(block.data());
            for (int16_t v : block)
                ASSERT_TRUE(v >= -255 && v <= 255) << form.name << ": " << v;
        }
    }
}

// Both transforms get the same, untransposed input and only the output layout differs. For y = 1,
// x = 3, element 25 of one must equal element 11 of the other.
TEST(IdctForms, Codec311TransformIsTheTransposedInterTransform)
{
    const auto blocks = testBlocks();
    for (const KernelForm& form : kernelForms()) {
        for (const Block& input : blocks) {
            Block plain = input, transposed = input;
            form.table.idct_inter(plain.data());
            form.table.idct_inter_311(transposed.data());
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(transposed[8 * x + y], plain[8 * y + x]) << form.name;
        }
    }
}

TEST(IdctForms, IntraEqualsInterResidualOnGrey)
{
    // A DC of 1024 adds exactly 128 to every sample of both passes, so for
    // samples inside 0..255 the intra picture is the inter residual plus 128.
    for (const KernelForm& form : kernelForms()) {
        std::mt19937 rng(7);
        for (int n = 0; n < 200; ++n) {
            Block block{};
            block[0] = 1024;
            // Positions start at 1 to leave the DC alone. Four coefficients of magnitude 60 or
            // less add at most about 60 / 4 = 15 each to a sample, so the picture stays near
            // 68..188 and clipping can't upset the equality.
            for (int k = 0; k < 4; ++k)
                block[std::uniform_int_distribution<int>(1, 63)(rng)] =
                    static_cast<int16_t>(std::uniform_int_distribution<int>(-60, 60)(rng));
            // The copy is taken before idct_intra runs, because that call may change its block.
            Block inter = block;
            inter[0] = 0;
            std::vector<uint8_t> plane(kPlaneSize, 0);
            form.table.idct_intra(block.data(), plane.data() + kOrigin, kPitch);
            form.table.idct_inter(inter.data());
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(plane[kOrigin + y * kPitch + x], 128 + inter[8 * y + x]) << form.name;
        }
    }
}

TEST(BlockTransfer, AddClipsAndZeroResidualKeepsPrediction)
{
    for (const KernelForm& form : kernelForms()) {
        const auto add = form.table.transferIDCT_add;
        std::vector<uint8_t> plane = picture(3);
        const std::vector<uint8_t> before = plane;
        Block zero{};
        add(zero.data(), plane.data() + kOrigin, kPitch);
        EXPECT_EQ(plane, before);

        Block residual{};
        residual[0] = 300;
        residual[1] = -300;
        // The extreme residuals need saturating arithmetic: 250 + 32767 = 33017 doesn't fit in a
        // signed 16-bit value, and a wrapped sum would clip to 0 instead of 255.
        residual[2] = 32767;
        residual[3] = -32768;
        // 250 + 5 reaches 255 exactly, the largest sum that needs no clipping.
        residual[4] = 5;
        plane.assign(kPlaneSize, 250);
        add(residual.data(), plane.data() + kOrigin, kPitch);
        EXPECT_EQ(plane[kOrigin + 0], 255);
        EXPECT_EQ(plane[kOrigin + 1], 0);
        EXPECT_EQ(plane[kOrigin + 2], 255);
        EXPECT_EQ(plane[kOrigin + 3], 0);
        EXPECT_EQ(plane[kOrigin + 4], 255);
        EXPECT_EQ(plane[kOrigin + 5], 250);
    }
}

TEST(BlockTransfer, CopyClipsAndClearZeroes)
{
    for (const KernelForm& form : kernelForms()) {
        const auto copy = form.table.transferIDCT_copy;
        Block values{};
        values[0] = -1;
        values[1] = 256;
        values[2] = 17;
        // Element 63 belongs at row 7, column 7, so the check on it below also proves that the
        // pitch is applied on each row.
        values[63] = 255;
        std::vector<uint8_t> plane(kPlaneSize, 9);
        copy(values.data(), plane.data() + kOrigin, kPitch);
        EXPECT_EQ(plane[kOrigin + 0], 0);
        EXPECT_EQ(plane[kOrigin + 1], 255);
        EXPECT_EQ(plane[kOrigin + 2], 17);
        // A zero value has to replace the background 9, unlike in the add form, where zero leaves
        // the sample as it was.
        EXPECT_EQ(plane[kOrigin + 3], 0);
        EXPECT_EQ(plane[kOrigin + 7 * kPitch + 7], 255);
        EXPECT_EQ(plane[kOrigin + 8], 9);
    }
    for (const KernelForm& form : kernelForms()) {
        const auto clear = form.table.clearblock;
        Block values;
        // A nonzero start in all 64 elements means that any element the kernel leaves out fails
        // the comparison.
        values.fill(-5);
        clear(values.data());
        EXPECT_EQ(values, Block{});
    }
}

}  // namespace
