#include "codec/block_layer.h"

#include <cstdlib>
#include <cstring>

#include "codec/block_transfer.h"
#include "codec/decoder_state.h"
#include "codec/nonmp4_modulation.h"
#include "codec/vlc_tables.h"

namespace {

// Where the reader stands, to look at a code and step back when it is invalid.
struct reader_position {
    size_t next;
    uint32_t bit_offset;
    uint32_t current;
    uint32_t following;
};

inline reader_position save_position(const bit_reader* br)
{
    return {br->next, br->bit_offset, br->current, br->following};
}

inline void restore_position(bit_reader* br, const reader_position& p)
{
    br->next = p.next;
    br->bit_offset = p.bit_offset;
    br->current = p.current;
    br->following = p.following;
}

inline int32_t sign_extend(uint32_t v, int bits)
{
    const uint32_t top = 1u << (bits - 1);
    return static_cast<int32_t>(v ^ top) - static_cast<int32_t>(top);
}

// The (value, length) pair of the next coefficient code of the intra (B16)
// or inter (B17) table; length 0 and VLC_INVALID for bits that start no code.
template <bool Intra>
inline const vlc_pair* tcoef_entry(const decoder_tables* t, uint32_t v12)
{
    static const vlc_pair none = {VLC_INVALID, 0};
    if (v12 >= 512) {
        return (Intra ? t->tableB16_1 : t->tableB17_1) + ((v12 >> 5) - 16);
    }
    if (v12 >= 128) {
        return (Intra ? t->tableB16_2 : t->tableB17_2) + ((v12 >> 2) - 32);
    }
    if (v12 >= 8) {
        return (Intra ? t->tableB16_3 : t->tableB17_3) + (v12 - 8);
    }
    return &none;
}

// Splits a table value into last, run and level (layout of the table kind).
template <bool IntraLayout>
inline void unpack(int32_t value, int32_t* last, int32_t* run, int32_t* level)
{
    *last = (value >> 12) & 1;
    if (IntraLayout) {
        *run = (value >> 6) & 63;
        *level = value & 63;
    } else {
        *run = (value >> 4) & 255;
        *level = value & 15;
    }
}

// The code after an escape of mode 1 or 2: an ordinary code, no sign.
template <bool Intra>
inline bool second_code(bit_reader* br, const decoder_tables* t, int32_t* last, int32_t* run, int32_t* level)
{
    const vlc_pair* e = tcoef_entry<Intra>(t, br_show(br, 12));
    if (e->length == 0 || e->value == TCOEF_ESCAPE) {
        return false;
    }
    br_flush(br, e->length);
    unpack<Intra>(e->value, last, run, level);
    return true;
}

template <bool Intra>
bool tcoef_escape(bit_reader* br, const decoder_tables* t, int32_t* last, int32_t* run, int32_t* level)
{
    constexpr int kind = Intra ? 0 : 1;
    const uint32_t mode = br_show(br, 2);
    if (mode < 2) {
        br_flush(br, 1);
        if (!second_code<Intra>(br, t, last, run, level)) {
            return false;
        }
        *level += t->lmax[kind][*last][*run];
    } else if (mode == 2) {
        br_flush(br, 2);
        if (!second_code<Intra>(br, t, last, run, level)) {
            return false;
        }
        *run += t->rmax[kind][*last][*level] + 1;
    } else {
        br_flush(br, 2);
        *last = static_cast<int32_t>(br_get1(br));
        *run = static_cast<int32_t>(br_get(br, 6));
        br_get1(br);
        *level = sign_extend(br_get(br, 12), 12);
        br_get1(br);
        return true;
    }
    if (br_get1(br)) {
        *level = -*level;
    }
    return true;
}

// One event of the MPEG-4 coefficient codes. Codes are at most 12 bits, so
// one look at 13 bits holds an ordinary code with its sign.
template <bool Intra>
inline bool tcoef_event(bit_reader* br, const decoder_tables* t, int32_t* last, int32_t* run, int32_t* level)
{
    const uint32_t w = br_show(br, 13);
    const vlc_pair* e = tcoef_entry<Intra>(t, w >> 1);
    const int length = e->length;
    if (e->value == TCOEF_ESCAPE) {
        br_flush(br, length);
        return tcoef_escape<Intra>(br, t, last, run, level);
    }
    if (length == 0) {
        return false;
    }
    unpack<Intra>(e->value, last, run, level);
    if ((w >> (12 - length)) & 1) {
        *level = -*level;
    }
    br_flush(br, length + 1);
    return true;
}

// The coefficient codes packed for the inline reader: level in bits 0..7,
// run in bits 8..15, last in bit 16, the bits of code and sign in bits
// 24..28; escapes and bit strings that start no code are marked.
constexpr uint32_t TC_ESCAPE = 1u << 31;
constexpr uint32_t TC_INVALID = 1u << 30;
constexpr int TC_TABLE_SIZE = 112 + 96 + 120 + 1;

struct tcoef_packed {
    uint32_t entries[TC_TABLE_SIZE];
};

template <bool Intra>
tcoef_packed make_packed()
{
    tcoef_packed p{};
    const vlc_pair* parts[3] = {Intra ? tableB16_1_data : tableB17_1_data, Intra ? tableB16_2_data : tableB17_2_data,
                                Intra ? tableB16_3_data : tableB17_3_data};
    const int sizes[3] = {112, 96, 120};
    int at = 0;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < sizes[k]; ++i) {
            const vlc_pair& e = parts[k][i];
            uint32_t packed;
            if (e.length == 0) {
                packed = TC_INVALID;
            } else if (e.value == TCOEF_ESCAPE) {
                packed = TC_ESCAPE | (static_cast<uint32_t>(e.length) << 24);
            } else {
                int32_t last, run, level;
                unpack<Intra>(e.value, &last, &run, &level);
                packed = static_cast<uint32_t>(level) | (static_cast<uint32_t>(run) << 8) |
                         (static_cast<uint32_t>(last) << 16) | (static_cast<uint32_t>(e.length + 1) << 24);
            }
            p.entries[at++] = packed;
        }
    }
    p.entries[at] = TC_INVALID;
    return p;
}

