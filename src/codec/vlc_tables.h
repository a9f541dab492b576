// Variable-length-code tables of the decoder core, generated at build time by
// src/codec/tables/gen_tables.py from the code tables in src/codec/tables.
//
// Two kinds of lookup structure:
// - Direct tables of (value, length) pairs, indexed by a look-ahead of a fixed
//   number of bits in the layouts the macroblock and block layers read them
//   with (see each declaration). A pair with length 0 starts no code; its
//   value is VLC_INVALID.
// - Multi-level trees: level tables of 2^n 32-bit entries indexed by the next
//   n bits (root width 6). An entry of 0x10000 or more is a branch: bits
//   16..31 the width of the next table, bits 0..15 its distance in entries
//   from the start of the current table. Below 0x10000 an entry is a leaf:
//   in value trees bits 0..9 hold the value and bits 10..15 how many of the
//   peeked bits belong to the code; in item trees the entry indexes the
//   tree's item array, whose item says how many peeked bits belong to it.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"

struct vlc_pair {
    int32_t value;
    int32_t length;
};

constexpr int32_t VLC_INVALID = -1;
constexpr int32_t TCOEF_ESCAPE = 7167;   // value of the escape code in the coefficient tables
constexpr int32_t MCBPC_STUFFING = 255;  // value of the stuffing code (type 7) in MCBPCtabInter
constexpr uint32_t TREE_INVALID_VALUE = 1023;  // value leaf of bits that start no code

// MCBPC of I pictures, 9 bits v looked at: v >= 256 (first bit 1) is type 3,
// CBPC 0 in one bit; otherwise entry v >> 3. Value: type in bits 0..2, CBPC in bits 4..5.
extern const vlc_pair MCBPCtabIntra_data[32];
// MCBPC of P and S pictures, 9 bits v: v >= 256 is type 0, CBPC 0 in one bit;
// otherwise entry v. Value as above; MCBPC_STUFFING is macroblock stuffing.
extern const vlc_pair MCBPCtabInter_data[256];
// CBPY, 6 bits v: v >= 48 (first bits 11) is 15 in two bits; otherwise entry
// v. Value: the pattern of intra macroblocks (inter: 15 minus it).
extern const vlc_pair CBPYtab_data[48];
// Motion codes: a first bit 1 is 0. Otherwise, with v the 12 bits after that
// bit: v >= 512 entry (v >> 8) - 2 of MVtab0, v >= 128 entry (v >> 2) - 32 of
// MVtab1, v >= 4 entry v - 4 of MVtab2 (below 4 no code). Value: the motion
// code -32..32; length: the code's bits after its first bit, sign included.
extern const vlc_pair MVtab0_data[14];
extern const vlc_pair MVtab1_data[96];
extern const vlc_pair MVtab2_data[124];
// Coefficient codes, 12 bits v: v >= 512 entry v / 32 - 16 of table 1,
// v >= 128 entry v / 4 - 32 of table 2, v >= 8 entry v - 8 of table 3 (below
// 8 no code). Value: last in bit 12, run in bits 6..11 and level in bits 0..5
// (intra, B16) or run in bits 4..11 and level in bits 0..3 (inter, B17);
// TCOEF_ESCAPE for the escape. Length without the sign bit.
extern const vlc_pair tableB16_1_data[112];
extern const vlc_pair tableB16_2_data[96];
extern const vlc_pair tableB16_3_data[120];
extern const vlc_pair tableB17_1_data[112];
extern const vlc_pair tableB17_2_data[96];
extern const vlc_pair tableB17_3_data[120];

// LMAX[kind][last][run] and RMAX[kind][last][level], kind 0 intra, 1 inter;
// 0 where the code table has no code with that run or level.
extern const int32_t mpeg4_lmax[2][2][64];
extern const int32_t mpeg4_rmax[2][2][64];

// Natural position (8 * row + column) of each scan index.
extern const int32_t zig_zag_scan_data[64];
extern const int32_t alternate_horizontal_scan_data[64];
extern const int32_t alternate_vertical_scan_data[64];
// Default quantisation matrices in natural order.
extern const int32_t intra_quant_matrix_data[64];
extern const int32_t nonintra_quant_matrix_data[64];

// Coefficient item: a code's (last, run, level) and its bits in the last level table.
struct coef_item {
    int32_t last;
    int32_t run;
    int32_t level;
    int8_t bits;
};

// Motion-vector item of codec version 311; dx -128 marks the escape.
struct mv_item {
    int16_t dx;
    int16_t dy;
    int16_t bits;
};

// MPEG-4 trees. DC sizes and dmv_length: value trees, TREE_INVALID_VALUE for
// bit strings that start no code. Reversible coefficient codes: item trees;
// the escape is the item (0, -1, -1), bits that start no code give an item
// with last -1.
extern const uint32_t dc_size_lum_indices[];
extern const uint32_t dc_size_chrom_indices[];
extern const uint32_t dmv_length_indices[];
extern const uint32_t rvlc_intra_indices[];
extern const coef_item rvlc_intra_items[];
extern const uint32_t rvlc_inter_indices[];
extern const coef_item rvlc_inter_items[];

