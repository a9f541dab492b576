// Block addresses, the addition of inter residuals with the activity
// modulation of codec version 450, and the quarter-sample prediction of an
// instance.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "CodecTestSupport.h"
#include "codec/bit_reader.h"
#include "codec/block_transfer.h"
#include "codec/qpel.h"

using namespace codec_test;

namespace {

constexpr uint32_t kHandle = 0x7E51;

// Writes one 8x8 block of a picture whose rows are pitch bytes apart. The bytes between the blocks
// of a row stay as they were, so dst can point into the middle of a frame plane.
void fillBlock(uint8_t* dst, int pitch, uint8_t value)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            dst[y * pitch + x] = value;
}

}  // namespace

TEST(InterBlock, BlockAddresses)
{
    ScopedInstance inst(kHandle, 320, 240);
    decoder_instance* d = inst.get();
    ASSERT_NE(d, nullptr);
    int pitch = 0;
    d->state->vop_coding_type = P_VOP;
    // Blocks 0 to 3 are the luma quadrants. Macroblock (1, 1) starts at sample 16, and block 3
    // adds 8 each way, giving column 24 and row 24. The pitch of 352 is the width of 320 plus a
    // border of 16 on both sides.
    EXPECT_EQ(get_block_address(d, 3, 1, 1, &pitch), d->interior[2].y + 24 + 24 * 352);
    EXPECT_EQ(pitch, 352);
    EXPECT_EQ(get_block_address(d, 0, 0, 0, &pitch), d->interior[2].y);
    EXPECT_EQ(get_block_address(d, 1, 2, 0, &pitch), d->interior[2].y + 40);
    EXPECT_EQ(get_block_address(d, 2, 0, 3, &pitch), d->interior[2].y + 56 * 352);
    EXPECT_EQ(get_block_address(d, 4, 2, 3, &pitch), d->interior[2].u + 16 + 24 * 176);
    EXPECT_EQ(pitch, 176);
    // Chroma blocks step by 8 per macroblock. (19, 14) is the last macroblock of a 320x240
    // picture, so the offsets are 19 * 8 = 152 and 14 * 8 = 112.
    EXPECT_EQ(get_block_address(d, 5, 19, 14, &pitch), d->interior[2].v + 152 + 112 * 176);
    // B pictures are reconstructed into frame 0.
    d->state->vop_coding_type = B_VOP;
    EXPECT_EQ(get_block_address(d, 3, 1, 1, &pitch), d->interior[0].y + 24 + 24 * 352);
    EXPECT_EQ(get_block_address(d, 4, 0, 0, &pitch), d->interior[0].u);
}

TEST(InterBlock, AddsResidualWithAndWithoutModulation)
{
    ScopedInstance inst(kHandle, 64, 48, 450);
    decoder_instance* d = inst.get();
    ASSERT_NE(d, nullptr);
    mp4_state* st = d->state;
    st->vop_coding_type = P_VOP;
    st->quantizer = 5;
    int pitch = 0;
    uint8_t* dst = get_block_address(d, 1, 1, 1, &pitch);

    std::array<int16_t, 64> residual;
    for (int flag : {0, 1}) {
        for (int decision : {0, 1}) {
            st->version_450 = flag;
            st->modulation_decision = decision;
            std::fill(std::begin(st->activity_map), std::end(st->activity_map), uint16_t{2});
            // add_inter_block adds onto the samples already in the picture, so each combination
            // must start again from 100. Otherwise the sums of the previous one would become the
            // prediction.
            fillBlock(dst, pitch, 100);
            residual.fill(100);
            residual[1] = -120;
            add_inter_block(d, residual.data(), 1, 1, 1);
            // Weight max(2, 4) * d(5) = 40: 100 becomes 31, -120 becomes -37.
            const bool weighted = flag && decision;
            // Unweighted, 100 + 100 gives 200, and 100 - 120 = -20 clips to 0. Weighted, the sums
            // are 100 + 31 = 131 and 100 - 37 = 63. Either flag alone leaves the residual at full
            // strength.
            EXPECT_EQ(dst[0], weighted ? 131 : 200);
            EXPECT_EQ(dst[1], weighted ? 63 : 0);
            EXPECT_EQ(dst[7 * pitch + 7], weighted ? 131 : 200);
        }
    }
}