template <bool Intra>
const uint32_t* packed_table()
{
    static const tcoef_packed table = make_packed<Intra>();
    return table.entries;
}

// Where a 12-bit look-ahead falls in the packed table: the first table
// (v >= 512) at (v >> 5) - 16, the second (v >= 128) at (v >> 2) - 32 after
// it, the third (v >= 8) at v - 8 after both, below 8 the invalid entry.
inline int packed_index(uint32_t v12)
{
    if (v12 >= 512) {
        return static_cast<int>(v12 >> 5) - 16;
    }
    if (v12 >= 128) {
        return 112 + static_cast<int>(v12 >> 2) - 32;
    }
    if (v12 >= 8) {
        return 208 + static_cast<int>(v12) - 8;
    }
    return TC_TABLE_SIZE - 1;
}

// The codes of up to 10 bits by the next 10 bits; longer codes and bit
// strings that start none are marked long and looked up from 12 bits.
constexpr uint32_t TC_LONG = TC_ESCAPE | TC_INVALID;
constexpr int TC_FIRST_BITS = 10;

struct tcoef_first_level {
    uint32_t entries[1 << TC_FIRST_BITS];
};

template <bool Intra>
tcoef_first_level make_first_level()
{
    tcoef_first_level f{};
    const uint32_t* packed = packed_table<Intra>();
    for (uint32_t v = 0; v < (1u << TC_FIRST_BITS); ++v) {
        const uint32_t e = packed[packed_index(v << 2)];
        const uint32_t code_bits = ((e >> 24) & 31) - ((e & TC_ESCAPE) ? 0 : 1);
        const bool fits = !(e & TC_INVALID) && code_bits <= TC_FIRST_BITS;
        f.entries[v] = fits ? e : TC_LONG;
    }
    return f;
}

template <bool Intra>
const uint32_t* first_level_table()
{
    static const tcoef_first_level table = make_first_level<Intra>();
    return table.entries;
}

// A code that the first-level table does not hold: its event and its bits
// (0 for bits that start no code).
struct long_code {
    uint32_t bits;
    int32_t last;
    int32_t run;
    int32_t level;
};

// Long codes and escapes from the 32 bits w at the read position: an escape
// with what follows it takes at most 30 bits.
template <bool Intra>
__attribute__((noinline)) long_code read_long_code(uint32_t w, const uint32_t* packed, const decoder_tables* t)
{
    constexpr int kind = Intra ? 0 : 1;
    const uint32_t e = packed[packed_index(w >> 20)];
    if (e & TC_INVALID) {
        return {0, 0, 0, 0};
    }
    uint32_t used = (e >> 24) & 31;
    if (!(e & TC_ESCAPE)) {
        const int32_t sign = -static_cast<int32_t>((w >> (32 - used)) & 1);
        return {used, static_cast<int32_t>((e >> 16) & 1), static_cast<int32_t>((e >> 8) & 255),
                (static_cast<int32_t>(e & 255) ^ sign) - sign};
    }
    uint32_t rest = w << used;
    if ((rest >> 30) == 3) {
        // Fixed length: last, run, marker, 12-bit level, marker.
        return {used + 2 + 1 + 6 + 1 + 12 + 1, static_cast<int32_t>(rest >> 29) & 1,
                static_cast<int32_t>(rest >> 23) & 63, sign_extend((rest >> 10) & 0xFFF, 12)};
    }
    const bool level_escape = (rest >> 31) == 0;
    const uint32_t mode_bits = level_escape ? 1 : 2;
    used += mode_bits;
    rest <<= mode_bits;
    const uint32_t e2 = packed[packed_index(rest >> 20)];
    if (e2 & (TC_ESCAPE | TC_INVALID)) {
        return {0, 0, 0, 0};
    }
    const uint32_t total = (e2 >> 24) & 31;
    const int32_t sign = -static_cast<int32_t>((rest >> (32 - total)) & 1);
    const int32_t l = static_cast<int32_t>((e2 >> 16) & 1);
    int32_t r = static_cast<int32_t>((e2 >> 8) & 255);
    int32_t v = static_cast<int32_t>(e2 & 255);
    if (level_escape) {
        v += t->lmax[kind][l][r & 63];
    } else {
        r += t->rmax[kind][l][v & 63] + 1;
    }
    return {used + total, l, r, (v ^ sign) - sign};
}

