// Codec version 311 pictures and macroblocks on hand-made bitstreams: the
// picture header and rounding alternation, DC defaults and prediction,
// pattern and vector prediction, slices, skipped macroblocks, motion
// compensation limits, corrupt blocks and edge extension.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "V311Writer.h"
#include "codec/cpu_dispatch.h"
#include "codec/extend_edges.h"
#include "codec/v311_codes.h"
#include "codec/v311_picture.h"

using namespace codec_test;

namespace {

// ScopedInstance and each decode call in this program use this same number, so a frame handed to
// tavlon() reaches the instance the test has just built.
constexpr uint32_t HANDLE = 9311;

// Joins one version 311 instance to direct access to its state and frames, so a test can decode a
// stream or call a single decoder function on prepared state. All objects use HANDLE, so the tests
// keep one alive at a time and build it inside the loop body when a case needs fresh state.
class V311Instance {
public:
    V311Instance(int w, int h) : inst_(HANDLE, w, h, 311) {}

    // Passes no info structure and hands back the raw result code, which lets tests tell an
    // accepted frame from a refused one.
    int decode(const std::vector<uint8_t>& data)
    {
        TavlonFrame frame = frameOf(data);
        return tavlon(HANDLE, TAVLON_DECODE, &frame, nullptr);
    }
    decoder_instance* get() const { return inst_.get(); }
    mp4_state* st() const { return inst_.state(); }
    // Sample of the newest reference (the last completely decoded picture).
    int lumaAt(int x, int y) const { return get()->interior[1].y[y * st()->luma_stride + x]; }
    // Coordinates count chroma samples, at half the luma resolution: a macroblock covers 0 to 7 in
    // each direction. There is no range check.
    int uAt(int x, int y) const { return get()->interior[1].u[y * st()->chroma_stride + x]; }
    int vAt(int x, int y) const { return get()->interior[1].v[y * st()->chroma_stride + x]; }

private:
    ScopedInstance inst_;
};

// Builds the six blocks of a macroblock in stream order, four luma blocks, then U, then V, none
// with events. The difference applies to each block separately, so a non-zero one accumulates
// through prediction.
std::vector<V311Block> flatBlocks(int dcDifference = 0)
{
    std::vector<V311Block> blocks(6);
    for (V311Block& b : blocks) {
        b.dc = dcDifference;
    }
    return blocks;
}

// An intra picture of uncoded macroblocks with zero DC differences.
std::vector<uint8_t> flatIntraPicture(int mbCount, int quant, int alternation = 1)
{
    V311PictureWriter w;
    w.intraHeader(quant);
    for (int i = 0; i < mbCount; ++i) {
        w.intraMacroblock(0, false, flatBlocks(), 0);
    }
    // An alternation of -1 leaves the flag out altogether, while 0 or 1 writes it after the
    // trailer.
    w.intraTrailer(alternation);
    return w.data();
}

// A predicted picture whose macroblocks are all skipped.
std::vector<uint8_t> skippedPicture(int mbCount)
{
    V311PictureWriter w;
    // Pictures built with skip() keep the header's default second argument; the tests that write
    // interMacroblock() after this header pass false instead.
    w.predictedHeader(4);
    for (int i = 0; i < mbCount; ++i) {
        w.skip();
    }
    return w.data();
}

// Reads one block through blockIntra_311 from the bits of a DC difference
// and events, with the DC map neighbours of luma block 0 at macroblock (1, 1).
struct IntraBlockRun {
    int a, b, c;        // left, upper-left, upper quantised DC
    bool acPred;
    // An event reads as last flag, run and level. Intra events start at index 1 because the DC
    // takes index 0, so {1, 1, 1} skips one index, puts level 1 at index 2 and ends the block.
    std::vector<V311Event> events;
};

}  // namespace

// The border defaults are 1024 divided by the DC scale, rounded to nearest. Quantiser 10 has luma
// scale 18, and 1024 / 18 = 56.9 gives 57; quantiser 31 has chroma scale 22, and 46.5 gives 47.
TEST(V311Picture, DcScaleAndDefaults)
{
    struct Case {
        int q, luma, chroma, lumaDefault, chromaDefault;
    } cases[] = {
        {1, 8, 8, 128, 128},   {4, 8, 8, 128, 128},   {5, 10, 9, 102, 114},  {8, 16, 10, 64, 102},
        {10, 18, 11, 57, 93},  {24, 32, 18, 32, 57},
        // From 25 on the luma scale stays q + 8 and the chroma scale (q + 13) / 2.
        {25, 33, 19, 31, 54},  {31, 39, 22, 26, 47},
    };
    V311Instance inst(32, 32);
    for (const Case& c : cases) {
        // The second argument is the block number: 0 to 3 share the luma scale, 4 and 5 the chroma
        // scale, so both ends of each group are checked.
        EXPECT_EQ(getDCscaler_311(c.q, 0), c.luma) << c.q;
        EXPECT_EQ(getDCscaler_311(c.q, 3), c.luma) << c.q;
        EXPECT_EQ(getDCscaler_311(c.q, 4), c.chroma) << c.q;
        EXPECT_EQ(getDCscaler_311(c.q, 5), c.chroma) << c.q;
        inst.st()->quantizer = c.q;
        set_dc_borders_311(inst.st());
        const mp4_state* st = inst.st();
        // The DC store has an extra row above and an extra column to the left, so block (bx, by)
        // lives at (by + 1) * dc_stride + bx + 1. These entries are the corner, the far end of the
        // top border and the bottom of the left border.
        EXPECT_EQ(st->dc_lum[0], c.lumaDefault) << c.q;
        EXPECT_EQ(st->dc_lum[2 * st->mb_width], c.lumaDefault);
        EXPECT_EQ(st->dc_lum[2 * st->mb_height * st->dc_stride], c.lumaDefault);
        EXPECT_EQ(st->dc_u[st->mb_width], c.chromaDefault) << c.q;
        EXPECT_EQ(st->dc_v[st->mb_height * st->dc_chroma_stride], c.chromaDefault);
    }
}