// Codec version 311 trees, all complete. Pattern codes: value trees. DC
// differences: value trees of the magnitude, the escape's 8 bits included
// (an escape magnitude below 119 gives 0). Coefficient sets 0, 10 and 11:
// item trees; the three escape items are (0, 0, 0) level escape, (0, -1, 0)
// run escape, (0, -1, -1) fixed escape. Motion vectors: mv_item trees.
extern const uint32_t cbp_intra_indices[];
extern const uint32_t cbp_inter_indices[];
extern const uint32_t dc_lum0_indices[];
extern const uint32_t dc_lum1_indices[];
extern const uint32_t dc_chrom0_indices[];
extern const uint32_t dc_chrom1_indices[];
extern const uint32_t intra_0_indices[];
extern const coef_item intra_0_items[];
extern const uint32_t intra_10_indices[];
extern const coef_item intra_10_items[];
extern const uint32_t intra_11_indices[];
extern const coef_item intra_11_items[];
extern const uint32_t inter_0_indices[];
extern const coef_item inter_0_items[];
extern const uint32_t inter_10_indices[];
extern const coef_item inter_10_items[];
extern const uint32_t inter_11_indices[];
extern const coef_item inter_11_items[];
// Largest run of each coefficient set's ordinary codes per last and level,
// at last * 64 + level; -1 where no code has that level.
extern const int16_t intra_0_max_runs[128];
extern const int16_t intra_10_max_runs[128];
extern const int16_t intra_11_max_runs[128];
extern const int16_t inter_0_max_runs[128];
extern const int16_t inter_10_max_runs[128];
extern const int16_t inter_11_max_runs[128];
extern const uint32_t mv_tree0_indices[];
extern const mv_item mv_tree0_items[];
extern const uint32_t mv_tree1_indices[];
extern const mv_item mv_tree1_items[];

// Entry counts: NAME_indices_size for every tree, NAME_items_size for item trees.
#define VLC_VALUE_TREES(X) \
    X(dc_size_lum) X(dc_size_chrom) X(dmv_length) X(cbp_intra) X(cbp_inter) \
    X(dc_lum0) X(dc_lum1) X(dc_chrom0) X(dc_chrom1)
#define VLC_ITEM_TREES(X) \
    X(rvlc_intra) X(rvlc_inter) X(intra_0) X(intra_10) X(intra_11) X(inter_0) X(inter_10) \
    X(inter_11) X(mv_tree0) X(mv_tree1)
#define VLC_DECLARE_TREE_SIZE(name) extern const int32_t name##_indices_size;
#define VLC_DECLARE_ITEMS_SIZE(name) extern const int32_t name##_items_size;
VLC_VALUE_TREES(VLC_DECLARE_TREE_SIZE)
VLC_ITEM_TREES(VLC_DECLARE_TREE_SIZE)
VLC_ITEM_TREES(VLC_DECLARE_ITEMS_SIZE)
#undef VLC_DECLARE_TREE_SIZE
#undef VLC_DECLARE_ITEMS_SIZE

// Limit tables of codec version 311 (levels per run, runs per level; the
// tables with _last for last = 1). NAME_size holds the entry count.
#define V311_LIMIT_TABLES(X) \
    X(intra_mb_levels_0) \
    X(intra_mb_levels_last_0) \
    X(intra_mb_runs_0) \
    X(intra_mb_runs_last_0) \
    X(intra_mb_levels_10) \
    X(intra_mb_levels_last_10) \
    X(intra_mb_runs_10) \
    X(intra_mb_runs_last_10) \
    X(intra_mb_levels_11) \
    X(intra_mb_levels_last_11) \
    X(intra_mb_runs_11) \
    X(intra_mb_runs_last_11) \
    X(inter_mb_levels_0) \
    X(inter_mb_levels_last_0) \
    X(inter_mb_runs_0) \
    X(inter_mb_runs_last_0) \
    X(inter_mb_levels_10) \
    X(inter_mb_levels_last_10) \
    X(inter_mb_runs_10) \
    X(inter_mb_runs_last_10) \
    X(inter_mb_levels_11) \
    X(inter_mb_levels_last_11) \
    X(inter_mb_runs_11) \
    X(inter_mb_runs_last_11) \
    X(intra_chrom_mb_runs_10) \
    X(intra_chrom_mb_runs_last_10)

#define V311_DECLARE_LIMIT_TABLE(name) \
    extern const int16_t name[]; \
    extern const int32_t name##_size;
V311_LIMIT_TABLES(V311_DECLARE_LIMIT_TABLE)
#undef V311_DECLARE_LIMIT_TABLE

// Walks a tree to its leaf, consuming the bits of the branches passed, and
// returns the leaf entry; the leaf's own bits are still in the stream.
inline uint32_t tree_find_leaf(bit_reader* br, const uint32_t* tree)
{
    const uint32_t* table = tree;
    int width = 6;
    for (;;) {
        uint32_t entry = table[br_show(br, width)];
        if (entry < 0x10000) {
            return entry;
        }
        br_flush(br, width);
        table += entry & 0xFFFF;
        width = static_cast<int>(entry >> 16);
    }
}

// The value of the next code of a value tree, its bits consumed.
inline uint32_t tree_lookup_value(bit_reader* br, const uint32_t* tree)
{
    uint32_t leaf = tree_find_leaf(br, tree);
    br_flush(br, static_cast<int>((leaf >> 10) & 63));
    return leaf & 0x3FF;
}

// The item of the next code of an item tree, its bits consumed.
template <typename Item>
inline const Item* tree_lookup_item(bit_reader* br, const uint32_t* tree, const Item* items)
{
    const Item* item = &items[tree_find_leaf(br, tree)];
    br_flush(br, item->bits);
    return item;
}