// Long codes and escapes of the short video header (the inter table, whose
// escape is followed by last, a 6-bit run and an 8-bit level): at most 22 bits.
__attribute__((noinline)) long_code read_short_header_long_code(uint32_t w, const uint32_t* packed)
{
    const uint32_t e = packed[packed_index(w >> 20)];
    if (e & TC_INVALID) {
        return {0, 0, 0, 0};
    }
    const uint32_t used = (e >> 24) & 31;
    if (!(e & TC_ESCAPE)) {
        const int32_t sign = -static_cast<int32_t>((w >> (32 - used)) & 1);
        return {used, static_cast<int32_t>((e >> 16) & 1), static_cast<int32_t>((e >> 8) & 255),
                (static_cast<int32_t>(e & 255) ^ sign) - sign};
    }
    const uint32_t rest = w << used;
    return {used + 1 + 6 + 8, static_cast<int32_t>(rest >> 31), static_cast<int32_t>(rest >> 25) & 63,
            sign_extend((rest >> 17) & 0xFF, 8)};
}

// Event source of the plain MPEG-4 codes (or, ShortHeader, of the short
// video header's codes, all from the inter table) read inline; sync() sets
// the bit reader onto what was read.
template <bool Intra, bool ShortHeader = false>
struct fast_source {
    bit_reader* br;
    const decoder_tables* t;
    const uint32_t* first;
    const uint32_t* packed;
    cached_bits bits;

    fast_source(bit_reader* reader, const decoder_tables* tables)
        : br(reader), t(tables), first(first_level_table<Intra>()), packed(packed_table<Intra>()),
          bits(reader->start, reader->length, static_cast<uint64_t>(br_consumed(reader)))
    {
    }

    void sync() { br_seek(br, bits.pos); }

    __attribute__((always_inline)) void take(uint32_t e, uint32_t w, int32_t* last, int32_t* run, int32_t* level)
    {
        const uint32_t total = (e >> 24) & 31;
        const int32_t sign = -static_cast<int32_t>((w >> (32 - total)) & 1);
        bits.skip(total);
        *last = static_cast<int32_t>((e >> 16) & 1);
        *run = static_cast<int32_t>((e >> 8) & 255);
        *level = (static_cast<int32_t>(e & 255) ^ sign) - sign;
    }

    __attribute__((always_inline)) bool operator()(int32_t* last, int32_t* run, int32_t* level)
    {
        const uint32_t w = bits.show32();
        const uint32_t e = first[w >> (32 - TC_FIRST_BITS)];
        if (__builtin_expect((e & TC_LONG) != 0, 0)) {
            const long_code c = ShortHeader ? read_short_header_long_code(w, packed) : read_long_code<Intra>(w, packed, t);
            if (c.bits == 0) {
                return false;
            }
            bits.skip(c.bits);
            *last = c.last;
            *run = c.run;
            *level = c.level;
            return true;
        }
        take(e, w, last, run, level);
        return true;
    }
};

// Event source of any other decoder, through its pointer.
struct pointer_source {
    bit_reader* br;
    const decoder_tables* t;
    vld_fn vld;

    void sync() {}

    bool operator()(int32_t* last, int32_t* run, int32_t* level)
    {
        coef_event ev;
        if (!vld(&ev, br, t)) {
            return false;
        }
        *last = ev.last;
        *run = ev.run;
        *level = ev.level;
        return true;
    }
};

// Runs f with the event source of the picture's intra or inter decoder.
template <bool Intra, typename F>
auto with_source(bit_reader* br, const decoder_tables* t, vld_fn vld, F f)
{
    if (vld == (Intra ? vld_intra_dct : vld_inter_dct)) {
        fast_source<Intra> source(br, t);
        const auto result = f(source);
        source.sync();
        return result;
    }
    if (vld == vld_shv_dct) {
        fast_source<false, true> source(br, t);
        const auto result = f(source);
        source.sync();
        return result;
    }
    pointer_source source{br, t, vld};
    return f(source);
}

inline void set_invalid(coef_event* ev)
{
    ev->last = ev->run = ev->level = -1;
}

template <bool Intra>
int vld_mpeg4(coef_event* ev, bit_reader* br, const decoder_tables* t)
{
    if (!tcoef_event<Intra>(br, t, &ev->last, &ev->run, &ev->level)) {
        set_invalid(ev);
        return 0;
    }
    return 1;
}

int rvld(coef_event* ev, bit_reader* br, const uint32_t* tree, const coef_item* items)
{
    const coef_item* item = tree_lookup_item(br, tree, items);
    if (item->last < 0) {
        set_invalid(ev);
        return 0;
    }
    if (item->run < 0) {
        br_get1(br);
        ev->last = static_cast<int32_t>(br_get1(br));
        ev->run = static_cast<int32_t>(br_get(br, 6));
        br_get1(br);
        ev->level = static_cast<int32_t>(br_get(br, 11));
        br_get1(br);
        if (br_get(br, 5)) {
            ev->level = -ev->level;
        }
        return 1;
    }
    ev->last = item->last;
    ev->run = item->run;
    ev->level = br_get1(br) ? -item->level : item->level;
    return 1;
}

inline int16_t low16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