TEST(InterBlock, ActivityDecisionReadsABitOnlyForActivePredictions)
{
    ScopedInstance inst(kHandle, 64, 48, 450);
    decoder_instance* d = inst.get();
    ASSERT_NE(d, nullptr);
    d->state->vop_coding_type = P_VOP;
    int pitch = 0;
    uint8_t* dst = get_block_address(d, 0, 1, 0, &pitch);
    const std::vector<uint8_t> zeroBit{0x00, 0x00};
    const std::vector<uint8_t> oneBit{0x80, 0x00};

    // Flat: decision 0, nothing read.
    fillBlock(dst, pitch, 90);
    // The reader holds a 1 bit, which would also give decision 0 if it were read. Only the
    // consumed count tells the flat case from a decision that was read.
    br_init(d->reader, oneBit.data(), 2);
    EXPECT_EQ(nonmp4_activity_decision(d, 0, 1, 0), 0);
    EXPECT_EQ(br_consumed(d->reader), 0);

    // Active inside the block: one bit, 0 meaning yes.
    dst[3 * pitch + 4] = 120;
    br_init(d->reader, zeroBit.data(), 2);
    EXPECT_EQ(nonmp4_activity_decision(d, 0, 1, 0), 1);
    EXPECT_EQ(br_consumed(d->reader), 1);
    // The map entry for row 3, column 4 is the difference between the changed sample and its flat
    // surroundings, 120 - 90 = 30.
    EXPECT_EQ(d->state->activity_map[8 * 3 + 4], 30);
    br_init(d->reader, oneBit.data(), 2);
    EXPECT_EQ(nonmp4_activity_decision(d, 0, 1, 0), 0);
    EXPECT_EQ(br_consumed(d->reader), 1);
}

TEST(InterBlock, QuarterSamplePredictionIntoPictureAndBuffer)
{
    ScopedInstance inst(kHandle, 64, 48);
    decoder_instance* d = inst.get();
    ASSERT_NE(d, nullptr);
    mp4_state* st = d->state;
    const int pitch = st->luma_stride;
    // A reference with a gradient that the clamp and the filters both show.
    uint8_t* ref = d->interior[1].y;
    for (int y = -16; y < 48 + 16; ++y)
        for (int x = -16; x < 64 + 16; ++x)
            ref[y * pitch + x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    for (int rc : {0, 1}) {
        st->vop_rounding_type = rc;
        // Vectors count quarter samples: (5, -3) has a fraction on both axes and (2, 2) is half a
        // sample each way. 400 moves the block 100 samples right, from column 16 to 116 in a
        // picture 64 wide, and -300 moves it 75 samples up and left, so both need the clamp.
        for (auto [vx, vy] : {std::pair{5, -3}, std::pair{2, 2}, std::pair{400, 0}, std::pair{-300, -300}}) {
            std::vector<uint8_t> buffer(16 * 16);
            recon_comp_qpel(d, ref, buffer.data(), pitch, 16, 16, 16, vx, vy, 16, QPEL_INTO_BUFFER);
            recon_comp_qpel(d, ref, d->interior[2].y, pitch, pitch, 16, 16, vx, vy, 16, QPEL_INTO_PICTURE);

            std::array<std::array<uint8_t, QPEL_PLANE_PITCH * QPEL_PLANE_PITCH>, 4> storage{};
            const qpel_planes work{storage[0].data(), storage[1].data(), storage[2].data(), storage[3].data()};
            std::vector<uint8_t> expected(16 * 16);
            // The expected block uses the same installed filters as the instance. The comparison
            // therefore covers the rounding, picture size and destination that recon_comp_qpel
            // supplies, not the filter arithmetic.
            qpel_predict_block(work, ref, pitch, expected.data(), 16, 16, 16, vx, vy, 16, rc, 64, 48,
                funcs.qpel_filtering_8tap_hor, funcs.qpel_filtering_8tap_ver);
            EXPECT_EQ(buffer, expected);
            // Into a picture, the block lands at its own position (16, 16) from the plane's
            // origin. Into a buffer, it starts at the first byte.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(d->interior[2].y[(16 + y) * pitch + 16 + x], expected[16 * y + x]);
        }
    }
}
