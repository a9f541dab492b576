// Variable-length codes of codec version 311: coded-block pattern codes, DC
// differences, the three coefficient sets with their escapes and limit
// tables, and the motion-vector differences. Every code is read through one
// multi-level tree (vlc_tables.h) with tree_lookup_311; every tree is
// complete, so no lookup fails, and only the coefficient escapes can make an
// event invalid.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/decoder_state.h"
#include "codec/vlc_tables.h"

// The value of the next code of a value tree, its bits consumed.
inline uint32_t tree_lookup_311(bit_reader* br, const uint32_t* tree)
{
    return tree_lookup_value(br, tree);
}

// The item of the next code of an item tree, its bits consumed.
template <typename Item>
inline const Item* tree_lookup_311(bit_reader* br, const uint32_t* tree, const Item* items)
{
    return tree_lookup_item(br, tree, items);
}

// Pattern code value of intra pictures (0..63, before prediction).
uint32_t getCBP_311_intra(bit_reader* br);
// Pattern code value of predicted pictures: 64..127 intra with pattern
// value - 64, below 64 inter with pattern value.
uint32_t getCBP_311_inter(bit_reader* br);

// Signed DC differences, -255..255.
int32_t getDC_311_0_lum(bit_reader* br);
int32_t getDC_311_1_lum(bit_reader* br);
int32_t getDC_311_0_chrom(bit_reader* br);
int32_t getDC_311_1_chrom(bit_reader* br);
typedef int32_t (*v311_dc_fn)(bit_reader* br);

// One coefficient code set as a decoder reads it: tree and items, the
// levels limit tables (largest level per run, last 0 and 1) and the largest
// run per last and level (at last * 64 + level).
//
// A run escape adds the largest run of the second code's level, plus
// run_escape_extra: 1 in inter blocks and 0 in intra blocks (luma and
// chroma). This is how the encoders of this bitstream write it; the runs
// limit tables of the format's description (largest run, less one in a few
// entries, plus one) would misplace such coefficients by one position.
struct v311_coef_set {
    const uint32_t* indices;
    const coef_item* items;
    const int16_t* levels;
    int32_t levels_size;
    const int16_t* levels_last;
    int32_t levels_last_size;
    const int16_t* max_runs;
    int32_t run_escape_extra;
};

// The nine decoder sets, in the order of v311_coef_decoder.
enum v311_coef_decoder : int32_t {
    V311_INTRA_LUM_0,
    V311_INTRA_LUM_10,
    V311_INTRA_LUM_11,
    V311_INTRA_CHROM_0,
    V311_INTRA_CHROM_10,
    V311_INTRA_CHROM_11,
    V311_INTER_0,
    V311_INTER_10,
    V311_INTER_11,
    V311_COEF_DECODERS
};
extern const v311_coef_set v311_coef_sets[V311_COEF_DECODERS];

// The tree walk over bits already in hand: the item whose code starts the
// 32-bit window, and in *used the code's length.
inline const coef_item* tree_item_in_window_311(const v311_coef_set& set, uint32_t window, int* used)
{
    const uint32_t* table = set.indices;
    int at = 0;
    int width = 6;
    uint32_t entry;
    for (;;) {
        entry = table[(window << at) >> (32 - width)];
        if (entry < 0x10000) {
            break;
        }
        at += width;
        table += entry & 0xFFFF;
        width = static_cast<int>(entry >> 16);
    }
    const coef_item* item = &set.items[entry];
    *used = at + item->bits;
    return item;
}

// One coefficient event (last, run, signed level). Returns 0, with the
// event set to (-1, -1, -1), when a level or run escape is followed by a
// second escape: no limit applies to it and the stream is corrupt.
inline int vld_event_311(coef_event* ev, bit_reader* br, const v311_coef_set& set)
{
    // The common case in one look at 32 bits: a code of at most 15 bits
    // (level tables of at most 6 bits, so every index lies inside the 32
    // bits) and its sign bit, then one flush.
    const uint32_t window = br_show(br, 32);
    int used = 0;
    const coef_item* item = tree_item_in_window_311(set, window, &used);
    if (item->run >= 0 && item->level >= 1) {
        const bool negative = (window << used) >> 31;
        br_flush(br, used + 1);
        ev->last = item->last;
        ev->run = item->run;
        ev->level = negative ? -item->level : item->level;
        return 1;
    }
    br_flush(br, used);
    if (item->run < 0 && item->level < 0) {
        ev->last = static_cast<int32_t>(br_get1(br));
        ev->run = static_cast<int32_t>(br_get(br, 6));
        const int32_t level = static_cast<int32_t>(br_get(br, 8));
        ev->level = level >= 128 ? level - 256 : level;
        return 1;
    }
    const bool level_escape = item->run >= 0;
    const coef_item* second = tree_lookup_311(br, set.indices, set.items);
    if (second->run < 0 || second->level < 1 || second->level > 63) {
        ev->last = ev->run = ev->level = -1;
        return 0;
    }
    int32_t run = second->run;
    int32_t level = second->level;
    if (level_escape) {
        const int16_t* levels = second->last ? set.levels_last : set.levels;
        const int32_t size = second->last ? set.levels_last_size : set.levels_size;
        if (run >= size) {
            ev->last = ev->run = ev->level = -1;
            return 0;
        }
        level += levels[run];
    } else {
        run += set.max_runs[(second->last ? 64 : 0) + level] + set.run_escape_extra;
    }
    const int32_t sign = static_cast<int32_t>(br_get1(br));
    ev->last = second->last;
    ev->run = run;
    ev->level = sign ? -level : level;
    return 1;
}