TEST(V311Picture, IntraPictureDcPrediction)
{
    V311Instance inst(16, 16);
    V311PictureWriter w;
    // Quantiser 4 has DC scale 8 and the inverse transform divides a lone DC by 8, so the sample
    // value equals the quantised DC and can be read straight from the picture.
    w.intraHeader(4);
    std::vector<V311Block> blocks = flatBlocks();
    const int differences[6] = {5, 3, -2, 1, 4, -6};
    for (int i = 0; i < 6; ++i) {
        blocks[static_cast<size_t>(i)].dc = differences[i];
    }
    w.intraMacroblock(0, false, blocks, 0).intraTrailer(1);
    ASSERT_EQ(inst.decode(w.data()), TAVLON_OK);
    // At quantiser 4 a DC-only block shows its quantised DC. Block 0 ties and
    // takes the border above (128); block 1 its left neighbour; block 2 the
    // block above; block 3 ties toward the block above.
    EXPECT_EQ(inst.lumaAt(0, 0), 133);
    // Left is 133, upper-left and above are 128. The step from upper-left to left, 5, exceeds the
    // step to above, 0, so the left block predicts: 133 + 3 = 136.
    EXPECT_EQ(inst.lumaAt(8, 0), 136);
    // Left and upper-left are both the border's 128 and above is 133, so the block above predicts:
    // 133 - 2 = 131.
    EXPECT_EQ(inst.lumaAt(0, 8), 131);
    // Left is 131, upper-left 133 and above 136. The left step of 2 does not exceed the upper step
    // of 3, so the block above predicts: 136 + 1 = 137.
    EXPECT_EQ(inst.lumaAt(15, 15), 137);
    // Each chroma plane has one block here and sees only the border, so the result is 128 plus its
    // own difference: 128 + 4 for U and 128 - 6 for V.
    EXPECT_EQ(inst.uAt(3, 3), 132);
    EXPECT_EQ(inst.vAt(7, 7), 122);
    EXPECT_EQ(inst.st()->v311.dc_default_luma, 128);
}

TEST(V311Picture, DcTieSelectsTheBlockAboveAndItsScan)
{
    struct Case {
        IntraBlockRun run;
        int predictDir;
        int predicted;
        int acIndex;   // entry of the AC store the event's level lands in
    } cases[] = {
        // |B - A| = |B - C|: from above, alternate horizontal scan: index 2 is position 2.
        {{100, 110, 120, true, {{1, 1, 1}}}, 1, 120, 1},
        // Without AC prediction the zigzag scan: index 2 is position 8.
        {{100, 110, 120, false, {{1, 1, 1}}}, 1, 120, 8},
        // |B - A| > |B - C|: from the left, alternate vertical scan: index 2 is position 16.
        {{90, 110, 120, true, {{1, 1, 1}}}, 0, 90, 9},
    };
    for (const Case& c : cases) {
        V311Instance inst(48, 48);
        mp4_state* st = inst.st();
        st->quantizer = 4;
        // Clears what a picture header would have set, since this test calls the block function
        // without decoding a picture.
        st->v311 = v311_picture{};
        // Macroblock (1, 1) has real neighbours on the left and above, so the values written below
        // are used rather than the border defaults.
        st->mb_x = 1;
        st->mb_y = 1;
        st->ac_pred_flag = c.run.acPred ? 1 : 0;
        const int index = 3 * st->dc_stride + 3;  // luma block (2, 2): block 0 of macroblock (1, 1)
        st->dc_lum[index - 1] = static_cast<int16_t>(c.run.a);
        st->dc_lum[index - st->dc_stride - 1] = static_cast<int16_t>(c.run.b);
        st->dc_lum[index - st->dc_stride] = static_cast<int16_t>(c.run.c);

        V311PictureWriter blockBits;
        // The difference of 2 is what the stored DC must show on top of the prediction: 120 + 2 =
        // 122 from above, 90 + 2 = 92 from the left.
        blockBits.dc(0, 2);
        blockBits.events("intra-0", c.run.events);
        const std::vector<uint8_t> data = blockBits.data();
        bit_reader* br = inst.get()->reader;
        br_init(br, data.data(), static_cast<uint32_t>(data.size()));
        // The last two arguments are the block number and whether the block is coded. With 1 the
        // events after the DC are read; a return of 1 means the block decoded.
        ASSERT_EQ(blockIntra_311(&inst.get()->interior[2], br, st, inst.get()->tables, br->block, 0, 1), 1);
        EXPECT_EQ(st->predict_dir, c.predictDir);
        EXPECT_EQ(st->dc_lum[index], c.predicted + 2);
        // Each block has 16 AC entries: 0 to 6 hold the first row, positions 1 to 7, and 8 to 14
        // hold the first column, positions 8, 16 and on to 56. Position 2 is therefore entry 1,
        // position 8 entry 8 and position 16 entry 9.
        const int16_t* ac = st->ac_lum + 16 * index;
        for (int k = 0; k < 15; ++k) {
            // Entry 7 belongs to neither the row nor the column, so its value is left open.
            if (k != 7) {
                EXPECT_EQ(ac[k], k == c.acIndex ? 1 : 0) << "entry " << k;
            }
        }
    }
}

