// The generated lookup structures decode every code of the code tables in
// src/codec/tables, and bit strings that start no code are reported so.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "codec/vlc_tables.h"

using namespace codec_test;

namespace {

// One line of a table file, split at white space. In the code tables `code` is a string of 0 and 1
// characters. In the limit tables the same member holds a label such as LMAX or the name of a
// list, so what the fields mean depends on the file.
struct Row {
    std::string code;
    std::vector<std::string> fields;
};

// A file that cannot be opened is recorded as a failure here and gives an empty result. The loops
// over rows in the tests then have nothing to check, so this expectation is what reports a missing
// table.
std::vector<Row> loadTable(const std::string& name)
{
    std::ifstream in(std::string(ZEMB_SOURCE_DIR) + "/src/codec/tables/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // A trailing remark is cut before the line is split, so "0110 3 # note" gives the code
        // 0110 and the single field 3.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream tokens(line);
        Row row;
        // White space alone, also when it stands before a cut remark, yields no token and makes no
        // row.
        if (!(tokens >> row.code)) {
            continue;
        }
        std::string field;
        while (tokens >> field) {
            row.fields.push_back(field);
        }
        rows.push_back(row);
    }
    return rows;
}

// The code followed by filler bits, with a reader over it.
struct CodeReader {
    // The lookups peek a fixed number of bits, often more than the code has, so the filler gives
    // those extra positions a known value. The default adds 28 bits twice, 56 in total. Passing an
    // empty tail leaves just the given bits. The reader is set up over the storage of `bytes`, so
    // that member has to live as long as `br` is used.
    CodeReader(const std::string& code, const std::string& tail = "1010011100101101001110010110")
    {
        BitWriter w;
        w.bits(code).bits(tail).bits(tail);
        bytes = w.data();
        br_init(&br, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint8_t> bytes;
    bit_reader br;
};

// Throws when the field is missing or does not start with a number. The tests therefore look for
// words such as ESC and STUFFING before they ask for a number.
int fieldInt(const Row& r, size_t i)
{
    return std::stoi(r.fields.at(i));
}

// The next 12 bits choose the table by size: the more zeros a code starts with, the finer the
// index. From 512 the top 7 bits count, from 128 the top 10, from 8 the full 12. Each subtraction
// makes its table start at 0: 512 / 32 - 16, 128 / 4 - 32 and 8 - 8 are all 0. Nothing is
// consumed, so callers compare the length stored in the entry with the length of the code.
vlc_pair coefficientLookup(bit_reader* br, const vlc_pair* t1, const vlc_pair* t2, const vlc_pair* t3)
{
    const uint32_t v = br_show(br, 12);
    if (v >= 512) {
        return t1[v / 32 - 16];
    }
    if (v >= 128) {
        return t2[v / 4 - 32];
    }
    if (v >= 8) {
        return t3[v - 8];
    }
    // Values 0 to 7 lie below the third table. The length of 0 tells the caller that no code
    // starts here.
    return {VLC_INVALID, 0};
}

// compare() clips the range to what `bits` has left, so a code longer than the string compares
// unequal and does not throw.
bool isPrefixOf(const std::string& code, const std::string& bits)
{
    return bits.compare(0, code.size(), code) == 0;
}

// Draws one bit per call from the caller's generator and advances it. With the fixed seeds used
// below, each run tests the same strings, so a failure can be repeated.
std::string randomBits(std::mt19937& rng, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>('0' + (rng() & 1));
    }
    return s;
}

}  // namespace

// Peeks as many bits as the table index needs, 9 for the first two tables and 6 for the last, and
// compares value and length of the entry found there. The short codes that begin with 1 lie above
// the tables' index range, so for them the test pins down the row itself.
TEST(CodeTables, MacroblockCodes)
{
    for (const Row& r : loadTable("mpeg4-mcbpc-intra.txt")) {
        CodeReader c(r.code);
        // Both tables are checked from a 9-bit peek. The intra table is indexed without the lowest
        // 3 bits, so its index covers the first 6 bits of the code.
        const uint32_t v = br_show(&c.br, 9);
        if (r.fields[0] == "STUFFING") {
            // The intra table has no value of its own for stuffing and holds the invalid mark,
            // while the inter table below returns MCBPC_STUFFING.
            EXPECT_EQ(MCBPCtabIntra_data[v >> 3].value, VLC_INVALID);
            continue;
        }
        // The first field sits in the low four bits and the second starts at bit 4: fields 4 and 2
        // give 4 | 32 = 36.
        const int want = fieldInt(r, 0) | (fieldInt(r, 1) << 4);
        // 256 is the top one of the 9 bits, so the code starts with 1. The one code allowed to do
        // so is "1" itself, which has to stand for the value 3 here and for 0 in the inter table.
        if (v >= 256) {
            EXPECT_EQ(r.code, "1");
            EXPECT_EQ(want, 3);
        } else {
            EXPECT_EQ(MCBPCtabIntra_data[v >> 3].value, want) << r.code;
            EXPECT_EQ(MCBPCtabIntra_data[v >> 3].length, static_cast<int>(r.code.size())) << r.code;
        }
    }
    for (const Row& r : loadTable("mpeg4-mcbpc-inter.txt")) {
        CodeReader c(r.code);
        const uint32_t v = br_show(&c.br, 9);
        const int want = r.fields[0] == "STUFFING" ? MCBPC_STUFFING : fieldInt(r, 0) | (fieldInt(r, 1) << 4);
        if (v >= 256) {
            EXPECT_EQ(r.code, "1");
            EXPECT_EQ(want, 0);
        } else {
            EXPECT_EQ(MCBPCtabInter_data[v].value, want) << r.code;
            EXPECT_EQ(MCBPCtabInter_data[v].length, static_cast<int>(r.code.size())) << r.code;
        }
    }
    // Index 0 means nine zero bits, which start no code, hence the length 0.
    EXPECT_EQ(MCBPCtabInter_data[0].length, 0);
    for (const Row& r : loadTable("mpeg4-cbpy.txt")) {
        CodeReader c(r.code);
        const uint32_t v = br_show(&c.br, 6);
        // 48 is 110000 in binary, so both leading bits are set and the code has to be "11" with
        // the value 15. Smaller values are looked up in the table.
        if (v >= 48) {
            EXPECT_EQ(fieldInt(r, 0), 15);
            EXPECT_EQ(r.code, "11");
        } else {
            EXPECT_EQ(CBPYtab_data[v].value, fieldInt(r, 0)) << r.code;
            EXPECT_EQ(CBPYtab_data[v].length, static_cast<int>(r.code.size())) << r.code;
            // The two fields of a row are complements in four bits and add up to 15: a 12 in the
            // first goes with a 3 in the second.
            EXPECT_EQ(15 - fieldInt(r, 0), fieldInt(r, 1));
        }
    }
    // The peeks 000000 and 000001 start no code, so both entries carry the invalid mark.
    EXPECT_EQ(CBPYtab_data[0].value, VLC_INVALID);
    EXPECT_EQ(CBPYtab_data[1].value, VLC_INVALID);
}

// The leading bit is read on its own: a 1 is the complete code for difference 0. For the other
// codes, the 12 bits after that bit choose one of three tables, in the same way as
// coefficientLookup().
TEST(CodeTables, MotionVectorCodes)
{
    int seen = 0;
    for (const Row& r : loadTable("mpeg4-mvd.txt")) {
        CodeReader c(r.code);
        if (br_get1(&c.br)) {
            EXPECT_EQ(r.code, "1");
            EXPECT_EQ(fieldInt(r, 0), 0);
            continue;
        }
        const uint32_t v = br_show(&c.br, 12);
        const vlc_pair p = v >= 512 ? MVtab0_data[(v >> 8) - 2] : v >= 128 ? MVtab1_data[(v >> 2) - 32] : MVtab2_data[v - 4];
        ASSERT_GE(v, 4u) << r.code;
        EXPECT_EQ(p.value, fieldInt(r, 0)) << r.code;
        // The stored length leaves out the leading 0 that was already read, so one is added to get
        // the length of the full code.
        EXPECT_EQ(p.length + 1, static_cast<int>(r.code.size())) << r.code;
        ++seen;
    }
    // Counts the codes other than "1". It also fails when the table could not be loaded, which the
    // loop alone would not show.
    EXPECT_EQ(seen, 64);
}

// Both coefficient tables pack three fields into one value, and the two kinds differ in where the
// middle field starts. Each code is looked up through coefficientLookup() with the three tables of
// its kind.
TEST(CodeTables, CoefficientCodes)
{
    struct Kind {
        const char* file;
        int runShift;
        const vlc_pair *t1, *t2, *t3;
    } kinds[] = {{"mpeg4-tcoef-intra.txt", 6, tableB16_1_data, tableB16_2_data, tableB16_3_data},
                 {"mpeg4-tcoef-inter.txt", 4, tableB17_1_data, tableB17_2_data, tableB17_3_data}};
    for (const Kind& k : kinds) {
        const std::vector<Row> rows = loadTable(k.file);
        EXPECT_EQ(rows.size(), 103u);
        for (const Row& r : rows) {
            CodeReader c(r.code);
            const vlc_pair p = coefficientLookup(&c.br, k.t1, k.t2, k.t3);
            EXPECT_EQ(p.length, static_cast<int>(r.code.size())) << r.code;
            if (r.fields[0] == "ESC") {
                EXPECT_EQ(p.value, TCOEF_ESCAPE);
                continue;
            }
            // Fields 1, 2 and 3 give 4096 + 128 + 3 = 4227 with the intra shift of 6, and 4096 +
            // 32 + 3 = 4131 with the inter shift of 4.
            const int want = (fieldInt(r, 0) << 12) | (fieldInt(r, 1) << k.runShift) | fieldInt(r, 2);
            EXPECT_EQ(p.value, want) << k.file << " " << r.code;
        }
        // Nine zeros leave at most 7 in a 12-bit peek. With the filler 101 the value is 5, below
        // the range of the third table.
        CodeReader nine("000000000");
        EXPECT_EQ(coefficientLookup(&nine.br, k.t1, k.t2, k.t3).length, 0);
    }
}

// Here the first token of a row is a label, not a bit string. It selects the array in the first
// file and names the list in the second.
TEST(CodeTables, EscapeLimits)
{
    for (const Row& r : loadTable("mpeg4-lmax-rmax.txt")) {
        const int kind = r.fields[0] == "intra" ? 0 : 1;
        const int last = fieldInt(r, 1);
        const int index = fieldInt(r, 2);
        const int value = fieldInt(r, 3);
        if (r.code == "LMAX") {
            EXPECT_EQ(mpeg4_lmax[kind][last][index], value);
        } else {
            EXPECT_EQ(mpeg4_rmax[kind][last][index], value);
        }
    }
    EXPECT_EQ(mpeg4_rmax[1][0][2], 10);
    std::map<std::string, std::vector<int>> limits;
    for (const Row& r : loadTable("v311-limits.txt")) {
        // The values are collected by list name in file order, so the order of the rows decides
        // which array index each one is compared with.
        limits[r.code].push_back(fieldInt(r, 1));
    }
// V311_LIMIT_TABLES applies this check to its lists. The name serves as the array, as the prefix
// of its _size constant and as the key into `limits`, so it has to match the first column of the
// file. A name the file lacks gives an empty list, and the size comparison then stops the test
// before the loop reads from it.
#define CHECK_LIMIT(name) \
    ASSERT_EQ(name##_size, static_cast<int32_t>(limits[#name].size())) << #name; \
    for (int32_t i = 0; i < name##_size; ++i) { \
        EXPECT_EQ(name[i], limits[#name][static_cast<size_t>(i)]) << #name << "[" << i << "]"; \
    }
    V311_LIMIT_TABLES(CHECK_LIMIT)
#undef CHECK_LIMIT
    EXPECT_EQ(intra_mb_levels_11[0] + 1, 28);
    // The entry holds 13, one less than the amount a run escape adds for level 1 of this set:
    // V311CodesTest expects run 0 to become 14.
    EXPECT_EQ(intra_mb_runs_11[1] + 1, 14);
}

// Works in two passes for each tree. First each listed code has to give its value and consume
// exactly its own length. Then random strings confirm that a decoded value belongs to the code
// that was consumed, and that strings outside the list give TREE_INVALID_VALUE where the tree has
// gaps. `complete` says that any string of bits starts some code.
TEST(CodeTables, ValueTrees)
{
    struct Tree {
        const char* file;
        const uint32_t* tree;
        bool complete;
        int escapeBits;  // bits of magnitude after an escape code
    } trees[] = {
        {"mpeg4-dc-size-luma.txt", dc_size_lum_indices, false, 0},
        {"mpeg4-dc-size-chroma.txt", dc_size_chrom_indices, false, 0},
        {"mpeg4-sprite-trajectory.txt", dmv_length_indices, false, 0},
        {"v311-cbp-intra.txt", cbp_intra_indices, true, 0},
        {"v311-cbp-inter.txt", cbp_inter_indices, true, 0},
        {"v311-dc-lum0.txt", dc_lum0_indices, true, 8},
        {"v311-dc-lum1.txt", dc_lum1_indices, true, 8},
        {"v311-dc-chrom0.txt", dc_chrom0_indices, true, 8},
        {"v311-dc-chrom1.txt", dc_chrom1_indices, true, 8},
    };
    std::mt19937 rng(99);
    for (const Tree& t : trees) {
        const std::vector<Row> rows = loadTable(t.file);
        std::vector<std::pair<std::string, int>> codes;
        for (const Row& r : rows) {
            if (r.fields[0] == "ESC") {
                // An escape is followed by the magnitude in `escapeBits` bits, highest first. The
                // samples include both sides of the limit 119 and the largest 8-bit value.
                for (int m : {0, 118, 119, 200, 255}) {
                    std::string bits = r.code;
                    for (int b = t.escapeBits - 1; b >= 0; --b) {
                        bits += static_cast<char>('0' + ((m >> b) & 1));
                    }
                    // The expected value after an escape is the magnitude from 119 upwards and 0
                    // below: 118 gives 0, while 119 stays 119.
                    codes.emplace_back(bits, m >= 119 ? m : 0);
                }
                continue;
            }
            codes.emplace_back(r.code, fieldInt(r, 0));
        }
        for (const auto& [code, value] : codes) {
            CodeReader c(code);
            EXPECT_EQ(tree_lookup_value(&c.br, t.tree), static_cast<uint32_t>(value)) << t.file << " " << code;
            // For an escape the length includes the magnitude, so the lookup has to consume the
            // escape code and its 8 bits.
            EXPECT_EQ(br_consumed(&c.br), static_cast<int64_t>(code.size())) << t.file << " " << code;
        }
        // Random bit strings: a decoded value belongs to the code it consumed.
        for (int i = 0; i < 2000; ++i) {
            const std::string bits = randomBits(rng, 40);
            CodeReader c(bits, "");
            const uint32_t value = tree_lookup_value(&c.br, t.tree);
            const std::string consumed = bits.substr(0, static_cast<size_t>(br_consumed(&c.br)));
            bool matched = false;
            for (const auto& [code, v] : codes) {
                if (isPrefixOf(code, bits)) {
                    matched = true;
                    EXPECT_EQ(code, consumed) << t.file;
                    EXPECT_EQ(value, static_cast<uint32_t>(v)) << t.file << " " << code;
                }
            }
            // A string can miss the list in a tree with escapes because just five of the 256
            // magnitudes were added for its escape code. Such strings are not judged. In a tree
            // without escapes, a miss is allowed only when the tree is not complete, and it has to
            // give the invalid value.
            if (!matched) {
                EXPECT_FALSE(t.complete && t.escapeBits == 0) << t.file << " " << bits;
                if (t.escapeBits == 0) {
                    EXPECT_EQ(value, TREE_INVALID_VALUE) << t.file << " " << bits;
                }
            }
        }
    }
}

// The same two passes as ValueTrees, but the lookup returns a pointer to an item with several
// members. Escapes are ordinary entries here: the lookup stops after the escape code and does not
// read what follows it.
TEST(CodeTables, ItemTrees)
{
    struct Tree {
        const char* file;
        const uint32_t* tree;
        const coef_item* items;
        bool complete;
    } trees[] = {
        {"mpeg4-rvlc-intra.txt", rvlc_intra_indices, rvlc_intra_items, false},
        {"mpeg4-rvlc-inter.txt", rvlc_inter_indices, rvlc_inter_items, false},
        {"v311-intra-0.txt", intra_0_indices, intra_0_items, true},
        {"v311-intra-10.txt", intra_10_indices, intra_10_items, true},
        {"v311-intra-11.txt", intra_11_indices, intra_11_items, true},
        {"v311-inter-0.txt", inter_0_indices, inter_0_items, true},
        {"v311-inter-10.txt", inter_10_indices, inter_10_items, true},
        {"v311-inter-11.txt", inter_11_indices, inter_11_items, true},
    };
    // Escapes are listed by word instead of numbers, and this maps each word to the marker item
    // expected for it. The second and third members tell level, run and fixed escapes apart. The
    // first member is 0, so an escape is not mistaken for the item with `last` -1 that stands for
    // no code.
    const std::map<std::string, coef_item> escapes = {
        {"ESC", {0, -1, -1, 0}}, {"ESC_LEVEL", {0, 0, 0, 0}}, {"ESC_RUN", {0, -1, 0, 0}}, {"ESC_FIXED", {0, -1, -1, 0}}};
    std::mt19937 rng(5);
    for (const Tree& t : trees) {
        std::vector<std::pair<std::string, coef_item>> codes;
        for (const Row& r : loadTable(t.file)) {
            auto e = escapes.find(r.fields[0]);
            codes.emplace_back(r.code, e != escapes.end() ? e->second
                                                            : coef_item{fieldInt(r, 0), fieldInt(r, 1), fieldInt(r, 2), 0});
        }
        for (const auto& [code, want] : codes) {
            CodeReader c(code);
            const coef_item* item = tree_lookup_item(&c.br, t.tree, t.items);
            EXPECT_EQ(item->last, want.last) << t.file << " " << code;
            EXPECT_EQ(item->run, want.run) << t.file << " " << code;
            EXPECT_EQ(item->level, want.level) << t.file << " " << code;
            EXPECT_EQ(br_consumed(&c.br), static_cast<int64_t>(code.size())) << t.file << " " << code;
        }
        for (int i = 0; i < 2000; ++i) {
            const std::string bits = randomBits(rng, 32);
            CodeReader c(bits, "");
            const coef_item* item = tree_lookup_item(&c.br, t.tree, t.items);
            bool matched = false;
            for (const auto& [code, want] : codes) {
                if (isPrefixOf(code, bits)) {
                    matched = true;
                    EXPECT_EQ(br_consumed(&c.br), static_cast<int64_t>(code.size())) << t.file << " " << bits;
                    // Comparing the run is enough in this pass, since the loop above has compared
                    // last, run and level for each code.
                    EXPECT_EQ(item->run, want.run) << t.file << " " << bits;
                }
            }
            // A string that starts no code still yields an item to read from, marked by `last` -1.
            // The mark has to appear exactly when none of the listed codes matches.
            EXPECT_EQ(matched, item->last != -1) << t.file << " " << bits;
            EXPECT_TRUE(matched || !t.complete) << t.file << " " << bits;
        }
    }
    // Set 11 assigns the four 11-bit strings the standard leaves free.
    CodeReader extra("00000000010");
    EXPECT_EQ(tree_lookup_item(&extra.br, intra_11_indices, intra_11_items)->level, 7);
}

// Each tree has 1100 codes including the escape, and the fixed count catches a truncated table.
TEST(CodeTables, MotionVectorTreesOf311)
{
    struct Tree {
        const char* file;
        const uint32_t* tree;
        const mv_item* items;
    } trees[] = {{"v311-mv0.txt", mv_tree0_indices, mv_tree0_items}, {"v311-mv1.txt", mv_tree1_indices, mv_tree1_items}};
    for (const Tree& t : trees) {
        const std::vector<Row> rows = loadTable(t.file);
        EXPECT_EQ(rows.size(), 1100u);
        for (const Row& r : rows) {
            CodeReader c(r.code);
            const mv_item* item = tree_lookup_item(&c.br, t.tree, t.items);
            if (r.fields[0] == "ESC") {
                // The escape entry is marked by a dx of -128. The lookup consumes the escape code
                // alone. The two 6-bit components after it are read by the getMVdata_311
                // functions, which V311CodesTest covers.
                EXPECT_EQ(item->dx, -128);
            } else {
                EXPECT_EQ(item->dx, fieldInt(r, 0)) << r.code;
                EXPECT_EQ(item->dy, fieldInt(r, 1)) << r.code;
            }
            EXPECT_EQ(br_consumed(&c.br), static_cast<int64_t>(r.code.size())) << r.code;
        }
    }
}
