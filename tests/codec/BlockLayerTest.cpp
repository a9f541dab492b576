// Block and macroblock layer rules on hand-made bits: dequantisation, the
// coefficient escapes, DC and AC prediction, the flat residual shortcut, and
// the vectors with their median prediction and range.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "BitWriter.h"
#include "CodecTestSupport.h"
#include "codec/block_layer.h"
#include "codec/cpu_dispatch.h"
#include "codec/macroblock_layer.h"
#include "codec/picture_loop.h"

using namespace codec_test;

namespace {

// The code of the line whose fields after the code are `fields` in a table file.
std::string codeOf(const std::string& file, const std::string& fields)
{
    // Reads the code from the table file in the source tree instead of repeating its bits here. A
    // file that does not open gives no lines and ends in the failure below.
    std::ifstream in(std::string(ZEMB_SOURCE_DIR) + "/src/codec/tables/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t space = line.find(' ');
        // The rest of the line after the first space must equal fields exactly, so "0 0 1" does
        // not match a line ending in "0 0 10". The first matching line wins.
        if (space != std::string::npos && line.substr(space + 1) == fields) {
            return line.substr(0, space);
        }
    }
    // This failure does not stop the caller: the test goes on with an empty code and ends as
    // failed.
    ADD_FAILURE() << "no code for " << fields << " in " << file;
    return std::string();
}

int lumaIndex(const mp4_state* st, int bx, int by)
{
    // The prediction arrays have a border row above and a border column to the left, hence the two
    // + 1. bx and by count 8x8 blocks over the whole picture: block 0 of macroblock (1, 1) is (2,
    // 2), with (1, 2) to its left and (2, 1) above it.
    return (by + 1) * st->dc_stride + bx + 1;
}

class BlockBits : public ::testing::Test {
protected:
    BlockBits() : instance_(77, 64, 64) {}

    void SetUp() override
    {
        inst_ = instance_.get();
        ASSERT_NE(inst_, nullptr);
        st_ = inst_->state;
        st_->vop_coding_type = I_VOP;
        st_->quantizer = 4;
        st_->quant_type = 0;
        st_->use_intra_dc_vlc = 1;
        st_->vop_fcode_forward = 1;
        // Runs after the fields above are set, because it picks the coefficient decoders from the
        // state it is given. A test that replaces vld_inter or vld_intra has to put them back or
        // call this again.
        choose_coefficient_decoders(st_);
    }

