// Codec version 311 code readers: patterns, DC differences, coefficient
// events with their three escapes, vectors and the table selectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "V311Writer.h"
#include "codec/v311_codes.h"

using namespace codec_test;

namespace {

// A reader over the given bits followed by a filler the decoders must not touch.
struct Bits {
    // The length is taken before the filler is added, so consumedAll() compares with the code bits
    // alone. The 32 filler bits let a reader peek past the code, and a decoder that consumes one
    // bit too many or too few is noticed.
    explicit Bits(const std::string& text)
    {
        w.bits(text);
        bits = w.bitCount();
        w.bits("1011001110001111").bits("0101101011010010");
        data = w.data();
        br_init(&br, data.data(), static_cast<uint32_t>(data.size()));
    }
    // Whether exactly the given bits were consumed.
    bool consumedAll() const { return br_consumed(&br) == static_cast<int64_t>(bits); }

    BitWriter w;
    size_t bits = 0;
    std::vector<uint8_t> data;
    bit_reader br;
};

// Decodes one event with the chosen coefficient set. It returns the event by value and reports
// through the pointers whether the decoder accepted it and whether it stopped exactly at the end
// of the text.
coef_event decodeEvent(const std::string& text, v311_coef_decoder set, int* valid, bool* exact)
{
    Bits b(text);
    coef_event ev{};
    *valid = vld_event_311(&ev, &b.br, v311_coef_sets[set]);
    *exact = b.consumedAll();
    return ev;
}

// Gives the bit string for a value, the reverse of what the readers do, so the cases below can
// name a value and need not spell out its code.
const V311Codes& codes()
{
    return V311Codes::get();
}

}  // namespace

// The bit strings are written out, so this test does not depend on V311Codes. The inter patterns
// reach 127 = 64 + 63 and so need a seventh bit, while the intra cases go up to 63.
TEST(V311Codes, PatternCodes)
{
    struct Case {
        bool intra;
        const char* bits;
        uint32_t value;
    } cases[] = {
        {true, "1", 0},         {true, "0110", 60},      {true, "011100", 63},
        {false, "01", 0},       {false, "1000000", 64},  {false, "100101101010", 127},
    };
    for (const Case& c : cases) {
        Bits b(c.bits);
        EXPECT_EQ(c.intra ? getCBP_311_intra(&b.br) : getCBP_311_inter(&b.br), c.value) << c.bits;
        EXPECT_TRUE(b.consumedAll()) << c.bits;
    }
}

// A difference is coded as its magnitude followed by a sign bit, where 1 means negative.
// Magnitudes from 119 have no code of their own and follow the escape in 8 bits. For -130 the text
// is the escape of the tree, then 10000010, then 1.
TEST(V311Codes, DcDifferences)
{
    // Magnitude 0 has no sign bit.
    {
        Bits b("1");
        EXPECT_EQ(getDC_311_0_lum(&b.br), 0);
        EXPECT_TRUE(b.consumedAll());
    }
    struct Case {
        int32_t (*read)(bit_reader*);
        // Names the tree for the writer's side and has to belong to the reader in the same case,
        // otherwise the text is built from another tree's codes.
        const char* tree;
        int difference;
    } cases[] = {
        {getDC_311_0_lum, "lum0", 5},      {getDC_311_0_lum, "lum0", -1},     {getDC_311_1_lum, "lum1", 118},
        {getDC_311_0_chrom, "chrom0", -3}, {getDC_311_1_chrom, "chrom1", 40}, {getDC_311_0_lum, "lum0", 200},
        {getDC_311_1_lum, "lum1", -255},   {getDC_311_0_chrom, "chrom0", 119}, {getDC_311_1_chrom, "chrom1", -130},
    };
    for (const Case& c : cases) {
        const int magnitude = c.difference < 0 ? -c.difference : c.difference;
        // 118 is the largest magnitude looked up directly and 119 the smallest that takes the
        // escape. The cases include both.
        std::string text = magnitude >= 119 ? codes().dcEscape(c.tree) : codes().dc(c.tree, magnitude);
        if (magnitude >= 119) {
            for (int bit = 7; bit >= 0; --bit) {
                text += ((magnitude >> bit) & 1) ? '1' : '0';
            }
        }
        // A positive difference gets its sign bit too, a 0. Without it the reader would take the
        // first filler bit, which is 1, and return a negative value.
        text += c.difference < 0 ? '1' : '0';
        Bits b(text);
        EXPECT_EQ(c.read(&b.br), c.difference) << c.tree << " " << c.difference;
        EXPECT_TRUE(b.consumedAll()) << c.tree << " " << c.difference;
    }
    // The escape of dc_lum0_indices followed by 11001000 is 200.
    Bits b(codes().dcEscape("lum0") + "11001000" + "1");
    // 11001000 is 128 + 64 + 8 = 200, and the final 1 is the sign bit that makes it -200.
    EXPECT_EQ(getDC_311_0_lum(&b.br), -200);
}

