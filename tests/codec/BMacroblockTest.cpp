// B-picture macroblocks from hand-written bits over known references: the
// co-located skip, direct mode, forward, backward and interpolated
// prediction, residuals with dbquant, the vector predictors, bad codes and
// the direct-mode vector rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "BitWriter.h"
#include "CodecTestSupport.h"
#include "codec/b_macroblock.h"
#include "codec/block_layer.h"
#include "codec/cpu_dispatch.h"
#include "codec/macroblock_display.h"
#include "codec/motion_comp.h"
#include "codec/picture_loop.h"

using namespace codec_test;

namespace {

constexpr uint32_t kHandle = 0xB0B;
constexpr int W = 48;  // 3 x 2 macroblocks
constexpr int H = 32;

uint8_t olderSample(int x, int y)
{
    return static_cast<uint8_t>(40 + 3 * x + 5 * y);
}

uint8_t newerSample(int x, int y)
{
    return static_cast<uint8_t>(200 - 2 * x - 3 * y);
}

class BPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        d = inst.get();
        ASSERT_NE(d, nullptr);
        st = d->state;
        st->vop_coding_type = B_VOP;
        st->vop_fcode_forward = st->vop_fcode_backward = 1;
        st->vop_rounding_type = 0;
        st->quantizer = 4;
        st->trb = 1;
        st->trd = 2;
        st->reparse_counter = -2;
        st->resync_marker_disable = 1;
        st->resync_marker_length = 18;
        st->newest_reference_type = P_VOP;
        st->b_seen = 1;
        st->references_since_reset = 2;  // both references are held
        // The newest reference coded every macroblock (init marks none as coded).
        for (int my = 0; my < 2; ++my)
            for (int mx = 0; mx < 3; ++mx)
                setNotCoded(mx, my, 0);
        choose_halfpel_copies(st, 0);
        choose_display_functions(st);
        choose_coefficient_decoders(st);
        fillFrame(2, olderSample);
        fillFrame(1, newerSample);
        fillFrame(0, [](int, int) { return uint8_t{17}; });
    }

    // Writes every sample of a frame's bordered planes; chroma takes the rule
    // at twice its coordinates.
    void fillFrame(int f, const std::function<uint8_t(int, int)>& rule)
    {
        for (int y = -16; y < 2 * 16 + 16; ++y)
            for (int x = -16; x < W + 16; ++x)
                luma(f, x, y) = rule(x, y);
        for (int y = -8; y < 16 + 8; ++y)
            for (int x = -8; x < W / 2 + 8; ++x) {
                chroma(f, 0, x, y) = rule(2 * x, 2 * y);
                chroma(f, 1, x, y) = static_cast<uint8_t>(rule(2 * x, 2 * y) ^ 0x55);
            }
    }

    uint8_t& luma(int f, int x, int y) { return d->interior[f].y[x + y * st->luma_stride]; }
    uint8_t& chroma(int f, int plane, int x, int y)
    {
        return (plane ? d->interior[f].v : d->interior[f].u)[x + y * st->chroma_stride];
    }

    // Decodes a picture of the given bits through the picture loop.
    void decodePicture(const BitWriter& w)
    {
        bits = w.data();
        br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
        ASSERT_EQ(picture_loop(d, nullptr, 0, 1), PICTURE_DONE);
    }

    void setColocated(int mx, int my, const int (&vx)[4], const int (&vy)[4])
    {
        const int mi = mode_index(st, mx, my);
        for (int k = 0; k < 4; ++k) {
            st->mv_x[k][mi] = vx[k];
            st->mv_y[k][mi] = vy[k];
        }
    }

    void setNotCoded(int mx, int my, int value) { st->not_coded_map[mb_index(st, mx, my)] = value; }

    // Checks macroblock (mx, my) of frame 0 against a per-sample rule for
    // luma and for each chroma plane.
    void expectMacroblock(int mx, int my, const std::function<int(int, int)>& y,
                          const std::function<int(int, int, int)>& c)
    {
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(luma(0, 16 * mx + i, 16 * my + j), y(16 * mx + i, 16 * my + j))
                    << "luma " << i << "," << j << " of " << mx << "," << my;
        expectChroma(mx, my, c);
    }

    void expectChroma(int mx, int my, const std::function<int(int, int, int)>& c)
    {
        for (int p = 0; p < 2; ++p)
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(chroma(0, p, 8 * mx + i, 8 * my + j), c(p, 8 * mx + i, 8 * my + j))
                        << "chroma " << p << " " << i << "," << j << " of " << mx << "," << my;
    }

    ScopedInstance inst{kHandle, W, H};
    decoder_instance* d = nullptr;
    mp4_state* st = nullptr;
    std::vector<uint8_t> bits;
};