    // Hands the bits to the instance's reader (zeros after them).
    bit_reader* load(const BitWriter& w)
    {
        // br_init gets a pointer into this buffer, so the buffer is a member and outlives the
        // call. The next load replaces it, so one reader position cannot be kept across two loads.
        bytes_ = w.data();
        bytes_.resize(bytes_.size() + 8, 0);
        br_init(inst_->reader, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
        return inst_->reader;
    }

    coef_event event(int (*vld)(coef_event*, bit_reader*, const decoder_tables*), const BitWriter& w)
    {
        coef_event ev{};
        // The return value goes to last_result_, so a test can check both the answer and the event
        // of the same call.
        last_result_ = vld(&ev, load(w), inst_->tables);
        return ev;
    }

    ScopedInstance instance_;
    decoder_instance* inst_ = nullptr;
    mp4_state* st_ = nullptr;
    std::vector<uint8_t> bytes_;
    int last_result_ = 0;
};

}  // namespace

TEST(BlockArithmetic, DcScalersFollowTheQuantiser)
{
    // The quantisers lie on both sides of the steps in the scaler rules. For luma these are 8 up
    // to 4, 2q up to 8, q + 8 up to 24 and 2q - 16 above: 8 gives 16, 9 gives 17, 24 gives 32 and
    // 25 gives 34.
    const struct {
        int q, luma, chroma;
    } cases[] = {{1, 8, 8}, {4, 8, 8}, {5, 10, 9}, {8, 16, 10}, {9, 17, 11}, {24, 32, 18}, {25, 34, 19}, {31, 46, 25}};
    for (const auto& c : cases) {
        EXPECT_EQ(dc_scaler_luma(c.q), c.luma) << c.q;
        EXPECT_EQ(dc_scaler_chroma(c.q), c.chroma) << c.q;
    }
}

TEST(BlockArithmetic, Dequantisation)
{
    // H.263 reconstruction is 2q|L| + q, less 1 when q is even, with the sign put back afterwards.
    // Level 1 gives 8 + 4 - 1 = 11 at quantiser 4 and 10 + 5 = 15 at quantiser 5, while level 0
    // stays 0.
    EXPECT_EQ(h263_dequantise(1, 4), 11);
    EXPECT_EQ(h263_dequantise(-1, 4), -11);
    EXPECT_EQ(h263_dequantise(1, 5), 15);
    EXPECT_EQ(h263_dequantise(-1, 5), -15);
    EXPECT_EQ(h263_dequantise(0, 5), 0);
    // The magnitude is (2|L| + 1) times the other two arguments, divided by 16: 3 * 1 * 16 / 16 =
    // 3 here and 5 * 3 * 16 / 16 = 15 on the next line. These two divide evenly, so only the third
    // case shows the rounding.
    EXPECT_EQ(mpeg_inter_dequantise(-1, 1, 16), -3);
    EXPECT_EQ(mpeg_inter_dequantise(2, 3, 16), 15);
    EXPECT_EQ(mpeg_inter_dequantise(-2, 3, 17), -16);  // -15.9 toward minus infinity
    EXPECT_EQ(modulated_quantiser(10), 33);
}

TEST_F(BlockBits, InterEscapesExtendLevelAndRun)
{
    const std::string esc = "0000011";
    BitWriter levelEscape;
    // After the escape, a 0 bit announces the level form: an ordinary code follows whose level is
    // raised by the largest level the table has for its last and run. The closing 1 is the sign
    // bit, so the sum comes out negative.
    levelEscape.bits(esc).bits("0").bits(codeOf("mpeg4-tcoef-inter.txt", "0 0 1")).bits("1");
    coef_event ev = event(vld_inter_dct, levelEscape);
    EXPECT_EQ(last_result_, 1);
    EXPECT_EQ(ev.last, 0);
    EXPECT_EQ(ev.run, 0);
    EXPECT_EQ(ev.level, -(1 + inst_->tables->lmax[1][0][0]));

    BitWriter runEscape;
    runEscape.bits(esc).bits("10").bits(codeOf("mpeg4-tcoef-inter.txt", "0 0 2")).bits("0");
    ev = event(vld_inter_dct, runEscape);
    // The second form, 10, lengthens the run instead. The code says run 0, and the longest run the
    // table has for level 2 (10) plus 1 is added, giving 11 with the level unchanged.
    EXPECT_EQ(ev.run, 10 + 1);
    EXPECT_EQ(ev.level, 2);

    BitWriter fixed;
    // The third form, 11, spells everything out: one bit of last, six of run, a marker, twelve of
    // level in two's complement, and another marker. The mask keeps the low twelve bits, so -100
    // is written as 3996.
    fixed.bits(esc).bits("11").put(1, 1).put(5, 6).marker().put(static_cast<uint32_t>(-100) & 0xFFF, 12).marker();
    ev = event(vld_inter_dct, fixed);
    EXPECT_EQ(ev.last, 1);
    EXPECT_EQ(ev.run, 5);
    EXPECT_EQ(ev.level, -100);

    BitWriter none;
    // Twelve zeros start no code, and load adds more zeros behind them. The decoder reports this
    // twice, by returning 0 and by a run of -1.
    none.put(0, 12);
    ev = event(vld_inter_dct, none);
    EXPECT_EQ(last_result_, 0);
    EXPECT_EQ(ev.run, -1);
}

TEST_F(BlockBits, ShortHeaderAndReversibleEscapes)
{
    BitWriter shortHeader;
    // In a short-header stream the escape has no form bits or markers: last, run and an 8-bit
    // level follow at once. The level is two's complement, so 200 reads as 200 - 256 = -56.
    shortHeader.bits("0000011").put(0, 1).put(3, 6).put(200, 8);
    coef_event ev = event(vld_shv_dct, shortHeader);
    EXPECT_EQ(ev.last, 0);
    EXPECT_EQ(ev.run, 3);
    EXPECT_EQ(ev.level, -56);

    BitWriter reversible;
    reversible.bits(codeOf("mpeg4-rvlc-intra.txt", "0 0 1")).bits("1");
    ev = event(rvld_intra_dct, reversible);
    EXPECT_EQ(ev.last, 0);
    EXPECT_EQ(ev.level, -1);

    BitWriter reversibleEscape;
    // The reversible escape carries an 11-bit magnitude with no sign of its own. The sign is the
    // last bit of the closing 00001, so 300 becomes -300.
    reversibleEscape.bits("0000").bits("1").put(1, 1).put(2, 6).marker().put(300, 11).marker().bits("00001");
    ev = event(rvld_intra_dct, reversibleEscape);
    EXPECT_EQ(ev.last, 1);
    EXPECT_EQ(ev.run, 2);
    EXPECT_EQ(ev.level, -300);
}

// The left and upper left values differ by 0, the upper left and above by 224. The smaller
// difference on the left side means the values change from row to row, so the block takes its DC
// from above.
TEST_F(BlockBits, DcIsPredictedFromAboveWhenTheLeftGradientIsFlatter)
{
    st_->mb_x = 1;
    st_->mb_y = 1;
    st_->ac_pred_flag = 0;
    st_->dc_lum[lumaIndex(st_, 1, 2)] = 1024;  // left
    st_->dc_lum[lumaIndex(st_, 1, 1)] = 1024;  // upper left
    st_->dc_lum[lumaIndex(st_, 2, 1)] = 800;   // above
    BitWriter w;
    w.bits("011");  // luma DC size 0
    load(w);
    // The third argument is 0 because no coefficient events follow the DC here. The tests that
    // write events after it pass 1.
    ASSERT_EQ(intra_block(inst_, 0, 0, nullptr), 1);
    EXPECT_EQ(st_->predict_dir, 1);
    EXPECT_EQ(st_->dc_lum[lumaIndex(st_, 2, 2)], 800);
    // interior[2] is the picture the block is written into, and macroblock (1, 1) begins 16 rows
    // down and 16 samples across.
    const uint8_t* picture = inst_->interior[2].y + 16 * st_->luma_stride + 16;
    // Quantiser 4 has a luma DC scaler of 8: the prediction is 800 / 8 = 100, the differential
    // adds 0, and the stored value is 100 * 8 = 800. A block with nothing but this DC is flat at
    // 800 / 8 = 100, so two opposite corners are enough.
    EXPECT_EQ(picture[0], 100);
    EXPECT_EQ(picture[7 * st_->luma_stride + 7], 100);
}

TEST_F(BlockBits, AcPredictionScalesByTheNeighboursQuantiser)
{
    st_->mb_x = 1;
    st_->mb_y = 1;
    st_->ac_pred_flag = 1;
    st_->dc_lum[lumaIndex(st_, 1, 2)] = 1024;
    st_->dc_lum[lumaIndex(st_, 1, 1)] = 1024;
    st_->dc_lum[lumaIndex(st_, 2, 1)] = 800;
    // The macroblock above was coded with quantiser 8 and this one uses 4. Levels taken from it
    // are therefore scaled by 8 / 4, so that 5, -3 and 1 become 10, -6 and 2.
    st_->quant_store[mb_index(st_, 1, 0)] = 8;
    // Each block has 16 entries in ac_lum, so the block index is multiplied by 16.
    int16_t* above = st_->ac_lum + static_cast<ptrdiff_t>(lumaIndex(st_, 2, 1)) * 16;
    above[0] = 5;
    above[1] = -3;
    above[2] = 1;  // 1 * 8 / 4 = 2
    BitWriter w;
    w.bits("011");
    load(w);
    // No coefficients are coded, so whatever is stored for this block afterwards comes from the
    // prediction alone.
    ASSERT_EQ(intra_block(inst_, 0, 0, nullptr), 1);
    const int16_t* own = st_->ac_lum + static_cast<ptrdiff_t>(lumaIndex(st_, 2, 2)) * 16;
    EXPECT_EQ(own[0], 10);
    EXPECT_EQ(own[1], -6);
    EXPECT_EQ(own[2], 2);
    // Prediction from above fills the first half of the block's entries. The second half has no
    // source here and must stay 0.
    EXPECT_EQ(own[8], 0);
}

TEST_F(BlockBits, FlatInterResidualEqualsTheTransform)
{
    // The portable forms go into a table of the test's own, so inter_block still runs with the
    // forms installed for this process and the two can be compared.
    function_table portable;
    fill_portable_functions(&portable);
    for (int level : {1, -1, 7, -40, 300, 2047, -2048}) {
        BitWriter w;
        // One fixed-length escape with last set and run 0 leaves the first coefficient as the only
        // one, which is the case the flat shortcut covers. The levels include both ends of the
        // 12-bit field.
        w.bits("0000011").bits("11").put(1, 1).put(0, 6).marker().put(static_cast<uint32_t>(level) & 0xFFF, 12).marker();
        st_->quantizer = 3;
        load(w);
        ASSERT_EQ(inter_block(inst_, 0), 1) << level;
        alignas(16) int16_t expected[64] = {};
        // At quantiser 3 the coefficient is 6|L| + 3 with the sign of the level, so level -2048
        // gives -12291, which still fits 16 bits.
        expected[0] = static_cast<int16_t>(h263_dequantise(level, 3));
        portable.idct_inter(expected);
        for (int i = 0; i < 64; ++i) {
            // inter_block leaves the residual in the reader's block array. All 64 positions are
            // compared, so a difference in rounding at a single one is found.
            ASSERT_EQ(inst_->reader->block[i], expected[i]) << "level " << level << " position " << i;
        }
    }
}

TEST_F(BlockBits, VectorsWrapIntoTheRangeOfTheFcode)
{
    st_->vop_coding_type = P_VOP;
    const std::string plus3 = codeOf("mpeg4-mvd.txt", "3");
    const std::string minus2 = codeOf("mpeg4-mvd.txt", "-2");
    const std::string plus32 = codeOf("mpeg4-mvd.txt", "32");

    // fcode 1: prediction 30 from the left neighbour plus 3 is 33, wrapped to -31.
    st_->mode_map[mode_index(st_, 0, 0)] = MB_INTER;
    // Block 1, the upper right one, is what the left neighbour offers as a candidate. In the first
    // row there is nothing above, so this vector alone is the prediction.
    st_->mv_x[1][mode_index(st_, 0, 0)] = 30;
    st_->mv_y[1][mode_index(st_, 0, 0)] = 0;
    BitWriter w;
    // The horizontal difference comes first, then the vertical one; the single bit 1 is the code
    // for a difference of 0. At fcode 1 components lie in -32..31, so 33 - 64 = -31.
    w.bits(plus3).bits("1");
    ASSERT_EQ(decode_vector(load(w), st_, inst_->tables, 1, 0, -1), 1);
    EXPECT_EQ(st_->mv_x[0][mode_index(st_, 1, 0)], -31);
    // Block number -1 decodes one vector for the whole macroblock, so all four block entries must
    // receive it. Blocks 0, 2 and 3 are sampled here.
    EXPECT_EQ(st_->mv_x[3][mode_index(st_, 1, 0)], -31);
    EXPECT_EQ(st_->mv_y[2][mode_index(st_, 1, 0)], 0);

    // fcode 2: code -2 with residual 1 is -4; the first macroblock predicts 0.
    st_->vop_fcode_forward = 2;
    BitWriter w2;
    // At fcode 2 one residual bit follows a nonzero code, and the magnitude is (2 - 1) * 2 + 1 + 1
    // = 4. The last bit is again a vertical difference of 0. Block number 2 sets that one block.
    w2.bits(minus2).bits("1").bits("1");
    ASSERT_EQ(decode_vector(load(w2), st_, inst_->tables, 0, 0, 2), 1);
    EXPECT_EQ(st_->mv_x[2][mode_index(st_, 0, 0)], -4);

    // fcode 7: a component beyond +-1024 fails the vector.
    st_->vop_fcode_forward = 7;
    BitWriter w3;
    // Six residual bits follow the code at fcode 7, giving 31 * 64 + 63 + 1 = 2048. Wrapped into
    // -2048..2047 this would be -2048, so the component is out of bounds either way.
    w3.bits(plus32).put(63, 6).bits("1");
    EXPECT_EQ(decode_vector(load(w3), st_, inst_->tables, 0, 0, -1), 0);
}

TEST_F(BlockBits, PredictionIsTheMedianOfTheAvailableCandidates)
{
    // Setting the mode matters as much as the vector: a neighbour whose mode is -2 is left out of
    // the prediction whatever vector it holds.
    auto setVector = [&](int mx, int my, int block, int x, int y) {
        st_->mode_map[mode_index(st_, mx, my)] = MB_INTER;
        st_->mv_x[block][mode_index(st_, mx, my)] = x;
        st_->mv_y[block][mode_index(st_, mx, my)] = y;
    };
    setVector(0, 1, 1, 2, 5);    // left of (1, 1)
    setVector(1, 0, 2, -4, 1);   // above
    setVector(2, 0, 2, 6, -3);   // above right
    // The last argument chooses the component. The horizontal candidates 2, -4 and 6 have the
    // median 2, the vertical ones 5, 1 and -3 the median 1.
    EXPECT_EQ(predict_vector(st_, 1, 1, 0, 0), 2);
    EXPECT_EQ(predict_vector(st_, 1, 1, 0, 1), 1);
    st_->mode_map[mode_index(st_, 2, 0)] = -2;  // one unavailable counts as 0
    // With the above right candidate replaced by 0, the medians are those of 2, -4, 0 and of 5, 1,
    // 0.
    EXPECT_EQ(predict_vector(st_, 1, 1, 0, 0), 0);
    EXPECT_EQ(predict_vector(st_, 1, 1, 0, 1), 1);
    st_->mode_map[mode_index(st_, 1, 0)] = -2;  // two unavailable: the third
    EXPECT_EQ(predict_vector(st_, 1, 1, 0, 0), 2);
    EXPECT_EQ(predict_vector(st_, 1, 1, 0, 1), 5);
    st_->mode_map[mode_index(st_, 0, 1)] = -2;  // none available
    EXPECT_EQ(predict_vector(st_, 1, 1, 0, 0), 0);
}

TEST(PictureLoop, PacketStartsMakeEarlierPositionsUnavailable)
{
    // The picture is 11 macroblocks wide and 9 high, so number 33 is 3 * 11 + 0 and number 69 is 6
    // * 11 + 3.
    ScopedInstance instance(78, 176, 144);
    mp4_state* st = instance.state();
    for (int y = 0; y < st->mb_height; ++y) {
        for (int x = 0; x < st->mb_width; ++x) {
            st->mode_map[mode_index(st, x, y)] = MB_INTRA;
        }
    }
    mark_unavailable(st, 33);  // row 3, column 0
    for (int x = 0; x < 11; ++x) {
        EXPECT_EQ(st->mode_map[mode_index(st, x, 2)], -2);
        EXPECT_EQ(st->mode_map[mode_index(st, x, 3)], MB_INTRA);
    }
    // Marking goes back one row and no further, since prediction reaches only the row above.
    EXPECT_EQ(st->mode_map[mode_index(st, 0, 1)], MB_INTRA);
    mark_unavailable(st, 69);  // row 6, column 3
    for (int x = 0; x < 11; ++x) {
        EXPECT_EQ(st->mode_map[mode_index(st, x, 5)], -2);
        // Columns 0 to 2 of row 6 come before the packet start and are marked; the start itself
        // and what follows keep their mode.
        EXPECT_EQ(st->mode_map[mode_index(st, x, 6)], x < 3 ? -2 : MB_INTRA);
    }
    // A macroblock right of the packet start in its row predicts nothing from the left.
    EXPECT_EQ(predict_vector(st, 3, 6, 0, 0), 0);
}

namespace {

// One line of a coefficient table: the code without its sign bit, and the event it stands for.
struct TableCode {
    std::string bits;
    int last, run, level;
};

std::vector<TableCode> tableCodes(const std::string& file)
{
    std::vector<TableCode> codes;
    std::ifstream in(std::string(ZEMB_SOURCE_DIR) + "/src/codec/tables/" + file);
    std::string line;
    while (std::getline(in, line)) {
        // The escape line stands for no event, so it is left out; the block makers below write the
        // escape themselves.
        if (line.empty() || line[0] == '#' || line.find("ESC") != std::string::npos) {
            continue;
        }
        std::istringstream fields(line);
        TableCode c;
        if (fields >> c.bits >> c.last >> c.run >> c.level) {
            codes.push_back(c);
        }
    }
    return codes;
}

// A block of random events in every form: ordinary codes and the three
// escapes, the last one with last set.
BitWriter randomBlock(const std::vector<TableCode>& codes, std::mt19937& rng)
{
    BitWriter w;
    // One to twelve events. The generator's seed is fixed by the caller, so a failing round comes
    // back with the same bits on the next run.
    const int events = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < events; ++i) {
        const bool final = i == events - 1;
        std::vector<const TableCode*> fitting;
        for (const TableCode& c : codes) {
            // Only the final event may have last set, or decoding would stop early. Runs below 4
            // keep twelve events within 12 * 4 = 48 positions; only the run escape can go past the
            // block's end. codes needs such entries for both values of last, as the choice below
            // divides by their number.
            if ((c.last == 1) == final && c.run < 4) {
                fitting.push_back(&c);
            }
        }
        const TableCode& c = *fitting[rng() % fitting.size()];
        switch (rng() % 5) {
        case 0:
            w.bits("0000011").bits("0").bits(c.bits).put(rng() & 1, 1);
            break;
        case 1:
            w.bits("0000011").bits("10").bits(c.bits).put(rng() & 1, 1);
            break;
        case 2:
            w.bits("0000011").bits("11").put(final ? 1 : 0, 1).put(rng() % 4, 6).marker();
            // Levels run from -2000 to 2000 and include 0, which no ordinary table code can
            // express.
            w.put(static_cast<uint32_t>(static_cast<int>(rng() % 4001) - 2000) & 0xFFF, 12).marker();
            break;
        default:
            w.bits(c.bits).put(rng() & 1, 1);
            break;
        }
    }
    // The zeros at the end give the reader something to look ahead into after the final event.
    return w.put(0, 32);
}

// Decodes just as vld_inter_dct does but has another address, so code that recognises the decoder
// by its pointer does not recognise this one and has to call it.
int inter_through_pointer(coef_event* ev, bit_reader* br, const decoder_tables* t)
{
    return vld_inter_dct(ev, br, t);
}

int intra_through_pointer(coef_event* ev, bit_reader* br, const decoder_tables* t)
{
    return vld_intra_dct(ev, br, t);
}

}  // namespace