// The literals are split into code and sign bit: "01" "1" is the code 01 with a negative sign. The
// sign applies to the level alone, so last and run come from the code.
TEST(V311Codes, OrdinaryEventsCarryASignBit)
{
    int valid = 0;
    bool exact = false;
    coef_event ev = decodeEvent("01" "1", V311_INTRA_LUM_0, &valid, &exact);
    EXPECT_EQ(valid, 1);
    EXPECT_TRUE(exact);
    EXPECT_EQ(ev.last, 0);
    EXPECT_EQ(ev.run, 0);
    EXPECT_EQ(ev.level, -1);
    ev = decodeEvent("1010" "0", V311_INTRA_LUM_0, &valid, &exact);
    EXPECT_EQ(ev.last, 1);
    EXPECT_EQ(ev.level, 1);
    // Intra chroma blocks read the inter codes: 11 of set 0 is (1, 0, 1).
    ev = decodeEvent("11" "0", V311_INTRA_CHROM_0, &valid, &exact);
    EXPECT_TRUE(exact);
    EXPECT_EQ(ev.last, 1);
    EXPECT_EQ(ev.run, 0);
    EXPECT_EQ(ev.level, 1);
}

// A level or run escape is followed by a second, ordinary code whose level or run is then raised
// by a limit from the tables, and the sign bit comes last. In the "level last" case the second
// code has level 1, the limit is 3 and the sign is 1, which gives -4. A fixed escape holds the
// numbers themselves: 1, 000011 and 10000000 are last 1, run 3 and level -128.
TEST(V311Codes, Escapes)
{
    struct Case {
        const char* name;
        v311_coef_decoder decoder;
        const char* set;
        std::string bits;
        int last, run, level;
    } cases[] = {
        // Fixed escape: last, 6 bits of run, 8 bits of two's complement level, no sign bit.
        {"fixed -128", V311_INTRA_LUM_0, "intra-0", codes().coefEscape("intra-0", "ESC_FIXED") + "1" "000011" "10000000",
         1, 3, -128},
        {"fixed 0", V311_INTER_10, "inter-10", codes().coefEscape("inter-10", "ESC_FIXED") + "0" "111111" "00000000",
         0, 63, 0},
        {"fixed 127", V311_INTER_0, "inter-0", codes().coefEscape("inter-0", "ESC_FIXED") + "0" "000000" "01111111",
         0, 0, 127},
        // Level escape: set 11 intra, second code 10 (0, 0, 1): 1 + levels[0] = 28.
        {"level 11", V311_INTRA_LUM_11, "intra-11", codes().coefEscape("intra-11", "ESC_LEVEL") + "10" "0", 0, 0, 28},
        {"level last", V311_INTER_11, "inter-11",
         codes().coefEscape("inter-11", "ESC_LEVEL") + codes().coef("inter-11", 1, 0, 1) + "1", 1, 0, -4},
        // Run escape of intra blocks: run + largest run of the level (14 for level 1 of set 11).
        {"run 11 level 1", V311_INTRA_LUM_11, "intra-11", codes().coefEscape("intra-11", "ESC_RUN") + "10" "0", 0, 14, 1},
        {"run 11 level 3", V311_INTRA_LUM_11, "intra-11",
         codes().coefEscape("intra-11", "ESC_RUN") + codes().coef("intra-11", 0, 4, 3) + "1", 0, 11, -3},
        // Run escape of inter blocks: run + largest run + 1 (largest run of level 2 in set 0 is 15).
        {"run inter 0 level 2", V311_INTER_0, "inter-0",
         codes().coefEscape("inter-0", "ESC_RUN") + codes().coef("inter-0", 0, 1, 2) + "0", 0, 17, 2},
        // The same codes in an intra chroma block take the intra rule.
        {"run chroma 0 level 2", V311_INTRA_CHROM_0, "inter-0",
         codes().coefEscape("inter-0", "ESC_RUN") + codes().coef("inter-0", 0, 1, 2) + "0", 0, 16, 2},
        {"run chroma 10 level 1", V311_INTRA_CHROM_10, "inter-10",
         codes().coefEscape("inter-10", "ESC_RUN") + codes().coef("inter-10", 1, 2, 1) + "0", 1, 2 + 36, 1},
    };
    for (const Case& c : cases) {
        int valid = 0;
        bool exact = false;
        const coef_event ev = decodeEvent(c.bits, c.decoder, &valid, &exact);
        EXPECT_EQ(valid, 1) << c.name;
        // The fixed escape has no sign bit, so a decoder that read one would take a filler bit and
        // fail here even if the event were right.
        EXPECT_TRUE(exact) << c.name;
        EXPECT_EQ(ev.last, c.last) << c.name;
        EXPECT_EQ(ev.run, c.run) << c.name;
        // Fixed escapes pass their level through unchanged, so a level of 0 is accepted as a valid
        // event.
        EXPECT_EQ(ev.level, c.level) << c.name;
    }
}

