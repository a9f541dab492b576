// Inverse transforms and block transfer: known values of the portable forms,
// and the SSE2 forms against the portable ones on random, sparse, all-zero
// and extreme coefficient blocks.

#include "codec/idct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Block = std::array<int16_t, 64>;

constexpr int kPitch = 40;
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
    for (int16_t v : {int16_t{32767}, int16_t{-32768}, int16_t{2047}, int16_t{-2048}, int16_t{1}, int16_t{-1}}) {
        b.fill(v);
        blocks.push_back(b);
        for (int i = 0; i < 64; ++i)
            b[i] = (i % 2 == 0) == ((i / 8) % 2 == 0) ? v : static_cast<int16_t>(-v - 1);
        blocks.push_back(b);
    }
    for (int pos = 0; pos < 64; ++pos) {
        for (int16_t v : {int16_t{32767}, int16_t{-32768}, int16_t{-2048}, int16_t{600}}) {
            b.fill(0);
            b[pos] = v;
            blocks.push_back(b);
        }
    }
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
            for (int k = uniform(1, 6); k > 0; --k)
                b[uniform(0, 63)] = uniform(-2048, 2047);
        } else if (kind == 3) {
            for (int i = 0; i < 8; ++i)
                b[i] = uniform(-2048, 2047);
        } else if (kind == 4) {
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

std::vector<uint8_t> picture(uint32_t seed)
{
    std::vector<uint8_t> p(kPlaneSize);
    std::mt19937 rng(seed);
    for (auto& s : p)
        s = static_cast<uint8_t>(rng());
    return p;
}

using BlockToPicture = void (*)(int16_t*, uint8_t*, int);
using InPlace = void (*)(int16_t*);

template <typename Kernel> void expectSameWrites(Kernel portable, Kernel simd, const char* name)
{
    int index = 0;
    for (const Block& input : testBlocks()) {
        Block a = input, b = input;
        auto pa = picture(index), pb = picture(index);
        portable(a.data(), pa.data() + kOrigin, kPitch);
        simd(b.data(), pb.data() + kOrigin, kPitch);
        ASSERT_EQ(a, b) << name << ": block contents differ for test block " << index;
        ASSERT_EQ(pa, pb) << name << ": picture differs for test block " << index;
        ++index;
    }
}

void expectSameResult(InPlace portable, InPlace simd, const char* name)
{
    int index = 0;
    for (const Block& input : testBlocks()) {
        Block a = input, b = input;
        portable(a.data());
        simd(b.data());
        ASSERT_EQ(a, b) << name << ": differs for test block " << index;
        ++index;
    }
}

TEST(IdctSse2, EqualsPortable)
{
    expectSameWrites(idct_intra_generic, idct_intra_sse2, "idct_intra");
    expectSameResult(idct_inter_generic, idct_inter_sse2, "idct_inter");
    expectSameResult(idct_inter_generic_311, idct_inter_sse2_311, "idct_inter_311");
    expectSameWrites(transferIDCT_add_generic, transferIDCT_add_sse2, "transferIDCT_add");
    expectSameWrites(transferIDCT_copy_generic, transferIDCT_copy_sse2, "transferIDCT_copy");
    expectSameResult(clearblock_generic, clearblock_sse2, "clearblock");
}

TEST(IdctSse2, TransferOnExtremePictures)
{
    for (uint8_t fill : {uint8_t{0}, uint8_t{255}}) {
        for (const Block& input : testBlocks()) {
            Block a = input, b = input;
            std::vector<uint8_t> pa(kPlaneSize, fill), pb(kPlaneSize, fill);
            transferIDCT_add_generic(a.data(), pa.data() + kOrigin, kPitch);
            transferIDCT_add_sse2(b.data(), pb.data() + kOrigin, kPitch);
            ASSERT_EQ(pa, pb);
        }
    }
}

struct Forms {
    const char* name;
    BlockToPicture intra;
    InPlace inter;
    InPlace inter311;
};

class IdctForms : public ::testing::TestWithParam<Forms> { };

TEST_P(IdctForms, DcOnlyGivesConstantResidual)
{
    for (int c : {-2048, -700, -33, -32, -1, 0, 1, 31, 32, 100, 2047}) {
        Block block{};
        block[0] = static_cast<int16_t>(c);
        GetParam().inter(block.data());
        const int expected = std::clamp((8 * c + 32) >> 6, -255, 255);
        for (int16_t v : block)
            ASSERT_EQ(v, expected) << "DC " << c;
    }
}

TEST_P(IdctForms, IntraDcSaturates)
{
    for (auto [dc, expected] : {std::pair{2047, 255}, std::pair{-2048, 0}, std::pair{0, 0}, std::pair{128, 16}}) {
        Block block{};
        block[0] = static_cast<int16_t>(dc);
        std::vector<uint8_t> plane(kPlaneSize, 77);
        GetParam().intra(block.data(), plane.data() + kOrigin, kPitch);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(plane[kOrigin + y * kPitch + x], expected) << "DC " << dc;
        // Nothing outside the 8x8 area is touched.
        EXPECT_EQ(plane[kOrigin - 1], 77);
        EXPECT_EQ(plane[kOrigin + 8], 77);
        EXPECT_EQ(plane[kOrigin + 8 * kPitch], 77);
    }
}

TEST_P(IdctForms, InterResidualStaysWithinRange)
{
    for (const Block& input : testBlocks()) {
        Block block = input;
        GetParam().inter(block.data());
        for (int16_t v : block)
            ASSERT_TRUE(v >= -255 && v <= 255) << v;
    }
}

TEST_P(IdctForms, Codec311TransformIsTheTransposedInterTransform)
{
    for (const Block& input : testBlocks()) {
        Block plain = input, transposed = input;
        GetParam().inter(plain.data());
        GetParam().inter311(transposed.data());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(transposed[8 * x + y], plain[8 * y + x]);
    }
}

TEST_P(IdctForms, IntraEqualsInterResidualOnGrey)
{
    // A DC of 1024 adds exactly 128 to every sample of both passes, so for
    // samples inside 0..255 the intra picture is the inter residual plus 128.
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n) {
        Block block{};
        block[0] = 1024;
        for (int k = 0; k < 4; ++k)
            block[std::uniform_int_distribution<int>(1, 63)(rng)] =
                static_cast<int16_t>(std::uniform_int_distribution<int>(-60, 60)(rng));
        Block inter = block;
        inter[0] = 0;
        std::vector<uint8_t> plane(kPlaneSize, 0);
        GetParam().intra(block.data(), plane.data() + kOrigin, kPitch);
        GetParam().inter(inter.data());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(plane[kOrigin + y * kPitch + x], 128 + inter[8 * y + x]);
    }
}