TEST_F(BlockBits, InlineCodeReaderAgreesWithTheDecoderFunctions)
{
    const std::vector<TableCode> inter = tableCodes("mpeg4-tcoef-inter.txt");
    const std::vector<TableCode> intra = tableCodes("mpeg4-tcoef-intra.txt");
    std::mt19937 rng(5);
    st_->quantizer = 5;
    st_->mb_x = 1;
    st_->mb_y = 1;
    int decoded = 0;
    for (int round = 0; round < 300; ++round) {
        // Inter blocks, H.263 and MPEG dequantisation.
        st_->quant_type = round & 1;
        const BitWriter interBits = randomBlock(inter, rng);
        int results[2];
        int64_t consumed[2];
        std::vector<int16_t> blocks[2];
        for (int path = 0; path < 2; ++path) {
            // Path 0 installs the decoder itself and path 1 the wrapper. Both read the same bits,
            // so any difference comes from the way the codes are read.
            st_->vld_inter = path == 0 ? vld_inter_dct : inter_through_pointer;
            bit_reader* br = load(interBits);
            results[path] = inter_block(inst_, 0);
            consumed[path] = br_consumed(br);
            blocks[path].assign(br->block, br->block + 64);
        }
        ASSERT_EQ(results[0], results[1]) << "inter round " << round;
        decoded += results[0];
        // A refused block needs only the same answer from both paths. What it had read or stored
        // by then is not compared.
        if (results[0]) {
            ASSERT_EQ(consumed[0], consumed[1]) << "inter round " << round;
            ASSERT_TRUE(blocks[0] == blocks[1]) << "inter round " << round;
        }

        // Intra blocks into the picture, without and with AC prediction.
        st_->quant_type = 0;
        // The flag changes every second round: off in rounds 0 and 1, on in 2 and 3.
        st_->ac_pred_flag = (round >> 1) & 1;
        BitWriter intraBits;
        intraBits.bits("011");  // DC size 0
        const BitWriter coefficients = randomBlock(intra, rng);
        // The coefficients are copied bytewise behind the three DC bits, so they no longer start
        // on a byte boundary.
        for (uint8_t byte : coefficients.data()) {
            intraBits.put(byte, 8);
        }
        std::vector<uint8_t> pictures[2];
        for (int path = 0; path < 2; ++path) {
            st_->vld_intra = path == 0 ? vld_intra_dct : intra_through_pointer;
            bit_reader* br = load(intraBits);
            results[path] = intra_block(inst_, 0, 1, nullptr);
            consumed[path] = br_consumed(br);
            // The samples are copied out at once, because the other path writes its block to the
            // same place.
            const uint8_t* p = inst_->interior[2].y + 16 * st_->luma_stride + 16;
            for (int y = 0; y < 8; ++y) {
                pictures[path].insert(pictures[path].end(), p + y * st_->luma_stride, p + y * st_->luma_stride + 8);
            }
        }
        ASSERT_EQ(results[0], results[1]) << "intra round " << round;
        if (results[0]) {
            ASSERT_EQ(consumed[0], consumed[1]) << "intra round " << round;
            ASSERT_TRUE(pictures[0] == pictures[1]) << "intra round " << round;
        }
    }
    st_->vld_inter = vld_inter_dct;
    st_->vld_intra = vld_intra_dct;
    // Two paths that refused everything would agree as well. More than half of the 300 inter
    // rounds must really decode for the comparison to mean something.
    EXPECT_GT(decoded, 150);
}