// Macroblock header bits: modb 01 (no cbpb) and an mb_type.
const char* const FORWARD = "01 0001";
const char* const BACKWARD = "01 001";
const char* const INTERPOLATED = "01 01";
const char* const DIRECT_NO_DELTA = "1";

// A vector difference pair of the given motion codes (fcode 1).
std::string mvd(int x, int y)
{
    auto code = [](int c) -> std::string {
        switch (c) {
        case 0: return "1";
        case 1: return "010";
        case -1: return "011";
        case 2: return "0010";
        case -2: return "0011";
        case 3: return "00010";
        default: return "00011";  // -3
        }
    };
    return code(x) + code(y);
}

}  // namespace

TEST_F(BPicture, MacroblocksWhoseColocatedMacroblockWasNotCodedCopyTheOlderReferenceWithoutBits)
{
    for (int my = 0; my < 2; ++my)
        for (int mx = 0; mx < 3; ++mx)
            setNotCoded(mx, my, 1);
    decodePicture(BitWriter());
    EXPECT_EQ(st->mb_num, 6);
    EXPECT_EQ(br_consumed(d->reader), 0);
    for (int my = 0; my < 2; ++my)
        for (int mx = 0; mx < 3; ++mx)
            expectMacroblock(mx, my, olderSample, [&](int p, int x, int y) { return chroma(2, p, x, y); });
}

TEST_F(BPicture, TrailingSkippedMacroblocksFollowTheLastCodedOne)
{
    // Macroblocks 2..5 are skipped; the data ends after macroblock 1.
    for (int n = 2; n < 6; ++n)
        setNotCoded(n % 3, n / 3, 1);
    BitWriter w;
    w.bits(DIRECT_NO_DELTA).bits(DIRECT_NO_DELTA).stuffing();
    decodePicture(w);
    EXPECT_EQ(st->mb_num, 6);
    expectMacroblock(2, 1, olderSample, [&](int p, int x, int y) { return chroma(2, p, x, y); });
}

TEST_F(BPicture, AnSPictureReferenceSkipsNothing)
{
    setNotCoded(0, 0, 1);
    st->newest_reference_type = S_VOP;
    BitWriter w;
    w.bits(BACKWARD).bits(mvd(0, 0)).stuffing();
    bits = w.data();
    br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
    ASSERT_EQ(b_macroblock(d), 1);
    EXPECT_EQ(br_consumed(d->reader), 7);
    expectMacroblock(0, 0, newerSample, [&](int p, int x, int y) { return chroma(1, p, x, y); });
}

TEST_F(BPicture, DirectModeWithoutMotionAveragesTheColocatedMacroblocks)
{
    BitWriter w;
    for (int n = 0; n < 6; ++n)
        w.bits(DIRECT_NO_DELTA);
    w.stuffing();
    decodePicture(w);
    expectMacroblock(
        1, 1, [](int x, int y) { return (olderSample(x, y) + newerSample(x, y) + 1) >> 1; },
        [&](int p, int x, int y) { return (chroma(2, p, x, y) + chroma(1, p, x, y) + 1) >> 1; });
}

TEST_F(BPicture, DirectModeScalesTheColocatedVectorsOfEachBlock)
{
    // Co-located (4, 0) in every block, TRB 1, TRD 2: forward (2, 0) is one
    // sample right in the older picture, backward (-2, 0) one sample left in
    // the newer one. The chroma vectors are the sums 8 and -8 in sixteenth
    // rounding: +-1, half a chroma sample.
    setColocated(1, 0, {4, 4, 4, 4}, {0, 0, 0, 0});
    BitWriter w;
    w.bits(DIRECT_NO_DELTA).bits(DIRECT_NO_DELTA).stuffing();
    decodePicture(w);
    expectMacroblock(
        1, 0, [](int x, int y) { return (olderSample(x + 1, y) + newerSample(x - 1, y) + 1) >> 1; },
        [&](int p, int x, int y) {
            const int fwd = (chroma(2, p, x, y) + chroma(2, p, x + 1, y) + 1) >> 1;
            const int bwd = (chroma(1, p, x - 1, y) + chroma(1, p, x, y) + 1) >> 1;
            return (fwd + bwd + 1) >> 1;
        });
}