// H.263 dequantisation of a level L: 2qL + qa or 2qL - qa by its sign.
inline int32_t h263_level(int32_t level, int32_t q2, int32_t qa)
{
    if (level > 0) {
        return q2 * level + qa;
    }
    if (level < 0) {
        return q2 * level - qa;
    }
    return 0;
}

inline int32_t h263_qa(int32_t q)
{
    return (q & 1) ? q : q - 1;
}

// The value of the whole residual when the transform of a block that holds
// only its DC coefficient c: both passes of the transform reduce to
// (8c, stored in 16 bits, + 32) >> 6.
inline int32_t flat_value(int16_t c)
{
    return (static_cast<int32_t>(low16(static_cast<int32_t>(c) * 8)) + 32) >> 6;
}

inline uint8_t clip_pixel(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void fill_block(uint8_t* dst, int pitch, uint8_t value)
{
    for (int r = 0; r < 8; ++r) {
        std::memset(dst + static_cast<ptrdiff_t>(r) * pitch, value, 8);
    }
}

void add_flat(uint8_t* dst, int pitch, int32_t residual)
{
    for (int r = 0; r < 8; ++r) {
        uint8_t* row = dst + static_cast<ptrdiff_t>(r) * pitch;
        for (int c = 0; c < 8; ++c) {
            row[c] = clip_pixel(row[c] + residual);
        }
    }
}

// a * num / den rounded half away from zero (den > 0).
inline int32_t scale_rounded(int32_t a, int32_t num, int32_t den)
{
    const int64_t n = static_cast<int64_t>(a) * num;
    const int64_t m = (2 * (n < 0 ? -n : n) + den) / (2 * static_cast<int64_t>(den));
    return static_cast<int32_t>(n < 0 ? -m : m);
}

// The intra predictors of one block: its DC entry, its AC entry (16 values:
// 0..6 first row, 8..14 first column), and those of its neighbours.
struct intra_predictors {
    int16_t* dc;
    int16_t* ac;
    int32_t fa, fb, fc;          // DC of left, upper-left, above
    const int16_t* ac_left;
    const int16_t* ac_above;
    int32_t q_left;              // quantiser of the left and above block's macroblock
    int32_t q_above;
    bool left_outside;           // left predictor in another macroblock at the picture edge
    bool above_outside;
    bool left_other;             // left predictor in another macroblock
    bool above_other;
};

intra_predictors locate_predictors(const mp4_state* st, int b)
{
    intra_predictors p{};
    const int mx = st->mb_x;
    const int my = st->mb_y;
    int stride;
    int idx;
    int16_t* dc;
    int16_t* ac;
    if (b < 4) {
        stride = st->dc_stride;
        idx = (2 * my + (b >> 1) + 1) * stride + 2 * mx + (b & 1) + 1;
        dc = st->dc_lum;
        ac = st->ac_lum;
        p.left_other = (b & 1) == 0;
        p.above_other = (b & 2) == 0;
    } else {
        stride = st->dc_chroma_stride;
        idx = (my + 1) * stride + mx + 1;
        dc = b == 4 ? st->dc_u : st->dc_v;
        ac = b == 4 ? st->ac_u : st->ac_v;
        p.left_other = true;
        p.above_other = true;
    }
    p.dc = dc + idx;
    p.ac = ac + static_cast<ptrdiff_t>(idx) * 16;
    p.fa = dc[idx - 1];
    p.fb = dc[idx - stride - 1];
    p.fc = dc[idx - stride];
    p.ac_left = ac + static_cast<ptrdiff_t>(idx - 1) * 16;
    p.ac_above = ac + static_cast<ptrdiff_t>(idx - stride) * 16;
    p.left_outside = p.left_other && mx == 0;
    p.above_outside = p.above_other && my == 0;
    p.q_left = p.left_other && mx > 0 ? st->quant_store[mb_index(st, mx - 1, my)] : st->quantizer;
    p.q_above = p.above_other && my > 0 ? st->quant_store[mb_index(st, mx, my - 1)] : st->quantizer;
    return p;
}

// Adds the AC prediction to the quantised block.
void predict_ac(int16_t* block, const intra_predictors& p, int direction, int32_t q)
{
    if (direction == 1) {
        const bool scale = p.above_other && !p.above_outside && p.q_above != q && q > 0;
        for (int i = 0; i < 7; ++i) {
            int32_t v = p.ac_above[i];
            if (scale && v) {
                v = scale_rounded(v, p.q_above, q);
            }
            block[i + 1] = low16(block[i + 1] + v);
        }
    } else {
        const bool scale = p.left_other && !p.left_outside && p.q_left != q && q > 0;
        for (int i = 0; i < 7; ++i) {
            int32_t v = p.ac_left[8 + i];
            if (scale && v) {
                v = scale_rounded(v, p.q_left, q);
            }
            block[8 * (i + 1)] = low16(block[8 * (i + 1)] + v);
        }
    }
}

void store_ac_predictors(const int16_t* block, int16_t* ac)
{
    for (int i = 0; i < 7; ++i) {
        ac[i] = block[i + 1];
        ac[8 + i] = block[8 * (i + 1)];
    }
}

// Dequantises coefficients 1..63 of an intra block in place; returns whether
// any of them is non-zero afterwards.
bool dequantise_intra(int16_t* block, const mp4_state* st, const decoder_tables* t, int32_t q)
{
    int32_t any = 0;
    if (st->quant_type == 0) {
        const int32_t q2 = 2 * q;
        const int32_t qa = h263_qa(q);
        for (int n = 1; n < 64; ++n) {
            const int32_t v = low16(h263_level(block[n], q2, qa));
            block[n] = static_cast<int16_t>(v);
            any |= v;
        }
    } else {
        const int32_t* w = t->intra_quant_matrix;
        for (int n = 1; n < 64; ++n) {
            const int32_t v = low16((2 * q * block[n] * w[n]) >> 4);
            block[n] = static_cast<int16_t>(v);
            any |= v;
        }
    }
    return any != 0;
}

// Reads the coefficient events of a block from scan position first on,
// storing the quantised levels at their natural positions.
template <typename Next>
bool read_levels(int16_t* block, const int32_t* scan, int first, Next& next)
{
    int pos = first;
    int32_t last = 0, run = 0, level = 0;
    do {
        if (!next(&last, &run, &level)) {
            return false;
        }
        pos += run;
        if (pos > 63) {
            return false;
        }
        block[scan[pos]] = low16(level);
        ++pos;
    } while (!last);
    return true;
}

// Where the quantised value of natural position n goes in an AC predictor
// entry: 0..6 the first row, 8..14 the first column, 15 (never read) for
// every other position.
struct predictor_slots {
    uint8_t slot[64];
};

constexpr predictor_slots make_predictor_slots()
{
    predictor_slots p{};
    for (int n = 0; n < 64; ++n) {
        p.slot[n] = n > 0 && n < 8 ? static_cast<uint8_t>(n - 1)
                    : n > 0 && (n & 7) == 0 ? static_cast<uint8_t>(8 + (n >> 3) - 1)
                                            : 15;
    }
    return p;
}

constexpr predictor_slots ac_slots = make_predictor_slots();

// Reads the events of an intra block without AC prediction and dequantises
// them on the way; the quantised first row and column go to the predictor
// entry. Returns false for a damaged block; *any_ac tells whether an AC
// coefficient is non-zero.
template <bool H263, typename Next>
bool read_intra_direct(int16_t* block, int16_t* ac, const decoder_tables* t, int32_t q, Next& next, bool* any_ac)
{
    const int32_t* scan = t->zig_zag_scan;
    const int32_t* w = t->intra_quant_matrix;
    const int32_t q2 = 2 * q;
    const int32_t qa = h263_qa(q);
    alignas(16) int16_t predictors[16] = {};
    int pos = 1;
    int32_t last = 0, run = 0, level = 0;
    int32_t any = 0;
    do {
        if (!next(&last, &run, &level)) {
            return false;
        }
        pos += run;
        if (pos > 63) {
            return false;
        }
        const int n = scan[pos];
        const int16_t quantised = low16(level);
        predictors[ac_slots.slot[n]] = quantised;
        int32_t v;
        if (H263) {
            // A zero level (the fixed-length escape can code one) stays zero.
            const int32_t sign = quantised >> 15;
            v = quantised ? low16(q2 * quantised + ((qa ^ sign) - sign)) : 0;
        } else {
            v = low16((2 * q * quantised * w[n]) >> 4);
        }
        block[n] = static_cast<int16_t>(v);
        any |= v;
        ++pos;
    } while (!last);
    predictors[15] = 0;
    std::memcpy(ac, predictors, sizeof predictors);
    *any_ac = any != 0;
    return true;
}

// The events of a short-header intra block from scan position 1 on, with
// H.263 dequantisation on the way; *any_ac tells whether a coefficient is
// non-zero afterwards.
template <typename Next>
bool read_intra_h263(int16_t* block, const int32_t* scan, int32_t q, Next& next, bool* any_ac)
{
    const int32_t q2 = 2 * q;
    const int32_t qa = h263_qa(q);
    int pos = 1;
    int32_t last = 0, run = 0, level = 0;
    int32_t any = 0;
    do {
        if (!next(&last, &run, &level)) {
            return false;
        }
        pos += run;
        if (pos > 63) {
            return false;
        }
        const int32_t v = low16(h263_level(level, q2, qa));
        block[scan[pos]] = static_cast<int16_t>(v);
        any |= v;
        ++pos;
    } while (!last);
    *any_ac = any != 0;
    return true;
}

struct block_address {
    uint8_t* pixels;
    int pitch;
};

// Block b of the current macroblock in the picture being reconstructed.
block_address block_in_picture(const decoder_instance* inst, int b)
{
    block_address a;
    a.pixels = get_block_address(inst, b, inst->state->mb_x, inst->state->mb_y, &a.pitch);
    return a;
}

// Writes a block that holds only its DC coefficient, or transforms it.
void finish_intra(int16_t* block, bool any_ac, const block_address& a)
{
    if (any_ac) {
        funcs.idct_intra(block, a.pixels, a.pitch);
    } else {
        fill_block(a.pixels, a.pitch, clip_pixel(flat_value(block[0])));
    }
}

int short_header_intra_block(decoder_instance* inst, int b, int coded)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    int16_t* block = br->block;
    funcs.clearblock(block);
    int32_t dc = static_cast<int32_t>(br_get(br, 8));
    if (dc == 128) {
        return 0;
    }
    if (dc == 255) {
        dc = 128;
    }
    block[0] = static_cast<int16_t>(dc * 8);
    bool any_ac = false;
    if (coded) {
        const int32_t* scan = inst->tables->zig_zag_scan;
        const int32_t q = st->quantizer;
        if (!with_source<true>(br, inst->tables, st->vld_intra,
                               [&](auto& next) { return read_intra_h263(block, scan, q, next, &any_ac); })) {
            return 0;
        }
    }
    finish_intra(block, any_ac, block_in_picture(inst, b));
    return 1;
}

}  // namespace