namespace {

int short_header_through_pointer(coef_event* ev, bit_reader* br, const decoder_tables* t)
{
    return vld_shv_dct(ev, br, t);
}

// A short-header block of random events: inter table codes and escapes with
// an 8-bit level (0 and -128 included), the last one with last set.
BitWriter randomShortHeaderBlock(const std::vector<TableCode>& codes, std::mt19937& rng)
{
    BitWriter w;
    const int events = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < events; ++i) {
        const bool final = i == events - 1;
        // About one event in four is an escape with run 0 to 4 and any 8-bit level; the value 128
        // stands for -128.
        if (rng() % 4 == 0) {
            w.bits("0000011").put(final ? 1 : 0, 1).put(rng() % 5, 6).put(rng() % 256, 8);
            continue;
        }
        std::vector<const TableCode*> fitting;
        for (const TableCode& c : codes) {
            if ((c.last == 1) == final && c.run < 4) {
                fitting.push_back(&c);
            }
        }
        w.bits(fitting[rng() % fitting.size()]->bits).put(rng() & 1, 1);
    }
    return w.put(0, 32);
}

}  // namespace

TEST_F(BlockBits, InlineShortHeaderReaderAgreesWithTheDecoderFunction)
{
    const std::vector<TableCode> inter = tableCodes("mpeg4-tcoef-inter.txt");
    std::mt19937 rng(11);
    st_->short_video_header = 1;
    st_->quant_type = 0;
    st_->quantizer = 6;
    st_->mb_x = 1;
    st_->mb_y = 1;
    int decoded = 0;
    for (int round = 0; round < 300; ++round) {
        const BitWriter bits = randomShortHeaderBlock(inter, rng);
        // Even rounds test inter blocks and odd rounds intra blocks. blocks holds residuals in the
        // first case and picture samples in the second.
        const bool intra = round & 1;
        int results[2];
        int64_t consumed[2];
        std::vector<int16_t> blocks[2];
        for (int path = 0; path < 2; ++path) {
            const vld_fn vld = path == 0 ? vld_shv_dct : short_header_through_pointer;
            // A short-header stream uses one coefficient table for both kinds of block, so both
            // pointers get the same function.
            st_->vld_inter = st_->vld_intra = vld;
            BitWriter w;
            if (intra) {
                // Here the intra DC is eight plain bits, with no size code before it and no
                // prediction.
                w.put(100, 8);  // intra DC
            }
            for (uint8_t byte : bits.data()) {
                w.put(byte, 8);
            }
            bit_reader* br = load(w);
            results[path] = intra ? intra_block(inst_, 0, 1, nullptr) : inter_block(inst_, 0);
            consumed[path] = br_consumed(br);
            if (intra) {
                const uint8_t* p = inst_->interior[2].y + 16 * st_->luma_stride + 16;
                for (int y = 0; y < 8; ++y) {
                    blocks[path].insert(blocks[path].end(), p + y * st_->luma_stride, p + y * st_->luma_stride + 8);
                }
            } else {
                blocks[path].assign(br->block, br->block + 64);
            }
        }
        ASSERT_EQ(results[0], results[1]) << "round " << round;
        decoded += results[0];
        if (results[0]) {
            ASSERT_EQ(consumed[0], consumed[1]) << "round " << round;
            ASSERT_TRUE(blocks[0] == blocks[1]) << "round " << round;
        }
    }
    // The flag is cleared first, because the call after it chooses the decoders from the state and
    // replaces the pointers set in the loop.
    st_->short_video_header = 0;
    choose_coefficient_decoders(st_);
    EXPECT_GT(decoded, 150);
}