TEST_F(BPicture, DirectModeDeltaMovesBothDirections)
{
    // Block vectors (4, 0), (0, 0), (0, 4), (4, 4) with the delta (2, 0):
    // forward = co / 2 + (2, 0); backward = forward - co in x (delta set),
    // -co / 2 in y (no delta).
    setColocated(0, 0, {4, 0, 0, 4}, {0, 0, 4, 4});
    BitWriter w;
    w.bits("00 1 000000").bits(mvd(2, 0)).stuffing();  // modb 00, direct, cbpb 0, delta
    bits = w.data();
    br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
    ASSERT_EQ(b_macroblock(d), 1);
    const int coX[4] = {4, 0, 0, 4};
    const int coY[4] = {0, 0, 4, 4};
    for (int k = 0; k < 4; ++k) {
        const int fx = coX[k] / 2 + 2;
        const int fy = coY[k] / 2;
        const int bx = fx - coX[k];
        const int by = -coY[k] / 2;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const int x = 8 * (k & 1) + i;
                const int y = 8 * (k >> 1) + j;
                const int expected =
                    (olderSample(x + fx / 2, y + fy / 2) + newerSample(x + bx / 2, y + by / 2) + 1) >> 1;
                ASSERT_EQ(luma(0, x, y), expected) << "block " << k << " at " << i << "," << j;
            }
    }
}

TEST_F(BPicture, ForwardBackwardAndInterpolatedPredictions)
{
    BitWriter w;
    w.bits(FORWARD).bits(mvd(2, -2));       // (2, -2): one sample right, one up; chroma (1, -1)
    w.bits(BACKWARD).bits(mvd(0, 2));       // (0, 2): one sample down; chroma (0, 1)
    w.bits(INTERPOLATED).bits(mvd(-2, 0)).bits(mvd(0, -2));  // forward (0, -2) after (2, -2); backward (0, 0)
    w.stuffing();
    bits = w.data();
    br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(b_macroblock(d), 1) << n;
    }
    auto half = [](int a, int b) { return (a + b + 1) >> 1; };
    auto centre = [](int a, int b, int c, int e) { return (a + b + c + e + 2) >> 2; };
    expectMacroblock(
        0, 0, [](int x, int y) { return olderSample(x + 1, y - 1); },
        [&](int p, int x, int y) {
            return centre(chroma(2, p, x, y - 1), chroma(2, p, x + 1, y - 1), chroma(2, p, x, y),
                          chroma(2, p, x + 1, y));
        });
    expectMacroblock(
        1, 0, [](int x, int y) { return newerSample(x, y + 1); },
        [&](int p, int x, int y) { return half(chroma(1, p, x, y), chroma(1, p, x, y + 1)); });
    expectMacroblock(
        2, 0, [&](int x, int y) { return half(olderSample(x, y - 1), newerSample(x, y)); },
        [&](int p, int x, int y) {
            return half(half(chroma(2, p, x, y - 1), chroma(2, p, x, y)), chroma(1, p, x, y));
        });
}