TEST(V311Picture, AcPredictionAddsTheStoredRowOrColumn)
{
    V311Instance inst(48, 48);
    mp4_state* st = inst.st();
    st->quantizer = 4;
    st->v311 = v311_picture{};
    st->mb_x = 1;
    st->mb_y = 1;
    st->ac_pred_flag = 1;
    const int index = 3 * st->dc_stride + 3;
    // From above (tie): the upper block's first row is added to an uncoded block.
    st->dc_lum[index - 1] = st->dc_lum[index - st->dc_stride - 1] = st->dc_lum[index - st->dc_stride] = 128;
    int16_t* above = st->ac_lum + 16 * (index - st->dc_stride);
    for (int k = 0; k < 7; ++k) {
        above[k] = static_cast<int16_t>(k + 1);
        // The upper block's first column gets a value of its own. Prediction from above may take
        // only the row, so a 99 turning up in the new block would show that the wrong half was
        // used.
        above[8 + k] = 99;
    }
    V311PictureWriter bits;
    bits.dc(0, 0);
    const std::vector<uint8_t> data = bits.data();
    bit_reader* br = inst.get()->reader;
    br_init(br, data.data(), static_cast<uint32_t>(data.size()));
    // The final 0 marks the block as uncoded: no event is read and the stored AC values can come
    // from prediction alone.
    ASSERT_EQ(blockIntra_311(&inst.get()->interior[2], br, st, inst.get()->tables, br->block, 0, 0), 1);
    const int16_t* own = st->ac_lum + 16 * index;
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(own[k], k + 1);
        // The column stays zero although the upper block holds 99 there.
        EXPECT_EQ(own[8 + k], 0);
    }
}

TEST(V311Picture, PatternPrediction)
{
    // In a pattern, bit 32 is luma block 0, 16 is block 1, 8 is block 2, 4 is block 3, and the low
    // two bits are chroma. With no coded neighbours, code 32 gives 32: the coded block 0 does not
    // spread to blocks 1 to 3 of its own macroblock.
    struct Case {
        int left, top, topLeft;
        uint32_t code;
        uint32_t pattern;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {0, 0, 0, 3, 3},                  // the chroma bits pass unchanged
        {63, 63, 63, 0, 60},              // every neighbouring luma block coded
        {63, 63, 63, 2, 62},
        {0b010100, 0, 0, 0, 60},          // left blocks 1 and 3 coded
        {0, 0b001100, 0, 0, 60},          // upper blocks 2 and 3 coded
        {0, 0, 0, 32, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(predictCBP_311(c.left, c.top, c.topLeft, c.code), c.pattern)
            << c.left << " " << c.top << " " << c.topLeft << " " << c.code;
    }
}

// A component outside -63 to 63 moves 64 toward zero: 93 becomes 29 and -70 becomes -6. Both -64
// and 64 become 0, while -63 and 63 stay.
TEST(V311Picture, VectorWrapAndChromaVectors)
{
    struct Wrap {
        int in, out;
    } wraps[] = {{-64, 0}, {64, 0}, {-70, -6}, {-63, -63}, {63, 63}, {93, 29}, {0, 0}};
    for (const Wrap& w : wraps) {
        EXPECT_EQ(v311_wrap_vector(w.in), w.out) << w.in;
    }
    // Vectors count half samples. Halving an odd luma component leaves a fraction, which goes to
    // the odd neighbour and so to a half-sample position: 1.5 becomes 1, but 2.5 becomes 3 and
    // 31.5 becomes 31.
    struct Chroma {
        int luma, chroma;
    } chroma[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 3}, {8, 4}, {-1, -1}, {-6, -3}, {-8, -4}, {63, 31}};
    for (const Chroma& c : chroma) {
        EXPECT_EQ(v311_chroma_vector(c.luma), c.chroma) << c.luma;
    }
}