int vld_intra_dct(coef_event* event, bit_reader* br, const decoder_tables* tables)
{
    return vld_mpeg4<true>(event, br, tables);
}

int vld_inter_dct(coef_event* event, bit_reader* br, const decoder_tables* tables)
{
    return vld_mpeg4<false>(event, br, tables);
}

int vld_shv_dct(coef_event* ev, bit_reader* br, const decoder_tables* t)
{
    const vlc_pair* e = tcoef_entry<false>(t, br_show(br, 12));
    if (e->length == 0) {
        set_invalid(ev);
        return 0;
    }
    br_flush(br, e->length);
    if (e->value == TCOEF_ESCAPE) {
        ev->last = static_cast<int32_t>(br_get1(br));
        ev->run = static_cast<int32_t>(br_get(br, 6));
        ev->level = sign_extend(br_get(br, 8), 8);
        return 1;
    }
    unpack<false>(e->value, &ev->last, &ev->run, &ev->level);
    if (br_get1(br)) {
        ev->level = -ev->level;
    }
    return 1;
}

int rvld_intra_dct(coef_event* event, bit_reader* br, const decoder_tables*)
{
    return rvld(event, br, rvlc_intra_indices, rvlc_intra_items);
}

int rvld_inter_dct(coef_event* event, bit_reader* br, const decoder_tables*)
{
    return rvld(event, br, rvlc_inter_indices, rvlc_inter_items);
}