TEST_F(BPicture, QuarterSampleChromaVectorsFollowTheStreamsRule)
{
    // Forward (1, -1) and backward (-1, 2) quarter samples; direct mode with
    // co-located (6, 6, 2, 2) in x: forward blocks (3, 3, 1, 1), backward
    // (-3, -3, -1, -1). Halved toward zero first, the forward chroma stays,
    // the backward one moves by its 1 (half a chroma sample down), and the
    // direct blocks sum to +-2, which keeps the chroma in place. By the rule
    // of the decoder's own streams the forward chroma moves by (1, -1) half
    // samples, the backward one by (-1, 1), and the direct sums of +-8 give
    // +-1, halved again +-1.
    st->quarter_sample = 1;
    setColocated(2, 0, {6, 6, 2, 2}, {0, 0, 0, 0});
    auto half = [](int a, int b) { return (a + b + 1) >> 1; };
    auto quarter = [](int a, int b, int c, int e) { return (a + b + c + e + 2) >> 2; };
    for (int own = 0; own < 2; ++own) {
        SCOPED_TRACE(own ? "own marker" : "no marker");
        st->own_marker = own;
        choose_chroma_rule(st);
        st->mb_x = 0;
        st->mb_y = 0;
        BitWriter w;
        w.bits(FORWARD).bits(mvd(1, -1));
        w.bits(BACKWARD).bits(mvd(-1, 2));
        w.bits(DIRECT_NO_DELTA);
        w.stuffing();
        bits = w.data();
        br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
        for (int n = 0; n < 3; ++n) {
            ASSERT_EQ(b_macroblock(d), 1) << n;
        }
        if (!own) {
            expectChroma(0, 0, [&](int p, int x, int y) { return chroma(2, p, x, y); });
            expectChroma(1, 0, [&](int p, int x, int y) { return half(chroma(1, p, x, y), chroma(1, p, x, y + 1)); });
            expectChroma(2, 0, [&](int p, int x, int y) { return half(chroma(2, p, x, y), chroma(1, p, x, y)); });
            continue;
        }
        expectChroma(0, 0, [&](int p, int x, int y) {
            return quarter(chroma(2, p, x, y - 1), chroma(2, p, x + 1, y - 1), chroma(2, p, x, y),
                           chroma(2, p, x + 1, y));
        });
        expectChroma(1, 0, [&](int p, int x, int y) {
            return quarter(chroma(1, p, x - 1, y), chroma(1, p, x, y), chroma(1, p, x - 1, y + 1),
                           chroma(1, p, x, y + 1));
        });
        expectChroma(2, 0, [&](int p, int x, int y) {
            return half(half(chroma(2, p, x, y), chroma(2, p, x + 1, y)),
                        half(chroma(1, p, x - 1, y), chroma(1, p, x, y)));
        });
    }
}

TEST_F(BPicture, VectorPredictorsRestartAtEachRowAndPacket)
{
    st->resync_marker_disable = 0;
    BitWriter w;
    w.bits(FORWARD).bits(mvd(2, 0));   // (2, 0)
    w.bits(FORWARD).bits(mvd(1, 0));   // (3, 0) from the predictor
    w.bits(DIRECT_NO_DELTA);           // leaves the predictors alone
    w.bits(FORWARD).bits(mvd(1, 0));   // row 1: (1, 0)
    // A video packet from macroblock 4: 17 zeros and a one, number, quantiser, no extension.
    w.stuffing().put(1, 18).put(4, 3).put(4, 5).put(0, 1);
    w.bits(FORWARD).bits(mvd(1, 0));   // (1, 0) again, not (2, 0)
    w.bits(BACKWARD).bits(mvd(-1, 0)); // the backward predictor is 0 as well
    w.stuffing();
    decodePicture(w);
    const int expected[6] = {2, 3, 0, 1, 1, 1};
    for (int n = 0; n < 6; ++n) {
        if (n == 2 || n == 5) {
            continue;
        }
        EXPECT_EQ(st->fwd_x[mode_index(st, n % 3, n / 3)], expected[n]) << n;
    }
    EXPECT_EQ(st->bwd_x[mode_index(st, 2, 1)], -1);
    EXPECT_EQ(st->video_packet_count, 2);
}