INSTANTIATE_TEST_SUITE_P(, IdctForms,
    ::testing::Values(Forms{"generic", idct_intra_generic, idct_inter_generic, idct_inter_generic_311},
        Forms{"sse2", idct_intra_sse2, idct_inter_sse2, idct_inter_sse2_311}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockTransfer, AddClipsAndZeroResidualKeepsPrediction)
{
    for (auto add : {transferIDCT_add_generic, transferIDCT_add_sse2}) {
        std::vector<uint8_t> plane = picture(3);
        const std::vector<uint8_t> before = plane;
        Block zero{};
        add(zero.data(), plane.data() + kOrigin, kPitch);
        EXPECT_EQ(plane, before);

        Block residual{};
        residual[0] = 300;
        residual[1] = -300;
        residual[2] = 32767;
        residual[3] = -32768;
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
    for (auto copy : {transferIDCT_copy_generic, transferIDCT_copy_sse2}) {
        Block values{};
        values[0] = -1;
        values[1] = 256;
        values[2] = 17;
        values[63] = 255;
        std::vector<uint8_t> plane(kPlaneSize, 9);
        copy(values.data(), plane.data() + kOrigin, kPitch);
        EXPECT_EQ(plane[kOrigin + 0], 0);
        EXPECT_EQ(plane[kOrigin + 1], 255);
        EXPECT_EQ(plane[kOrigin + 2], 17);
        EXPECT_EQ(plane[kOrigin + 3], 0);
        EXPECT_EQ(plane[kOrigin + 7 * kPitch + 7], 255);
        EXPECT_EQ(plane[kOrigin + 8], 9);
    }
    for (auto clear : {clearblock_generic, clearblock_sse2}) {
        Block values;
        values.fill(-5);
        clear(values.data());
        EXPECT_EQ(values, Block{});
    }
}

}  // namespace