// The coefficient codes of a set that take at most 10 bits with their sign,
// by the next 10 bits: level in bits 0..7, run in bits 8..15, last in bit
// 16, the bits of code and sign in bits 24..28. V311_SLOW marks the bit
// strings of longer codes and escapes, which vld_event_311 reads.
constexpr uint32_t V311_SLOW = 1u << 31;
constexpr int V311_FIRST_BITS = 11;
const uint32_t* v311_first_level(v311_coef_decoder set);

// The events of a set read from a cached copy of the reader's bits; sync()
// hands the position back to the reader.
struct v311_source {
    bit_reader* br;
    const v311_coef_set& set;
    const uint32_t* first;
    cached_bits bits;

    v311_source(bit_reader* reader, v311_coef_decoder decoder)
        : br(reader), set(v311_coef_sets[decoder]), first(v311_first_level(decoder)),
          bits(reader->start, reader->length, static_cast<uint64_t>(br_consumed(reader)))
    {
    }

    void sync() { br_seek(br, bits.pos); }

    // vld_event_311's result and event.
    __attribute__((always_inline)) int operator()(coef_event* ev)
    {
        const uint32_t w = bits.show32();
        const uint32_t e = first[w >> (32 - V311_FIRST_BITS)];
        if (__builtin_expect((e & V311_SLOW) != 0, 0)) {
            return slow(ev);
        }
        const uint32_t total = (e >> 24) & 31;
        const int32_t sign = -static_cast<int32_t>((w >> (32 - total)) & 1);
        bits.skip(total);
        ev->last = static_cast<int32_t>((e >> 16) & 1);
        ev->run = static_cast<int32_t>((e >> 8) & 255);
        ev->level = (static_cast<int32_t>(e & 255) ^ sign) - sign;
        return 1;
    }

    __attribute__((noinline)) int slow(coef_event* ev)
    {
        // A longer ordinary code is read from the cached bits as well (the
        // tree walk of vld_event_311); escapes go through the reader.
        const uint32_t w = bits.show32();
        int used = 0;
        const coef_item* item = tree_item_in_window_311(set, w, &used);
        if (item->run >= 0 && item->level >= 1 && used < 32) {
            const bool negative = (w << used) >> 31;
            bits.skip(static_cast<uint32_t>(used + 1));
            ev->last = item->last;
            ev->run = item->run;
            ev->level = negative ? -item->level : item->level;
            return 1;
        }
        sync();
        const int valid = vld_event_311(ev, br, set);
        bits.seek(static_cast<uint64_t>(br_consumed(br)));
        return valid;
    }
};

// The nine coefficient decoders; each returns vld_event_311's result.
int vld_intra_dct_311_0_lum(coef_event* ev, bit_reader* br);
int vld_intra_dct_311_10_lum(coef_event* ev, bit_reader* br);
int vld_intra_dct_311_11_lum(coef_event* ev, bit_reader* br);
int vld_intra_dct_311_0_chrom(coef_event* ev, bit_reader* br);
int vld_intra_dct_311_10_chrom(coef_event* ev, bit_reader* br);
int vld_intra_dct_311_11_chrom(coef_event* ev, bit_reader* br);
int vld_inter_dct_311_0(coef_event* ev, bit_reader* br);
int vld_inter_dct_311_10(coef_event* ev, bit_reader* br);
int vld_inter_dct_311_11(coef_event* ev, bit_reader* br);

// Motion-vector differences, each -32..31 in half samples.
void getMVdata_311_0(bit_reader* br, int32_t* dx, int32_t* dy);
void getMVdata_311_1(bit_reader* br, int32_t* dx, int32_t* dy);
typedef void (*v311_mv_fn)(bit_reader* br, int32_t* dx, int32_t* dy);

// Table selector codes of the picture header: 0 (one bit) set 0, 10 set 10,
// 11 set 11. Returns 0, 1 or 2 for sets 0, 10, 11.
int32_t read_table_selector_311(bit_reader* br);