TEST(V311Picture, VectorsWrapInTheStream)
{
    V311Instance inst(48, 16);
    // The intra picture comes first so that the predicted one has a reference to read.
    ASSERT_EQ(inst.decode(flatIntraPicture(3, 4)), TAVLON_OK);
    V311PictureWriter w;
    w.predictedHeader(4, false);
    // The second and third arguments are differences added to the prediction. The first macroblock
    // predicts zero, and in this single row the others predict from the left, so the third starts
    // from the wrapped (62, 0), not from (62, -64).
    w.interMacroblock(0, 31, -32, {});
    w.interMacroblock(0, 31, -32, {});   // (62, -64): -64 wraps to 0
    w.interMacroblock(0, 2, 31, {});     // (64, 31): 64 wraps to 0
    ASSERT_EQ(inst.decode(w.data()), TAVLON_OK);
    const mp4_state* st = inst.st();
    const int expected[3][2] = {{31, -32}, {62, 0}, {0, 31}};
    for (int x = 0; x < 3; ++x) {
        // A macroblock has one vector in the stream, but it is stored for each of its four luma
        // blocks.
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(st->mv_x[k][mode_index(st, x, 0)], expected[x][0]) << x;
            EXPECT_EQ(st->mv_y[k][mode_index(st, x, 0)], expected[x][1]) << x;
        }
        EXPECT_EQ(st->mode_map[mode_index(st, x, 0)], V311_MODE_INTER);
    }
}

TEST(V311Picture, SliceStarts)
{
    // Value 24 starts a slice every mbRows / 2 rows, rounded down. Nine rows give a step of 4 and
    // a short third slice at row 8; seven give a step of 3. For a single row the quotient is 0,
    // and row 0 must still be the one start. The other values listed leave one slice.
    struct Case {
        int slice, mbRows;
        std::vector<int> starts;
    } cases[] = {
        {24, 9, {0, 4, 8}}, {24, 8, {0, 4}}, {24, 7, {0, 3, 6}}, {24, 1, {0}}, {24, 2, {0, 1}},
        {23, 9, {0}},       {22, 9, {0}},    {0, 9, {0}},        {31, 9, {0}},
    };
    for (const Case& c : cases) {
        V311Instance inst(16, 16 * c.mbRows);
        // The value goes straight into the state because no picture header is decoded here.
        inst.st()->v311.slice_value = c.slice;
        std::vector<int> starts;
        for (int row = 0; row < c.mbRows; ++row) {
            if (v311_slice_starts(inst.st(), row)) {
                starts.push_back(row);
            }
        }
        EXPECT_EQ(starts, c.starts) << c.slice << " " << c.mbRows;
    }
}

TEST(V311Picture, VectorPrediction)
{
    V311Instance inst(48, 80);  // 3 x 5 macroblocks
    mp4_state* st = inst.st();
    st->v311.slice_value = 24;  // slices start at rows 0, 2 and 4
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Each macroblock gets a different value, 10 * y + x + 1, so a result names the
            // neighbour it came from: 23 can only be (2, 2). The vertical component is the
            // negative, which exposes a mix-up of the two.
            st->mv_x[0][mode_index(st, x, y)] = 10 * y + x + 1;
            st->mv_y[0][mode_index(st, x, y)] = -(10 * y + x + 1);
        }
    }
    struct Case {
        int x, y, prediction;
    } cases[] = {
        {0, 0, 0},                 // first macroblock
        {2, 0, 2},                 // top row: the left neighbour
        {0, 1, 1},                 // median(0, above 1, above right 2)
        {1, 1, 3},                 // median(11, 2, 3)
        {2, 1, 3},                 // median(12, 3, 0 in the last column)
        {0, 2, 0},                 // slice start, column 0
        {1, 2, 21},                // slice start: the left neighbour
        {1, 3, 23},                // median(31, 22, 23)
    };
    for (const Case& c : cases) {
        // No case expects 99, so an output that is left unwritten fails the comparison even where
        // the prediction is 0.
        int32_t px = 99;
        int32_t py = 99;
        predictMV_311(st, c.x, c.y, &px, &py);
        EXPECT_EQ(px, c.prediction) << c.x << "," << c.y;
        EXPECT_EQ(py, -c.prediction) << c.x << "," << c.y;
    }
}

// The first row of a slice must not predict from the slice above. The reset writes defaults into
// the entries its blocks would read as upper neighbours, so the ordinary prediction code needs no
// special case.
TEST(V311Picture, SliceRowsRestartDcPrediction)
{
    V311Instance inst(32, 144);
    mp4_state* st = inst.st();
    st->quantizer = 10;
    set_dc_borders_311(st);
    for (int i = 0; i < (2 * st->mb_height + 2) * st->dc_stride; ++i) {
        // The border row and column keep the defaults from set_dc_borders_311; everything inside
        // gets 500, which is no default at quantiser 10, so reset entries stand out.
        if (i >= st->dc_stride && i % st->dc_stride != 0) {
            st->dc_lum[i] = 500;
        }
    }
    for (int i = 0; i < 16 * (2 * st->mb_height + 2) * st->dc_stride; ++i) {
        st->ac_lum[i] = 7;
    }
    reset_slice_row_311(st, 4);
    for (int col = 1; col <= 2 * st->mb_width; ++col) {
        // Macroblock row 4 begins at block row 8, whose upper neighbour is block row 7. The border
        // row shifts that to store row 8.
        EXPECT_EQ(st->dc_lum[8 * st->dc_stride + col], 57);      // block row 7, above macroblock row 4
        EXPECT_EQ(st->dc_lum[7 * st->dc_stride + col], 500);     // block row 6 keeps its value
        // Prediction from above reads only the first row of coefficients, so entry 0 is cleared
        // while entry 8, the start of the first column, is left as it was.
        EXPECT_EQ(st->ac_lum[16 * (8 * st->dc_stride + col)], 0);
        EXPECT_EQ(st->ac_lum[16 * (8 * st->dc_stride + col) + 8], 7);  // first columns stay
    }
    // Chroma has one block per macroblock, so the upper neighbour of row 4 is block row 3, which
    // the border row puts at store row 4.
    EXPECT_EQ(st->dc_u[4 * st->dc_chroma_stride + 1], 93);
    EXPECT_EQ(st->dc_v[4 * st->dc_chroma_stride + 2], 93);
}