void choose_coefficient_decoders(mp4_state* st)
{
    if (st->reversible_vlc) {
        st->vld_intra = rvld_intra_dct;
        st->vld_inter = rvld_inter_dct;
    } else if (st->short_video_header) {
        st->vld_intra = vld_shv_dct;
        st->vld_inter = vld_shv_dct;
    } else {
        st->vld_intra = vld_intra_dct;
        st->vld_inter = vld_inter_dct;
    }
}

int32_t modulated_quantiser(int32_t q)
{
    if (q < 1 || q > 31) {
        return q;
    }
    const int32_t m = static_cast<int32_t>(nonmp4_modulation_table[q]);
    return (q * m + m / 2) / 256;
}

int32_t dc_scaler_luma(int32_t q)
{
    if (q <= 4) {
        return 8;
    }
    if (q <= 8) {
        return 2 * q;
    }
    if (q <= 24) {
        return q + 8;
    }
    return 2 * q - 16;
}

int32_t dc_scaler_chroma(int32_t q)
{
    if (q <= 4) {
        return 8;
    }
    if (q <= 24) {
        return (q + 13) / 2;
    }
    return q - 6;
}

void update_intra_dc_vlc(mp4_state* st)
{
    const int32_t thr = st->intra_dc_vlc_thr;
    st->use_intra_dc_vlc = thr == 0 || (thr < 7 && st->quantizer < 11 + 2 * thr);
}

namespace {

// The DC size codes by their next 12 bits, for luma and chroma: the size and
// the bits of its code, or no bits for bit strings the tree must walk (codes
// of more than 12 bits, and bits that start no code).
struct dc_size_code {
    uint8_t size;
    uint8_t bits;
};

struct dc_size_table {
    dc_size_code codes[2][1 << 12];
};

// The tree's answer for the 12 bits v followed by ones or zeros.
dc_size_code tree_answer(const uint32_t* tree, uint32_t v, uint8_t fill)
{
    const uint8_t bytes[8] = {static_cast<uint8_t>(v >> 4), static_cast<uint8_t>((v << 4) | (fill & 15)), fill, fill,
                              fill, fill, fill, fill};
    bit_reader br{};
    br_init(&br, bytes, sizeof bytes);
    const uint32_t size = tree_lookup_value(&br, tree);
    const int64_t bits = br_consumed(&br);
    if (size == TREE_INVALID_VALUE || bits > 12) {
        return {0, 0};
    }
    return {static_cast<uint8_t>(size), static_cast<uint8_t>(bits)};
}

uint32_t dc_size_by_tree(bit_reader* br, bool luma);

dc_size_table make_dc_size_table()
{
    dc_size_table t{};
    const uint32_t* trees[2] = {dc_size_lum_indices, dc_size_chrom_indices};
    for (int k = 0; k < 2; ++k) {
        for (uint32_t v = 0; v < (1u << 12); ++v) {
            const dc_size_code zeros = tree_answer(trees[k], v, 0x00);
            const dc_size_code ones = tree_answer(trees[k], v, 0xFF);
            if (zeros.bits && zeros.bits == ones.bits && zeros.size == ones.size) {
                t.codes[k][v] = zeros;
            }
        }
    }
    return t;
}

}  // namespace