TEST_F(BPicture, ResidualAndDbquant)
{
    // modb 00, forward, cbpb 100000 (block 0), dbquant 11 (+2), vector (0, 0),
    // then block 0: one coefficient, last 1, run 0, level +1.
    BitWriter w;
    w.bits("00 0001 100000 11").bits(mvd(0, 0)).bits("0111 0").stuffing();
    bits = w.data();
    br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
    ASSERT_EQ(b_macroblock(d), 1);
    EXPECT_EQ(st->quantizer, 6);
    const int offset = luma(0, 0, 0) - olderSample(0, 0);
    EXPECT_NE(offset, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(luma(0, x, y), olderSample(x, y) + (x < 8 && y < 8 ? offset : 0)) << x << "," << y;
}

TEST_F(BPicture, DbquantStaysWithinTheQuantiserRange)
{
    st->quantizer = 1;
    BitWriter w;
    w.bits("00 0001 000001 10").bits(mvd(0, 0)).bits("0111 0").stuffing();
    bits = w.data();
    br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
    ASSERT_EQ(b_macroblock(d), 1);
    EXPECT_EQ(st->quantizer, 1);
}

TEST_F(BPicture, GreyWhenBPredictionIsSwitchedOff)
{
    st->bpicture_prediction_on = 0;
    BitWriter w;
    w.bits(FORWARD).bits(mvd(2, 0)).stuffing();
    bits = w.data();
    br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
    ASSERT_EQ(b_macroblock(d), 1);
    expectMacroblock(0, 0, [](int, int) { return 128; }, [](int, int, int) { return 128; });
}

TEST_F(BPicture, BadCodesEndTheAttemptWithoutAMacroblock)
{
    // mb_type 0000 is no code; a vector code of twelve zeros is none either.
    for (const char* text : {"01 0000", "01 0001 000000000000 1"}) {
        BitWriter w;
        w.bits(text).stuffing();
        bits = w.data();
        br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
        st->mb_x = st->mb_y = 0;
        EXPECT_EQ(b_macroblock(d), 0) << text;
        EXPECT_EQ(st->mb_x, 0) << text;
        EXPECT_EQ(luma(0, 0, 0), 17) << text;
    }
}

TEST_F(BPicture, WithoutRenderNothingIsReadOrWritten)
{
    BitWriter w;
    w.bits(FORWARD).bits(mvd(2, 0)).stuffing();
    bits = w.data();
    br_init(d->reader, bits.data(), static_cast<uint32_t>(bits.size()));
    ASSERT_EQ(picture_loop(d, nullptr, 0, 0), PICTURE_DONE);
    EXPECT_EQ(br_consumed(d->reader), 0);
    EXPECT_EQ(luma(0, 0, 0), 17);
}

TEST_F(BPicture, DamagedPictureStaysInsideItsMacroblocks)
{
    // Random bits through the whole picture: whatever they say, only frame 0
    // changes, and the references stay as they were.
    std::vector<uint8_t> older(d->interior[2].y - st->luma_stride * 16 - 16,
                               d->interior[2].y - st->luma_stride * 16 - 16 + st->luma_plane_size);
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        BitWriter w;
        for (int i = 0; i < 64; ++i) {
            seed = seed * 1103515245u + 12345u;
            w.put(seed >> 16, 16);
        }
        st->quantizer = 1 + round % 31;
        st->trd = round % 3;
        st->trb = round % 5 - 2;
        st->vop_fcode_forward = 1 + round % 7;
        st->vop_fcode_backward = 1 + (round / 7) % 7;
        st->quarter_sample = round & 1;
        st->own_marker = (round >> 1) & 1;
        choose_chroma_rule(st);
        setColocated(round % 3, 0, {1000, -1000, 7, 0}, {-999, 1024, 0, 3});
        setNotCoded(1, 1, round & 2);
        decodePicture(w);
    }
    const std::vector<uint8_t> after(d->interior[2].y - st->luma_stride * 16 - 16,
                                     d->interior[2].y - st->luma_stride * 16 - 16 + st->luma_plane_size);
    EXPECT_TRUE(older == after);
}

TEST(DirectVector, ScalesAndTruncatesTowardZero)
{
    struct Case {
        int32_t co, delta, trb, trd, forward, backward;
    };
    const Case cases[] = {
        {6, 0, 1, 2, 3, -3},       // 6 * 1 / 2; (1 - 2) * 6 / 2
        {-3, 0, 1, 2, -1, 1},      // -1.5 and 1.5 truncate toward zero
        {6, 1, 1, 2, 4, -2},       // with a delta: backward = forward - co
        {-3, 0, 2, 3, -2, 1},
        {5, -2, 1, 3, -1, -6},
        {0, 0, 1, 2, 0, 0},
        {4, 0, 0, 0, 0, 0},        // TRD 0: the references share a time, nothing scales
        {4, 3, 1, 0, 3, -1},
        {1024, 0, 2000000000, 1, MAX_B_VECTOR, MAX_B_VECTOR},   // held within reach
        {-1024, 0, -2000000000, 1, MAX_B_VECTOR, MAX_B_VECTOR},
        {INT32_MAX, INT32_MAX, INT32_MAX, 1, MAX_B_VECTOR, -MAX_B_VECTOR},
    };
    for (const Case& c : cases) {
        int32_t f = 0;
        int32_t b = 0;
        direct_vector(c.co, c.delta, c.trb, c.trd, &f, &b);
        EXPECT_EQ(f, c.forward) << c.co << " " << c.delta << " " << c.trb << " " << c.trd;
        EXPECT_EQ(b, c.backward) << c.co << " " << c.delta << " " << c.trb << " " << c.trd;
    }
}