// In a predicted picture a neighbour that was not intra has no DC of its own to predict from. Its
// entries must read as the default, or the current macroblock would use whatever an earlier
// picture stored there.
TEST(V311Picture, NeighboursThatAreNotIntraAreResetInPredictedPictures)
{
    V311Instance inst(48, 48);
    mp4_state* st = inst.st();
    st->quantizer = 4;
    set_dc_borders_311(st);
    const int entries = (2 * st->mb_height + 2) * st->dc_stride;
    for (int i = 0; i < entries; ++i) {
        st->dc_lum[i] = 300;
    }
    for (int i = 0; i < 16 * entries; ++i) {
        st->ac_lum[i] = 9;
    }
    // Left (0, 1) inter, upper (1, 0) intra, upper-left (0, 0) skipped.
    st->mode_map[mode_index(st, 0, 1)] = V311_MODE_INTER;
    st->mode_map[mode_index(st, 1, 0)] = V311_MODE_INTRA;
    st->mode_map[mode_index(st, 0, 0)] = V311_MODE_SKIPPED;
    // Macroblock (1, 1) covers blocks (2, 2) to (3, 3). It can see blocks (1, 2) and (1, 3) on the
    // left, (2, 1) and (3, 1) above and (1, 1) at the upper left, so only entries among these may
    // change.
    resetPredictors_311(st, 1, 1);
    // Both helpers take block coordinates and add the border row and column themselves.
    auto lum = [st](int bx, int by) { return st->dc_lum[(by + 1) * st->dc_stride + bx + 1]; };
    auto ac = [st](int bx, int by, int k) { return st->ac_lum[16 * ((by + 1) * st->dc_stride + bx + 1) + k]; };
    EXPECT_EQ(lum(1, 1), 128);   // upper-left: its bottom-right block
    EXPECT_EQ(lum(0, 1), 300);
    EXPECT_EQ(lum(1, 2), 128);   // left: its right column
    EXPECT_EQ(lum(1, 3), 128);
    EXPECT_EQ(lum(0, 2), 300);
    EXPECT_EQ(ac(1, 2, 8), 0);   // left: first columns zeroed
    // The left neighbour's first row is not used when predicting from the left, so it keeps its
    // old value.
    EXPECT_EQ(ac(1, 2, 0), 9);
    EXPECT_EQ(lum(2, 1), 300);   // upper is intra: kept
    EXPECT_EQ(lum(3, 1), 300);
    EXPECT_EQ(ac(2, 1, 0), 9);
}

// An intra picture sets rounding to 1. With the flag set each predicted picture flips it, giving
// 1, 0, 1, 0; without the flag predicted pictures use 0.
TEST(V311Picture, RoundingAlternation)
{
    struct Case {
        int alternation;         // the intra picture's trailing flag; -1 for none
        std::vector<int> rounding;
    } cases[] = {{1, {1, 0, 1, 0}}, {0, {1, 0, 0, 0}}};
    for (const Case& c : cases) {
        V311Instance inst(16, 16);
        ASSERT_EQ(inst.decode(flatIntraPicture(1, 4, c.alternation)), TAVLON_OK);
        // The first entry is the value after the intra picture, before any predicted one.
        std::vector<int> seen = {inst.st()->v311.rounding};
        for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(inst.decode(skippedPicture(1)), TAVLON_OK);
            seen.push_back(inst.st()->v311.rounding);
        }
        EXPECT_EQ(seen, c.rounding) << c.alternation;
    }
}

TEST(V311Picture, AnIntraPictureEndingAfterItsTrailerClearsTheFlag)
{
    // Find DC differences that make the picture end on a byte boundary right
    // after the 16 trailing bits, so no flag bit remains.
    for (int d = 0; d < 400; ++d) {
        // DC codes differ in length, so varying two differences, d % 20 for a luma and d / 20 for
        // a chroma block, changes the picture's total bit count until it is a multiple of 8.
        std::vector<V311Block> blocks = flatBlocks();
        blocks[0].dc = d % 20;
        blocks[4].dc = d / 20;
        V311PictureWriter w;
        w.intraHeader(4);
        w.intraMacroblock(0, false, blocks, 0);
        w.intraTrailer(-1);
        // Other lengths would be padded to a full byte, and the decoder could take a padding bit
        // for the flag.
        if (w.writer().bitCount() % 8 != 0) {
            continue;
        }
        V311Instance inst(16, 16);
        ASSERT_EQ(inst.decode(w.data()), TAVLON_OK);
        EXPECT_EQ(inst.st()->v311.rounding_alternation, 0);
        ASSERT_EQ(inst.decode(skippedPicture(1)), TAVLON_OK);
        // Two predicted pictures are needed. After the first, rounding is 0 with or without
        // alternation; only the second tells them apart, 1 with it and 0 without.
        ASSERT_EQ(inst.decode(skippedPicture(1)), TAVLON_OK);
        EXPECT_EQ(inst.st()->v311.rounding, 0);
        return;
    }
    FAIL() << "no DC difference ends the picture on a byte boundary";
}