int32_t read_intra_dc_differential(bit_reader* br, int block)
{
    const bool luma = block < 4;
    static const dc_size_table table = make_dc_size_table();
    const dc_size_code code = table.codes[luma ? 0 : 1][br_show(br, 12)];
    uint32_t size = code.size;
    if (code.bits) {
        br_flush(br, code.bits);
    } else {
        size = dc_size_by_tree(br, luma);
    }
    if (size == 0) {
        return 0;
    }
    const uint32_t v = br_get(br, static_cast<int>(size));
    const int32_t diff = (v >> (size - 1)) ? static_cast<int32_t>(v) : static_cast<int32_t>(v) - ((1 << size) - 1);
    if (size > 8) {
        br_get1(br);
    }
    return diff;
}

namespace {

// The DC size from the tree; where the bits start no code, luma reads size
// 0 from nothing and chroma size 3 from two bits.
uint32_t dc_size_by_tree(bit_reader* br, bool luma)
{
    const reader_position before = save_position(br);
    uint32_t size = tree_lookup_value(br, luma ? dc_size_lum_indices : dc_size_chrom_indices);
    if (size == TREE_INVALID_VALUE) {
        // No code: luma reads size 0 from nothing, chroma size 3 from two bits.
        restore_position(br, before);
        if (luma) {
            size = 0;
        } else {
            br_flush(br, 2);
            size = 3;
        }
    }
    return size;
}

}  // namespace

void reset_neighbour_predictors(mp4_state* st)
{
    static const int offsets[3][2] = {{-1, -1}, {0, -1}, {-1, 0}};
    for (const auto& o : offsets) {
        const int nx = st->mb_x + o[0];
        const int ny = st->mb_y + o[1];
        if (nx < 0 || ny < 0) {
            continue;  // the border entries keep their neutral values
        }
        const int32_t mode = st->mode_map[mode_index(st, nx, ny)];
        if (mode == 3 || mode == 4) {
            continue;
        }
        for (int b = 0; b < 4; ++b) {
            const int idx = (2 * ny + (b >> 1) + 1) * st->dc_stride + 2 * nx + (b & 1) + 1;
            st->dc_lum[idx] = 1024;
            std::memset(st->ac_lum + static_cast<ptrdiff_t>(idx) * 16, 0, 16 * sizeof(int16_t));
        }
        const int cidx = (ny + 1) * st->dc_chroma_stride + nx + 1;
        st->dc_u[cidx] = 1024;
        st->dc_v[cidx] = 1024;
        std::memset(st->ac_u + static_cast<ptrdiff_t>(cidx) * 16, 0, 16 * sizeof(int16_t));
        std::memset(st->ac_v + static_cast<ptrdiff_t>(cidx) * 16, 0, 16 * sizeof(int16_t));
    }
}

int intra_block(decoder_instance* inst, int b, int coded, const int16_t* partition_dc)
{
    mp4_state* st = inst->state;
    if (st->short_video_header) {
        return short_header_intra_block(inst, b, coded);
    }
    bit_reader* br = inst->reader;
    const decoder_tables* t = inst->tables;
    int16_t* block = br->block;
    const int32_t q = st->quantizer;
    const int32_t scaler = b < 4 ? dc_scaler_luma(q) : dc_scaler_chroma(q);
    st->dc_scaler = scaler;
    funcs.clearblock(block);

    // The DC differential: from the partition, its own size code, or the
    // first coefficient event (scan position 0) when the switch is clear.
    int32_t dc_diff = 0;
    int first = 1;
    if (partition_dc) {
        dc_diff = *partition_dc;
    } else if (st->use_intra_dc_vlc) {
        dc_diff = read_intra_dc_differential(br, b);
    } else {
        first = 0;
    }

    intra_predictors p = locate_predictors(st, b);
    const int32_t fa = p.fa, fb = p.fb, fc = p.fc;
    int32_t prediction;
    if (std::abs(fb - fa) >= std::abs(fb - fc)) {
        prediction = fa;
        st->predict_dir = 0;
    } else {
        prediction = fc;
        st->predict_dir = 1;
    }
    const bool ac_pred = st->ac_pred_flag != 0;
    bool any_ac = false;

    if (!ac_pred && first == 1) {
        std::memset(p.ac, 0, 16 * sizeof(int16_t));
        const bool ok = !coded || with_source<true>(br, t, st->vld_intra, [&](auto& next) {
            return st->quant_type == 0 ? read_intra_direct<true>(block, p.ac, t, q, next, &any_ac)
                                       : read_intra_direct<false>(block, p.ac, t, q, next, &any_ac);
        });
        if (!ok) {
            return 0;
        }
    } else {
        if (coded) {
            const int32_t* scan = !ac_pred ? t->zig_zag_scan
                                  : st->predict_dir == 1 ? t->alternate_horizontal_scan
                                                         : t->alternate_vertical_scan;
            if (!with_source<true>(br, t, st->vld_intra,
                                   [&](auto& next) { return read_levels(block, scan, first, next); })) {
                return 0;
            }
            if (first == 0) {
                dc_diff = block[0];
                block[0] = 0;
            }
        }
        if (ac_pred) {
            predict_ac(block, p, st->predict_dir, q);
        }
        store_ac_predictors(block, p.ac);
        if (coded || ac_pred) {
            any_ac = dequantise_intra(block, st, t, q);
        }
    }

    const int32_t predicted = prediction >= 0 ? (prediction + scaler / 2) / scaler
                                              : -((-prediction + scaler / 2) / scaler);
    const int16_t quantised_dc = low16(dc_diff + predicted);
    const int16_t dc = low16(quantised_dc * scaler);
    block[0] = dc;
    *p.dc = dc;
    finish_intra(block, any_ac, block_in_picture(inst, b));
    return 1;
}