// After a level or run escape the second code has to be an ordinary one, and any of the three
// escapes in its place makes the event invalid. ESC_FIXED is missing from the first position
// because raw numbers follow it and not another code.
TEST(V311Codes, AnEscapeAfterAnEscapeIsCorrupt)
{
    for (const char* second : {"ESC_LEVEL", "ESC_RUN", "ESC_FIXED"}) {
        for (const char* first : {"ESC_LEVEL", "ESC_RUN"}) {
            // Starts at 1, so the expected 0 has to come from the decoder.
            int valid = 1;
            bool exact = false;
            const std::string bits = codes().coefEscape("inter-10", first) + codes().coefEscape("inter-10", second);
            const coef_event ev = decodeEvent(bits, V311_INTER_10, &valid, &exact);
            EXPECT_EQ(valid, 0) << first << " " << second;
            // Besides the return value, a run of -1 marks the event as unusable.
            EXPECT_EQ(ev.run, -1);
        }
    }
}

// Checks that each named function is tied to the right set. The three intra chroma readers use the
// same sets as the three inter readers. The code for (1, 1, 1) is taken from the expected set and
// followed by the sign bit 1, hence the level -1.
TEST(V311Codes, NamedDecodersReadTheirSets)
{
    struct Case {
        int (*decode)(coef_event*, bit_reader*);
        const char* set;
    } cases[] = {
        {vld_intra_dct_311_0_lum, "intra-0"},    {vld_intra_dct_311_10_lum, "intra-10"},
        {vld_intra_dct_311_11_lum, "intra-11"},  {vld_intra_dct_311_0_chrom, "inter-0"},
        {vld_intra_dct_311_10_chrom, "inter-10"}, {vld_intra_dct_311_11_chrom, "inter-11"},
        {vld_inter_dct_311_0, "inter-0"},        {vld_inter_dct_311_10, "inter-10"},
        {vld_inter_dct_311_11, "inter-11"},
    };
    for (const Case& c : cases) {
        Bits b(codes().coef(c.set, 1, 1, 1) + "1");
        coef_event ev{};
        EXPECT_EQ(c.decode(&ev, &b.br), 1) << c.set;
        EXPECT_TRUE(b.consumedAll()) << c.set;
        EXPECT_EQ(ev.last, 1);
        EXPECT_EQ(ev.run, 1);
        EXPECT_EQ(ev.level, -1);
    }
}