TEST(V311Picture, SkippedMacroblocksCopyOnlyWhenTheyWereNotSkippedBefore)
{
    V311Instance inst(32, 16);
    std::vector<uint8_t> intra = flatIntraPicture(2, 4);
    ASSERT_EQ(inst.decode(intra), TAVLON_OK);
    decoder_instance* d = inst.get();
    const mp4_state* st = inst.st();
    // The first skipped picture copies the intra picture into the target.
    std::memset(d->interior[2].y, 7, 16);
    // Decoding writes to interior[2] and then exchanges it with interior[1]. The sevens lie in the
    // frame about to be written, so reading 128 afterwards shows that the skipped macroblock
    // really was copied.
    ASSERT_EQ(inst.decode(skippedPicture(2)), TAVLON_OK);
    EXPECT_EQ(inst.lumaAt(0, 0), 128);
    EXPECT_EQ(inst.lumaAt(31, 15), 128);
    EXPECT_EQ(st->mode_map[mode_index(st, 1, 0)], V311_MODE_SKIPPED);
    // Skipped again: the frames already agree, so nothing is copied.
    std::memset(d->interior[2].y, 7, 16);
    // After the exchange interior[2] is the older frame, which matches the newest one except for
    // the sevens just written. If they survive, the macroblock was not copied. The shortcut holds
    // only while both frames agree, hence the condition on the previous mode.
    ASSERT_EQ(inst.decode(skippedPicture(2)), TAVLON_OK);
    EXPECT_EQ(inst.lumaAt(0, 0), 7);
    EXPECT_EQ(inst.st()->mv_x[0][mode_index(st, 0, 0)], 0);
}

TEST(V311Picture, PredictionStaysInsideTheBorderedReference)
{
    // Against a model that samples the unbordered picture with clamped
    // coordinates: the limits and the extended border give the same samples.
    const int w = 48;
    const int h = 32;
    V311Instance inst(w, h);
    decoder_instance* d = inst.get();
    mp4_state* st = inst.st();
    std::mt19937 rng(311);
    const frame_planes& ref = d->interior[1];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ref.y[y * st->luma_stride + x] = static_cast<uint8_t>(rng());
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            ref.u[y * st->chroma_stride + x] = static_cast<uint8_t>(rng());
            ref.v[y * st->chroma_stride + x] = static_cast<uint8_t>(rng());
        }
    }
    // The borders are made after the planes are filled, since they repeat the edge samples. They
    // are 16 samples wide for luma and 8 for chroma.
    extend_edges(ref.y, w, h, st->luma_stride, 16);
    extend_edges(ref.u, w / 2, h / 2, st->chroma_stride, 8);
    extend_edges(ref.v, w / 2, h / 2, st->chroma_stride, 8);

    // Clamping stands for an endless border: a coordinate outside the plane reads the nearest edge
    // sample.
    auto sample = [](const uint8_t* plane, int stride, int pw, int ph, int x, int y) {
        x = x < 0 ? 0 : (x >= pw ? pw - 1 : x);
        y = y < 0 ? 0 : (y >= ph ? ph - 1 : y);
        return static_cast<int>(plane[y * stride + x]);
    };
    // Half-sample model with rounding control rc.
    auto predict = [&](const uint8_t* plane, int stride, int pw, int ph, int hx, int hy, int rc) {
        // The shift rounds down, so hx = -1 gives x = -1, and the odd bit then averages samples -1
        // and 0.
        const int x = hx >> 1;
        const int y = hy >> 1;
        const int a = sample(plane, stride, pw, ph, x, y);
        const int b = sample(plane, stride, pw, ph, x + 1, y);
        const int c = sample(plane, stride, pw, ph, x, y + 1);
        const int e = sample(plane, stride, pw, ph, x + 1, y + 1);
        // Rounding control lowers the rounding term by one. Samples 1 and 2 average to (1 + 2 + 1)
        // >> 1 = 2 when rc is 0 and to (1 + 2 + 0) >> 1 = 1 when it is 1.
        if ((hx & 1) && (hy & 1)) {
            return (a + b + c + e + 2 - rc) >> 2;
        }
        if (hx & 1) {
            return (a + b + 1 - rc) >> 1;
        }
        if (hy & 1) {
            return (a + c + 1 - rc) >> 1;
        }
        return a;
    };
    // The list mixes odd and even values, both ends of the range and values near the border width.
    // From macroblock 0, -63 points 31.5 samples outside, well past the 16-sample border, so the
    // decoder has to limit the position without changing the predicted samples.
    const int vectors[] = {-63, -40, -33, -31, -30, -1, 0, 1, 17, 31, 62, 63};
    for (int rc = 0; rc < 2; ++rc) {
        st->v311.rounding = rc;
        // This has to run before the table is filled, because the table copies the half-sample
        // functions chosen for rc.
        choose_halfpel_copies(st, rc);
        // reconMB_311 is called here without a picture decode, so the test fills its function
        // table. Entries 0 to 3 copy blocks and 4 to 7 whole macroblocks; within each group the
        // order is full sample, horizontal, vertical and both.
        copy_fn* k = st->v311.kernels;
        k[0] = funcs.CopyBlock;
        k[1] = st->copy_block_hor;
        k[2] = st->copy_block_ver;
        k[3] = st->copy_block_horver;
        k[4] = funcs.CopyMBlock;
        k[5] = st->copy_mblock_hor;
        k[6] = st->copy_mblock_ver;
        k[7] = st->copy_mblock_horver;
        for (int mby = 0; mby < 2; ++mby) {
            for (int mbx = 0; mbx < 3; ++mbx) {
                for (int mx : vectors) {
                    for (int my : vectors) {
                        for (int b = 0; b < 4; ++b) {
                            st->mv_x[b][mode_index(st, mbx, mby)] = mx;
                            st->mv_y[b][mode_index(st, mbx, mby)] = my;
                        }
                        // Reads interior[1] and writes interior[2] with no exchange, so the random
                        // reference stays in place for all the vectors.
                        reconMB_311(d, mbx, mby);
                        const frame_planes& cur = d->interior[2];
                        // The loops stop at the first differing sample, so a failing vector gives
                        // one message instead of hundreds.
                        bool same = true;
                        for (int y = 0; y < 16 && same; ++y) {
                            for (int x = 0; x < 16 && same; ++x) {
                                // Positions are in half samples: a macroblock is 16 samples wide,
                                // hence 32 * mbx, and each sample adds 2.
                                const int want = predict(ref.y, st->luma_stride, w, h, 32 * mbx + 2 * x + mx,
                                                         32 * mby + 2 * y + my, rc);
                                same = cur.y[(16 * mby + y) * st->luma_stride + 16 * mbx + x] == want;
                            }
                        }
                        // The chroma vector is derived from the full luma vector, not from a
                        // limited one, so the model would catch a decoder that limits before
                        // halving.
                        const int cmx = v311_chroma_vector(mx);
                        const int cmy = v311_chroma_vector(my);
                        for (int y = 0; y < 8 && same; ++y) {
                            for (int x = 0; x < 8 && same; ++x) {
                                const int hx = 16 * mbx + 2 * x + cmx;
                                const int hy = 16 * mby + 2 * y + cmy;
                                const int at = (8 * mby + y) * st->chroma_stride + 8 * mbx + x;
                                same = cur.u[at] == predict(ref.u, st->chroma_stride, w / 2, h / 2, hx, hy, rc) &&
                                       cur.v[at] == predict(ref.v, st->chroma_stride, w / 2, h / 2, hx, hy, rc);
                            }
                        }
                        EXPECT_TRUE(same) << "mb " << mbx << "," << mby << " vector " << mx << "," << my << " rc "
                                          << rc;
                    }
                }
            }
        }
    }
}