namespace {

enum inter_result { INTER_DAMAGED = 0, INTER_FULL = 1, INTER_FLAT = 2 };

// The events of an inter block with H.263 dequantisation from scan position
// 0 on; *only_dc stays true while nothing but coefficient 0 is set.
template <typename Next>
bool read_inter_h263(int16_t* block, const int32_t* scan, int32_t q, Next& next, bool* only_dc)
{
    const int32_t q2 = 2 * q;
    const int32_t qa = h263_qa(q);
    int pos = 0;
    int32_t last = 0, run = 0, level = 0;
    int32_t others = 0;
    do {
        if (!next(&last, &run, &level)) {
            return false;
        }
        pos += run;
        if (pos > 63) {
            return false;
        }
        const int n = scan[pos];
        const int32_t sign = level >> 31;
        block[n] = level ? low16(q2 * level + ((qa ^ sign) - sign)) : 0;
        others |= n;
        ++pos;
    } while (!last);
    *only_dc = others == 0;
    return true;
}

// The events of an inter block with MPEG dequantisation and mismatch control.
template <typename Next>
bool read_inter_mpeg(int16_t* block, const int32_t* scan, const int32_t* weights, int32_t q, Next& next)
{
    int pos = 0;
    int32_t last = 0, run = 0, level = 0;
    do {
        if (!next(&last, &run, &level)) {
            return false;
        }
        pos += run;
        if (pos > 63) {
            return false;
        }
        const int n = scan[pos];
        const int64_t v = mpeg_inter_dequantise(level, q, weights[n]);
        if (v > 2046 || v < -2047) {
            return false;
        }
        block[n] = static_cast<int16_t>(v);
        ++pos;
    } while (!last);
    int32_t parity = 0;
    for (int n = 0; n < 64; ++n) {
        parity ^= block[n];
    }
    if ((parity & 1) == 0) {
        block[63] = static_cast<int16_t>(block[63] ^ 1);
    }
    return true;
}

// Reads and dequantises an inter block. INTER_FLAT: only the DC coefficient
// is set and no modulation applies, so the residual is *flat everywhere and
// the block is not transformed; INTER_FULL: the block holds the residual.
inter_result decode_inter(decoder_instance* inst, int b, int32_t* flat)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const decoder_tables* t = inst->tables;
    int16_t* block = br->block;
    funcs.clearblock(block);
    int32_t q = st->quantizer;
    st->modulation_decision = 0;
    if (st->version_450) {
        st->modulation_decision = nonmp4_activity_decision(inst, b, st->mb_x, st->mb_y);
        if (st->modulation_decision) {
            q = modulated_quantiser(q);
        }
    }
    const int32_t* scan = t->zig_zag_scan;
    bool only_dc = true;
    const bool ok = st->quant_type == 0
                        ? with_source<false>(br, t, st->vld_inter,
                                             [&](auto& next) { return read_inter_h263(block, scan, q, next, &only_dc); })
                        : with_source<false>(br, t, st->vld_inter, [&](auto& next) {
                              return read_inter_mpeg(block, scan, t->nonintra_quant_matrix, q, next);
                          });
    if (!ok) {
        return INTER_DAMAGED;
    }
    if (st->quant_type != 0) {
        only_dc = false;
    }
    if (only_dc && !st->modulation_decision) {
        const int32_t r = flat_value(block[0]);
        *flat = r < -255 ? -255 : (r > 255 ? 255 : r);
        return INTER_FLAT;
    }
    funcs.idct_inter(block);
    return INTER_FULL;
}

}  // namespace

int inter_block(decoder_instance* inst, int b)
{
    int32_t flat = 0;
    const inter_result r = decode_inter(inst, b, &flat);
    if (r == INTER_FLAT) {
        int16_t* block = inst->reader->block;
        for (int i = 0; i < 64; ++i) {
            block[i] = static_cast<int16_t>(flat);
        }
    }
    return r != INTER_DAMAGED;
}

int inter_block_add(decoder_instance* inst, int b, bool add)
{
    int32_t flat = 0;
    mp4_state* st = inst->state;
    const inter_result r = decode_inter(inst, b, &flat);
    if (r == INTER_DAMAGED) {
        return 0;
    }
    if (!add) {
        return 1;
    }
    if (r == INTER_FLAT) {
        if (flat != 0) {
            const block_address a = block_in_picture(inst, b);
            add_flat(a.pixels, a.pitch, flat);
        }
        return 1;
    }
    add_inter_block(inst, inst->reader->block, b, st->mb_x, st->mb_y);
    return 1;
}