// An ordinary code gives both components at once and has no sign bit. After an escape each
// component follows in 6 bits with 32 added: 100000 is 32 - 32 = 0, 011111 is 31 - 32 = -1, and
// the range runs from -32 to 31.
TEST(V311Codes, VectorDifferences)
{
    struct Case {
        void (*read)(bit_reader*, int32_t*, int32_t*);
        std::string bits;
        int dx, dy;
    } cases[] = {
        {getMVdata_311_0, "1", 0, 0},
        {getMVdata_311_0, "0011", 0, -1},
        {getMVdata_311_1, "00", 0, 0},
        {getMVdata_311_1, "01010", 1, 0},
        // The escape of tree 1 followed by 100000 and 011111 is (0, -1).
        {getMVdata_311_1, "1011" "100000" "011111", 0, -1},
        {getMVdata_311_0, "00000000" "000000" "111111", -32, 31},
        {getMVdata_311_0, codes().mv(0, -13, -4), -13, -4},
        {getMVdata_311_1, codes().mv(1, -5, -11), -5, -11},
    };
    for (const Case& c : cases) {
        Bits b(c.bits);
        // 99 lies outside the range of an escaped component and is not expected in any case, so an
        // output the reader leaves unset is noticed.
        int32_t dx = 99;
        int32_t dy = 99;
        c.read(&b.br, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.bits;
        EXPECT_EQ(dy, c.dy) << c.bits;
        EXPECT_TRUE(b.consumedAll()) << c.bits;
    }
}

// The selector has one or two bits: 0 alone is set 0, 10 is set 1 and 11 is set 2. In the case
// "01" the reader has to stop after the first bit and leave the 1 unread.
TEST(V311Codes, TableSelectors)
{
    struct Case {
        const char* bits;
        int32_t set;
        int64_t consumed;
    } cases[] = {{"0", 0, 1}, {"01", 0, 1}, {"10", 1, 2}, {"11", 2, 2}};
    for (const Case& c : cases) {
        Bits b(c.bits);
        EXPECT_EQ(read_table_selector_311(&b.br), c.set) << c.bits;
        EXPECT_EQ(br_consumed(&b.br), c.consumed) << c.bits;
    }
}

// Every bit string decodes to some event or to a corrupt double escape, and
// every run stays within what the index check handles.
TEST(V311Codes, RandomBitsNeverLeaveTheTables)
{
    // A small generator with a fixed start value, so the 20000 strings are the same in each run.
    // Unsigned arithmetic wraps around by definition, and each byte comes from bits 16 to 23 of
    // the state.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        uint8_t bytes[8];
        for (uint8_t& byte : bytes) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(seed >> 16);
        }
        bit_reader br;
        br_init(&br, bytes, sizeof bytes);
        coef_event ev{};
        // The remainder goes through the coefficient sets in turn, so each one gets an equal share
        // of the strings, give or take one.
        const int valid = vld_event_311(&ev, &br, v311_coef_sets[i % V311_COEF_DECODERS]);
        // An invalid result is allowed, since random bits may hold a double escape. The limits on
        // run and level apply to accepted events.
        if (valid) {
            EXPECT_GE(ev.run, 0);
            EXPECT_LE(ev.run, 127);
            EXPECT_GE(ev.level, -255);
            EXPECT_LE(ev.level, 255);
        }
        // 64 is the whole buffer of 8 bytes, so one event may not use more bits than were
        // supplied.
        EXPECT_LE(br_consumed(&br), 64);
    }
}