TEST(V311Picture, ACoefficientIndexPast63StopsThePicture)
{
    for (bool inter : {false, true}) {
        V311Instance inst(32, 16);
        ASSERT_EQ(inst.decode(flatIntraPicture(2, 4)), TAVLON_OK);
        // Finished pictures are exchanged by swapping frame pointers, so comparing addresses is
        // enough to see whether an exchange took place.
        const uint8_t* reference = inst.get()->interior[1].y;
        const int counter = inst.st()->picture_counter;
        V311PictureWriter w;
        if (inter) {
            w.predictedHeader(4, false);
            // Inter events start at index 0: run 40 reaches index 40, then run 30 counts from 41
            // and gives 71.
            w.interMacroblock(0b100000, 0, 0, {{{0, 40, 1, true}, {1, 30, 1, true}}});  // index 40, then 71
        } else {
            w.intraHeader(4);
            std::vector<V311Block> blocks = flatBlocks();
            // Intra events start at index 1: run 62 reaches index 63, the last valid one, and the
            // next event lands on 64 even with run 0.
            blocks[0].events = {{0, 62, 1, true}, {1, 0, 1}};  // index 63, then 64
            // With no coded neighbours code 32 gives pattern 32, so luma block 0 is the one block
            // with events.
            w.intraMacroblock(32, false, blocks, 32);
        }
        // This macroblock exists only to show that decoding stops: had it been reached, its mode
        // would have become V311_MODE_INTER.
        w.interMacroblock(0, 0, 0, {});
        testing::internal::CaptureStdout();
        EXPECT_EQ(inst.decode(w.data()), TAVLON_OK);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, inter ? "OOPS: blockInter_311: event index = 71\n" : "OOPS: blockIntra_311: event index = 64\n");
        // No exchange: the reference stays; the frame still counts.
        EXPECT_EQ(inst.get()->interior[1].y, reference);
        EXPECT_EQ(inst.st()->picture_counter, counter + 1);
        // The second macroblock was never reached.
        EXPECT_NE(inst.st()->mode_map[mode_index(inst.st(), 1, 0)], V311_MODE_INTER);
    }
}

