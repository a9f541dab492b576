/*
 * Turns bits into the symbols of a version 311 picture: block patterns, DC differences,
 * coefficient events, vector differences and table selectors. Apart from the selectors, values
 * come from code trees, with sign or escape bits after the code where it calls for them.
 * v311_coef_sets binds the trees to their limit tables for vld_event_311, and v311_first_level
 * derives direct lookup rows from the same sets, so both ways of reading yield the same events.
 */
#include "codec/v311_codes.h"

namespace {

// The tree gives a magnitude and one more bit the sign, 1 for negative. Magnitude 0 has no sign
// bit, so reading one there would shift everything after it.
int32_t signed_dc(bit_reader* br, const uint32_t* tree)
{
    const int32_t magnitude = static_cast<int32_t>(tree_lookup_311(br, tree));
    if (magnitude == 0) {
        return 0;
    }
    return br_get1(br) ? -magnitude : magnitude;
}

void mv_data(bit_reader* br, const uint32_t* tree, const mv_item* items, int32_t* dx, int32_t* dy)
{
    const mv_item* item = tree_lookup_311(br, tree, items);
    // A dx of -128 marks the escape: two raw 6-bit fields follow, x first, each offset by 32, so 0
    // means -32 and 63 means 31.
    if (item->dx == -128) {
        *dx = static_cast<int32_t>(br_get(br, 6)) - 32;
        *dy = static_cast<int32_t>(br_get(br, 6)) - 32;
        return;
    }
    *dx = item->dx;
    *dy = item->dy;
}

}  // namespace

// Builds one row by pasting the set name into the table names. The rows must stay in the order of
// v311_coef_decoder, which indexes the array.
#define V311_SET(kind, set, extra)                                                                        \
    {                                                                                                     \
        kind##_##set##_indices, kind##_##set##_items, kind##_mb_levels_##set, kind##_mb_levels_##set##_size, \
            kind##_mb_levels_last_##set, kind##_mb_levels_last_##set##_size, kind##_##set##_max_runs, extra  \
    }

// Intra chroma blocks read the inter codes, with the intra run escape.
const v311_coef_set v311_coef_sets[V311_COEF_DECODERS] = {
    V311_SET(intra, 0, 0), V311_SET(intra, 10, 0), V311_SET(intra, 11, 0),
    V311_SET(inter, 0, 0), V311_SET(inter, 10, 0), V311_SET(inter, 11, 0),
    V311_SET(inter, 0, 1), V311_SET(inter, 10, 1), V311_SET(inter, 11, 1),
};

#undef V311_SET

namespace {

struct v311_first_tables {
    uint32_t entries[V311_COEF_DECODERS][1 << V311_FIRST_BITS];
};

// The entry of the bit strings that begin with the V311_FIRST_BITS bits of
// v: the tree walk of vld_event_311 on them, slow when it needs more bits.
uint32_t first_entry(const v311_coef_set& set, uint32_t v)
{
    const uint32_t window = v << (32 - V311_FIRST_BITS);
    const uint32_t* table = set.indices;
    int used = 0;
    int width = 6;
    uint32_t entry;
    for (;;) {
        // The next index would need bits beyond those in v, so one entry could not stand for all
        // longer strings.
        if (used + width > V311_FIRST_BITS) {
            return V311_SLOW;
        }
        entry = table[(window << used) >> (32 - width)];
        // Values below 0x10000 are item numbers. Larger ones lead to a further table: offset from
        // the current table in the low half, index width in the high half.
        if (entry < 0x10000) {
            break;
        }
        used += width;
        table += entry & 0xFFFF;
        width = static_cast<int>(entry >> 16);
    }
    const coef_item& item = set.items[entry];
    // The sign bit counts too, so a code of 11 bits already goes the slow way. Escapes (negative
    // run, or level below 1) and values too wide for their 8-bit fields do as well.
    const int total = used + item.bits + 1;
    if (item.run < 0 || item.level < 1 || item.level > 255 || item.run > 255 || total > V311_FIRST_BITS) {
        return V311_SLOW;
    }
    // Level 3, run 2, last 1 in 8 bits packs to 0x08010203. The length is at most 11, so bit 31
    // stays clear for V311_SLOW.
    return static_cast<uint32_t>(item.level) | (static_cast<uint32_t>(item.run) << 8) |
           (static_cast<uint32_t>(item.last & 1) << 16) | (static_cast<uint32_t>(total) << 24);
}

v311_first_tables make_first_tables()
{
    v311_first_tables t{};
    for (int s = 0; s < V311_COEF_DECODERS; ++s) {
        for (uint32_t v = 0; v < (1u << V311_FIRST_BITS); ++v) {
            t.entries[s][v] = first_entry(v311_coef_sets[s], v);
        }
    }
    return t;
}

}  // namespace

const uint32_t* v311_first_level(v311_coef_decoder set)
{
    // Built once, by the first call, from v311_coef_sets; later calls only pick the row.
    static const v311_first_tables tables = make_first_tables();
    return tables.entries[set];
}

uint32_t getCBP_311_intra(bit_reader* br)
{
    return tree_lookup_311(br, cbp_intra_indices);
}

uint32_t getCBP_311_inter(bit_reader* br)
{
    return tree_lookup_311(br, cbp_inter_indices);
}

int32_t getDC_311_0_lum(bit_reader* br)
{
    return signed_dc(br, dc_lum0_indices);
}

int32_t getDC_311_1_lum(bit_reader* br)
{
    return signed_dc(br, dc_lum1_indices);
}

int32_t getDC_311_0_chrom(bit_reader* br)
{
    return signed_dc(br, dc_chrom0_indices);
}

int32_t getDC_311_1_chrom(bit_reader* br)
{
    return signed_dc(br, dc_chrom1_indices);
}

#define V311_DECODER(name, set)                           \
    int name(coef_event* ev, bit_reader* br)              \
    {                                                     \
        return vld_event_311(ev, br, v311_coef_sets[set]); \
    }
V311_DECODER(vld_intra_dct_311_0_lum, V311_INTRA_LUM_0)
V311_DECODER(vld_intra_dct_311_10_lum, V311_INTRA_LUM_10)
V311_DECODER(vld_intra_dct_311_11_lum, V311_INTRA_LUM_11)
V311_DECODER(vld_intra_dct_311_0_chrom, V311_INTRA_CHROM_0)
V311_DECODER(vld_intra_dct_311_10_chrom, V311_INTRA_CHROM_10)
V311_DECODER(vld_intra_dct_311_11_chrom, V311_INTRA_CHROM_11)
V311_DECODER(vld_inter_dct_311_0, V311_INTER_0)
V311_DECODER(vld_inter_dct_311_10, V311_INTER_10)
V311_DECODER(vld_inter_dct_311_11, V311_INTER_11)
#undef V311_DECODER

void getMVdata_311_0(bit_reader* br, int32_t* dx, int32_t* dy)
{
    mv_data(br, mv_tree0_indices, mv_tree0_items, dx, dy);
}

void getMVdata_311_1(bit_reader* br, int32_t* dx, int32_t* dy)
{
    mv_data(br, mv_tree1_indices, mv_tree1_items, dx, dy);
}

int32_t read_table_selector_311(bit_reader* br)
{
    // A value below 2 means the first bit is 0, which is the whole code. Otherwise both bits
    // belong to it: 10 gives 1 and 11 gives 2.
    if (br_show(br, 2) < 2) {
        br_flush(br, 1);
        return 0;
    }
    return static_cast<int32_t>(br_get(br, 2)) - 1;
}