TEST_F(BlockBits, AnEscapedZeroLevelLeavesItsIntraCoefficientZero)
{
    // The fixed-length escape can code level 0; H.263 dequantisation keeps it
    // 0 whether or not AC prediction is on, so the block stays flat (at
    // quantiser 31 a stray 2q L + 31 would show).
    st_->quantizer = 31;
    st_->mb_x = 1;
    st_->mb_y = 1;
    for (int acPrediction : {0, 1}) {
        st_->ac_pred_flag = acPrediction;
        BitWriter w;
        w.bits("011");  // luma DC size 0
        // The only event has run 4 and level 0, so a wrong value would land on the fifth AC
        // coefficient and show as a pattern across the block.
        w.bits("0000011").bits("11").put(1, 1).put(4, 6).marker().put(0, 12).marker();
        load(w);
        ASSERT_EQ(intra_block(inst_, 0, 1, nullptr), 1);
        const uint8_t* p = inst_->interior[2].y + 16 * st_->luma_stride + 16;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Compared with the block's own first sample, since the DC level depends on the
                // neighbours and does not matter here.
                EXPECT_EQ(p[y * st_->luma_stride + x], p[0]) << "AC prediction " << acPrediction << ", " << x << "," << y;
            }
        }
    }
}

TEST_F(BlockBits, DcDifferentialsOfEverySizeAndBitsThatStartNoCode)
{
    // Every DC size code of both tables with the largest, the smallest and a
    // middle differential of its size (and the marker above 8), then bits.
    for (int block : {0, 4}) {
        const std::string file = block < 4 ? "mpeg4-dc-size-luma.txt" : "mpeg4-dc-size-chroma.txt";
        for (int size = 0; size <= 12; ++size) {
            const std::string code = codeOf(file, std::to_string(size));
            for (uint32_t value : {0u, 1u, (1u << size) - 1, 1u << (size > 0 ? size - 1 : 0)}) {
                // Changes a value only at size 0, where no differential bits exist and 1 has to
                // become 0.
                value &= size ? (1u << size) - 1 : 0;
                BitWriter w;
                w.bits(code);
                if (size) {
                    w.put(value, size);
                }
                if (size > 8) {
                    w.marker();
                }
                // Bits that are not all zero follow, so reading too far would change the result.
                w.put(0x5A5A5, 20);
                bit_reader* br = load(w);
                // A leading 1 bit means the value is positive as it stands; otherwise 2^size - 1
                // is taken off. At size 3 the bits 101 give 5 and 010 gives 2 - 7 = -5. Size 0 is
                // handled first, as the shift by size - 1 would be negative.
                const int32_t expected = size == 0 ? 0
                                         : (value >> (size - 1)) ? static_cast<int32_t>(value)
                                                                  : static_cast<int32_t>(value) - ((1 << size) - 1);
                EXPECT_EQ(read_intra_dc_differential(br, block), expected) << file << " size " << size;
                EXPECT_EQ(br_consumed(br), static_cast<int64_t>(code.size()) + size + (size > 8 ? 1 : 0))
                    << file << " size " << size;
            }
        }
    }
    // Twelve zeros start no luma code (size 0 from nothing) and no chroma
    // code (size 3 from two bits).
    BitWriter zeros;
    zeros.put(0, 32);
    EXPECT_EQ(read_intra_dc_differential(load(zeros), 0), 0);
    EXPECT_EQ(br_consumed(inst_->reader), 0);
    // The two bits 00 are the chroma code for size 3, and the three zeros after it give 0 - 7 =
    // -7, so five bits are used.
    EXPECT_EQ(read_intra_dc_differential(load(zeros), 4), -7);
    EXPECT_EQ(br_consumed(inst_->reader), 5);
}