TEST(V311Picture, RefusedPicturesLeaveTheReferences)
{
    V311Instance inst(16, 16);
    ASSERT_EQ(inst.decode(flatIntraPicture(1, 4)), TAVLON_OK);
    const uint8_t* reference = inst.get()->interior[1].y;
    // A copy by value, since the state itself may change with the next decode call.
    const v311_picture before = inst.st()->v311;
    // Each string starts with two bits of picture type and five of quantiser. In the last row type
    // 0 is an intra picture, whose header goes on with a five-bit slice value, here 23 for a
    // single slice.
    struct Case {
        const char* name;
        std::string bits;
    } cases[] = {
        {"type 2", "10" "00100" "1" "0" "0" "0"},
        {"type 3", "11" "00100" "1" "0" "0" "0"},
        {"quantiser 0", "00" "00000" "10111" "0" "0" "0"},
    };
    for (const Case& c : cases) {
        BitWriter w;
        // The extra ones put data after the header, so the refusal comes from the header's values
        // and not from a short frame.
        w.bits(c.bits).bits("1111111111111111");
        EXPECT_EQ(inst.decode(w.data()), TAVLON_NO_PICTURE) << c.name;
        EXPECT_EQ(inst.get()->interior[1].y, reference) << c.name;
        EXPECT_EQ(inst.st()->v311.rounding, before.rounding) << c.name;
        // The first two rows carry quantiser 4 themselves, so it is the row with quantiser 0 that
        // shows a refused header leaves the old value alone.
        EXPECT_EQ(inst.st()->quantizer, 4) << c.name;
    }
}

TEST(V311Picture, AFrameThatEndsEarlyStopsAtItsEnd)
{
    V311Instance inst(64, 64);
    ASSERT_EQ(inst.decode(flatIntraPicture(16, 4)), TAVLON_OK);
    const uint8_t* reference = inst.get()->interior[1].y;
    // Two bytes of a predicted picture: the header, then zeros past the end.
    V311PictureWriter w;
    w.predictedHeader(4, false);
    std::vector<uint8_t> data = w.data();
    // Cuts or pads the stream to exactly two bytes, too little for the 16 macroblocks of a 64 x 64
    // picture.
    data.resize(2);
    EXPECT_EQ(inst.decode(data), TAVLON_OK);
    EXPECT_EQ(inst.get()->interior[1].y, reference);
    // The macroblock count shows that the loop ended early, although the call still reports
    // success and the old reference remains.
    EXPECT_LT(inst.st()->mb_num, 16);
}

TEST(V311Picture, QuantiserStoreHoldsThePictureQuantiser)
{
    V311Instance inst(48, 32);
    ASSERT_EQ(inst.decode(flatIntraPicture(6, 9)), TAVLON_OK);
    TavlonFrameInfo info{};
    std::vector<uint8_t> data = flatIntraPicture(6, 9);
    // Calls tavlon() directly because V311Instance::decode passes no info structure.
    TavlonFrame frame = frameOf(data);
    ASSERT_EQ(tavlon(HANDLE, TAVLON_DECODE, &frame, &info), TAVLON_OK);
    EXPECT_EQ(info.intra, 1);
    // The stride is one more than the three macroblocks per row, so rows must be stepped by
    // row_stride and not by the picture's width in macroblocks.
    EXPECT_EQ(info.row_stride, 4);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(info.quant_store[row * info.row_stride + col], 9);
        }
    }
}

TEST(V311Picture, ExtendEdges)
{
    // A 10 x 3 plane with edge 16 is taken as 16 x 16.
    const int stride = 64;
    std::vector<uint8_t> buffer(static_cast<size_t>(stride) * 64, 0);
    // Leaves 16 rows and columns before the plane. The plane and its border then take up 0 to 47
    // of the buffer in each direction, and 48 to 63 must remain zero.
    uint8_t* plane = buffer.data() + 16 * stride + 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // All 16 x 16 samples are set although the call names 10 x 3, so samples between the
            // given and the raised size show whether they are kept. Values run from 1 to 166, so
            // none can be mistaken for the untouched zeros.
            plane[y * stride + x] = static_cast<uint8_t>(10 * y + x + 1);
        }
    }
    extend_edges(plane, 10, 3, stride, 16);
    auto at = [&](int x, int y) { return static_cast<int>(plane[y * stride + x]); };
    EXPECT_EQ(at(15, 0), 16);           // column 15 is inside the raised width
    EXPECT_EQ(at(16, 0), 16);           // the border repeats column 15
    EXPECT_EQ(at(31, 5), at(15, 5));
    EXPECT_EQ(at(-1, 7), at(0, 7));
    EXPECT_EQ(at(-16, 15), at(0, 15));
    EXPECT_EQ(at(4, -16), at(4, 0));   // rows above repeat row 0
    EXPECT_EQ(at(4, 31), at(4, 15));    // rows below repeat row 15
    EXPECT_EQ(at(-16, -16), at(0, 0));  // the four corners
    EXPECT_EQ(at(31, -1), at(15, 0));
    EXPECT_EQ(at(-5, 20), at(0, 15));
    EXPECT_EQ(at(20, 25), at(15, 15));
    // Nothing beyond the border is touched.
    for (int i = 0; i < 64; ++i) {
        // Column 48 and row 48 are the first ones past the right and lower border, where an
        // overrun by a single sample would show.
        EXPECT_EQ(buffer[static_cast<size_t>(i * stride + 48)], 0);
        EXPECT_EQ(buffer[static_cast<size_t>(48 * stride + i)], 0);
    }
}
