/*
 * Decodes one version 311 picture, intra or predicted, into the current frame, interior[2], with
 * interior[1] as the reference. getPictureHeader_311 must succeed first, since it sets the
 * quantiser and table choices that decodePicture_311 works with. That function prepares borders,
 * kernels and reference edges, then runs the macroblocks in raster order, each one skipped, intra
 * or inter. The DC, AC, pattern, mode and vector maps in the state carry predictions from one
 * macroblock to its neighbours, so the order of decoding and of map updates matters. A corrupt
 * block ends the picture with 0, before the frames are exchanged.
 */
#include "codec/v311_picture.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "codec/block_transfer.h"
#include "codec/extend_edges.h"
#include "codec/tavlon_internal.h"
#include "codec/v311_codes.h"

namespace {

int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Orders a and b, then limits c to the range between them: for 5, -3, 2 the range is -3..5 and the
// result 2.
int32_t median(int32_t a, int32_t b, int32_t c)
{
    if (a > b) {
        const int32_t t = a;
        a = b;
        b = t;
    }
    // now a <= b
    return c < a ? a : (c > b ? b : c);
}

// Block 0 is the highest of the six bits and block 5 the lowest, so pattern 33 (100001) codes
// blocks 0 and 5.
int32_t pattern_bit(int32_t pattern, int32_t block)
{
    return (pattern >> (5 - block)) & 1;
}

// P(a, b, c): a when b equals c, else c.
int32_t choose(int32_t a, int32_t b, int32_t c)
{
    return b == c ? a : c;
}

// The map has one border row above and one border column to the left, so bx and by may be -1; (-1,
// -1) is entry 0.
int32_t luma_dc_index(const mp4_state* st, int32_t bx, int32_t by)
{
    return (by + 1) * st->dc_stride + bx + 1;
}

int32_t chroma_dc_index(const mp4_state* st, int32_t mb_x, int32_t mb_y)
{
    return (mb_y + 1) * st->dc_chroma_stride + mb_x + 1;
}

// Map entry and AC store of block i of macroblock (mb_x, mb_y), with the
// map's stride.
struct dc_position {
    int16_t* dc;
    int16_t* ac;
    int32_t index;
    int32_t stride;
};

// The same index serves the DC map and, times 16, the AC store. Block 3 of macroblock (2, 1) is
// luma block (5, 3), entry 4 * stride + 6.
dc_position block_position(mp4_state* st, int32_t mb_x, int32_t mb_y, int32_t i)
{
    if (i < 4) {
        const int32_t index = luma_dc_index(st, 2 * mb_x + (i & 1), 2 * mb_y + (i >> 1));
        return {st->dc_lum, st->ac_lum, index, st->dc_stride};
    }
    const int32_t index = chroma_dc_index(st, mb_x, mb_y);
    return i == 4 ? dc_position{st->dc_u, st->ac_u, index, st->dc_chroma_stride}
                  : dc_position{st->dc_v, st->ac_v, index, st->dc_chroma_stride};
}

// Slots 0..6 of an AC entry hold the block's first row, coefficients 1..7. They are what the block
// below predicts from.
void zero_first_row(int16_t* ac)
{
    for (int k = 0; k < 7; ++k) {
        ac[k] = 0;
    }
}

// Slots 8..14 hold the first column, coefficients 8, 16, ... 56, which the block to the right
// predicts from.
void zero_first_column(int16_t* ac)
{
    for (int k = 8; k < 15; ++k) {
        ac[k] = 0;
    }
}

// resetPredictors_311 also asks for column or row -1, so the mode map needs a valid entry there.
bool is_intra(const mp4_state* st, int32_t mb_x, int32_t mb_y)
{
    return st->mode_map[mode_index(st, mb_x, mb_y)] == V311_MODE_INTRA;
}

// There is one vector per macroblock, but the maps keep four, so all four get the same value.
// predictMV_311 relies on this when it reads only the first.
void set_block_vectors(mp4_state* st, int32_t mb_x, int32_t mb_y, int32_t mx, int32_t my)
{
    const int32_t index = mode_index(st, mb_x, mb_y);
    for (int k = 0; k < 4; ++k) {
        st->mv_x[k][index] = mx;
        st->mv_y[k][index] = my;
    }
}

// Kernel number: bit 0 for a half sample across, bit 1 for a half sample down, plus 4 for the
// 16x16 luma size. reconMB_311 computes its index the same way, so the order here must not change.
void build_kernels(mp4_state* st)
{
    copy_fn* k = st->v311.kernels;
    k[0] = funcs.CopyBlock;
    k[1] = st->copy_block_hor;
    k[2] = st->copy_block_ver;
    k[3] = st->copy_block_horver;
    k[4] = funcs.CopyMBlock;
    k[5] = st->copy_mblock_hor;
    k[6] = st->copy_mblock_ver;
    k[7] = st->copy_mblock_horver;
}

// Vectors may point outside the picture. The clamps in reconMB_311 keep its reads within the 16
// luma and 8 chroma samples added here on each side.
void extend_reference(decoder_instance* inst)
{
    const mp4_state* st = inst->state;
    const int32_t w = 16 * st->mb_width;
    const int32_t h = 16 * st->mb_height;
    const frame_planes& ref = inst->interior[1];
    extend_edges(ref.y, w, h, st->luma_stride, 16);
    extend_edges(ref.u, w / 2, h / 2, st->chroma_stride, 8);
    extend_edges(ref.v, w / 2, h / 2, st->chroma_stride, 8);
}

void fill_quant_store(mp4_state* st)
{
    const int32_t q = st->quantizer;
    // The first macroblock's entry stands for the whole map, as the loop below gives all entries
    // one value. Writing single entries elsewhere would break this shortcut.
    if (st->quant_store[mb_index(st, 0, 0)] == q) {
        return;
    }
    const int32_t entries = (st->mb_height + 2) * st->mb_stride;
    for (int32_t i = 0; i < entries; ++i) {
        st->quant_store[i] = q;
    }
}

void skip_macroblock(decoder_instance* inst, int32_t mb_x, int32_t mb_y)
{
    mp4_state* st = inst->state;
    set_block_vectors(st, mb_x, mb_y, 0, 0);
    // The entry still holds the mode from the previous picture, so it has to be tested before it
    // is overwritten below.
    int32_t& mode = st->mode_map[mode_index(st, mb_x, mb_y)];
    if (mode != V311_MODE_SKIPPED) {
        // Skipped in the previous picture as well: both frames already agree.
        const frame_planes& ref = inst->interior[1];
        const frame_planes& cur = inst->interior[2];
        const ptrdiff_t luma = static_cast<ptrdiff_t>(16 * mb_y) * st->luma_stride + 16 * mb_x;
        const ptrdiff_t chroma = static_cast<ptrdiff_t>(8 * mb_y) * st->chroma_stride + 8 * mb_x;
        funcs.CopyMBlock_nt(ref.y + luma, cur.y + luma, st->luma_stride);
        funcs.CopyBlock(ref.u + chroma, cur.u + chroma, st->chroma_stride);
        funcs.CopyBlock(ref.v + chroma, cur.v + chroma, st->chroma_stride);
    }
    mode = V311_MODE_SKIPPED;
}

int intra_macroblock(decoder_instance* inst, int32_t pattern)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const int32_t mb_x = st->mb_x;
    const int32_t mb_y = st->mb_y;
    st->mode_map[mode_index(st, mb_x, mb_y)] = V311_MODE_INTRA;
    st->cbp = pattern;
    st->ac_pred_flag = static_cast<int32_t>(br_get1(br));
    // Zero vectors make later neighbours predict from 0 instead of from a vector left by an
    // earlier picture.
    set_block_vectors(st, mb_x, mb_y, 0, 0);
    // In a predicted picture the neighbours may be inter or skipped, and those leave old values in
    // the DC and AC maps. In an intra picture each decoded neighbour has just written its own.
    if (st->v311.picture_type != I_VOP) {
        resetPredictors_311(st, mb_x, mb_y);
    }
    // Uncoded blocks are decoded too: the pattern bit covers only the AC events, while the DC
    // difference is present for each block.
    for (int32_t i = 0; i < 6; ++i) {
        if (!blockIntra_311(&inst->interior[2], br, st, inst->tables, br->block, i, pattern_bit(pattern, i))) {
            return 0;
        }
    }
    return 1;
}

int inter_macroblock(decoder_instance* inst, int32_t pattern)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const int32_t mb_x = st->mb_x;
    const int32_t mb_y = st->mb_y;
    st->mode_map[mode_index(st, mb_x, mb_y)] = V311_MODE_INTER;
    st->cbp = pattern;
    getMVs_311(br, st, mb_x, mb_y);
    // The prediction goes into the current frame first, because the residuals are added on top of
    // it. Blocks without a pattern bit keep the plain prediction.
    reconMB_311(inst, mb_x, mb_y);
    for (int32_t i = 0; i < 6; ++i) {
        if (!pattern_bit(pattern, i)) {
            continue;
        }
        if (!blockInter_311(br, st, inst->tables, br->block)) {
            return 0;
        }
        add_inter_block(inst, br->block, i, mb_x, mb_y);
    }
    return 1;
}

// One macroblock at (st->mb_x, st->mb_y). Returns 0 for a corrupt block.
int decode_macroblock(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const v311_picture& pic = st->v311;
    if (pic.picture_type != I_VOP) {
        // The skip bit is in the stream only when the picture header set skip_flag; the order of
        // the two tests keeps it from being read otherwise.
        if (pic.skip_flag && br_get1(br)) {
            skip_macroblock(inst, st->mb_x, st->mb_y);
            return 1;
        }
        const int32_t v = static_cast<int32_t>(getCBP_311_inter(br));
        // One code carries both type and pattern: 70 means intra with pattern 6, and 6 means inter
        // with pattern 6.
        return v >= 64 ? intra_macroblock(inst, v - 64) : inter_macroblock(inst, v);
    }
    const int32_t code = static_cast<int32_t>(getCBP_311_intra(br));
    int16_t* map = st->cbp_map_311;
    const int32_t index = mb_index(st, st->mb_x, st->mb_y);
    const int32_t pattern = static_cast<int32_t>(
        predictCBP_311(map[index - 1], map[index - st->mb_stride], map[index - st->mb_stride - 1],
                       static_cast<uint32_t>(code)));
    // The predicted pattern is stored, not the code read, because the macroblocks to the right and
    // below predict from actual patterns.
    map[index] = static_cast<int16_t>(pattern);
    return intra_macroblock(inst, pattern);
}

// The trailing bits of an intra picture; they carry the rounding alternation flag.
void read_intra_trailer(bit_reader* br, mp4_state* st)
{
    br_flush(br, 5);
    br_flush(br, 11);
    // A frame may end before the flag; alternation is then off. The value stays in the state for
    // the predicted pictures up to the next intra picture.
    if (br_consumed(br) < static_cast<int64_t>(br->length) * 8) {
        st->v311.rounding_alternation = static_cast<int32_t>(br_get1(br));
    } else {
        st->v311.rounding_alternation = 0;
    }
}

}  // namespace

int getPictureHeader_311(bit_reader* br, mp4_state* st)
{
    // Works on a copy, so a refused header leaves the state as it was, although the reader has
    // moved on. The copy also carries over what a predicted header lacks, such as slice_value and
    // the alternation flag.
    v311_picture pic = st->v311;
    pic.picture_type = static_cast<int32_t>(br_get(br, 2));
    const int32_t quantiser = static_cast<int32_t>(br_get(br, 5));
    if (pic.picture_type == I_VOP) {
        pic.rounding = 1;
        pic.slice_value = static_cast<int32_t>(br_get(br, 5));
        pic.intra_chroma_set = read_table_selector_311(br);
        pic.intra_luma_set = read_table_selector_311(br);
        pic.dc_table = static_cast<int32_t>(br_get1(br));
    } else {
        // With alternation on, rounding flips at each predicted picture: an intra picture sets 1,
        // and the next ones get 0, 1, 0. With it off, the value is 0.
        pic.rounding = pic.rounding_alternation ? 1 - pic.rounding : 0;
        pic.skip_flag = static_cast<int32_t>(br_get1(br));
        const int32_t set = read_table_selector_311(br);
        pic.inter_set = pic.intra_luma_set = pic.intra_chroma_set = set;
        pic.dc_table = static_cast<int32_t>(br_get1(br));
        pic.mv_table = static_cast<int32_t>(br_get1(br));
    }
    // Only intra and predicted pictures exist here, and quantiser 0 would make the dequantisation
    // meaningless, so 1..31 remain.
    if (pic.picture_type > P_VOP || quantiser == 0) {
        return 0;
    }
    st->v311 = pic;
    st->quantizer = quantiser;
    return 1;
}

// The DC step grows with the quantiser, separately for luma and chroma. For q = 6 it is 12 for
// luma and 9 for chroma; for q = 10 it is 18 and 11.
int32_t getDCscaler_311(int32_t q, int32_t block)
{
    if (q <= 4) {
        return 8;
    }
    if (block < 4) {
        return q <= 8 ? 2 * q : q + 8;
    }
    return (q + 13) / 2;
}

// The four luma bits of the code are corrections, XORed with a guess from neighbouring blocks; the
// two chroma bits are taken as they are. Later bits use earlier results, so d0 must come first and
// d3_bit last. With all three neighbours at 60 and code 0, each guess is 1 and the majority term
// is 0, so the result is 60: all luma blocks coded.
uint32_t predictCBP_311(int32_t left, int32_t top, int32_t top_left, uint32_t code)
{
    const int32_t c = static_cast<int32_t>(code);
    const int32_t c0 = pattern_bit(c, 0);
    const int32_t c1 = pattern_bit(c, 1);
    const int32_t c2 = pattern_bit(c, 2);
    const int32_t c3 = pattern_bit(c, 3);
    const int32_t l1 = pattern_bit(left, 1);
    const int32_t l3 = pattern_bit(left, 3);
    const int32_t t2 = pattern_bit(top, 2);
    const int32_t t3 = pattern_bit(top, 3);
    const int32_t d3 = pattern_bit(top_left, 3);
    const int32_t d0 = c0 ^ choose(l1, d3, t2);
    const int32_t d1 = c1 ^ c0 ^ choose(d0, t2, t3);
    const int32_t d2 = c2 ^ c0 ^ choose(l3, l1, d0);
    const int32_t majority = ((c0 ^ 1) + c1 + c2) >= 2 ? 1 : 0;
    const int32_t d3_bit = c3 ^ majority ^ choose(d2, d0, d1);
    return static_cast<uint32_t>((d0 << 5) | (d1 << 4) | (d2 << 3) | (d3_bit << 2) | (c & 3));
}

bool v311_slice_starts(const mp4_state* st, int32_t mb_y)
{
    if (st->v311.slice_value != V311_TWO_SLICES) {
        return mb_y == 0;
    }
    const int32_t slice_height = st->mb_height / 2;
    // With 18 macroblock rows the slice height is 9, so rows 0 and 9 start slices. A picture of
    // one row gives height 0, which must not reach the modulo.
    return slice_height > 0 ? mb_y % slice_height == 0 : mb_y == 0;
}

// Brings the sum of predictor and difference back to -63..63 by a single step of 64: 70 becomes 6
// and -70 becomes -6. One step is enough, since the predictor is within -63..63 and the difference
// within -32..31.
int32_t v311_wrap_vector(int32_t v)
{
    if (v < -63) {
        return v + 64;
    }
    if (v >= 64) {
        return v - 64;
    }
    return v;
}

// Halves a luma vector for the chroma planes, still in half samples. Multiples of 4 divide
// exactly; others go to an odd value, a half-sample position: 4 gives 2, 5 gives 3, -5 gives -3.
int32_t v311_chroma_vector(int32_t m)
{
    if ((m & 3) == 0) {
        return m / 2;
    }
    const int32_t c = (std::abs(m) >> 1) | 1;
    return m < 0 ? -c : c;
}

void predictMV_311(const mp4_state* st, int32_t mb_x, int32_t mb_y, int32_t* px, int32_t* py)
{
    const int32_t index = mode_index(st, mb_x, mb_y);
    const int32_t* vx = st->mv_x[0];
    const int32_t* vy = st->mv_y[0];
    // In the first row of a slice only the left vector counts, so no vector crosses the slice
    // boundary.
    if (mb_y == 0 || v311_slice_starts(st, mb_y)) {
        *px = mb_x == 0 ? 0 : vx[index - 1];
        *py = mb_x == 0 ? 0 : vy[index - 1];
        return;
    }
    const int32_t above = index - st->mode_stride;
    const bool last_column = mb_x == st->mb_width - 1;
    const int32_t ax = mb_x == 0 ? 0 : vx[index - 1];
    const int32_t ay = mb_x == 0 ? 0 : vy[index - 1];
    // Neighbours outside the picture count as zero vectors. The median of left, above and above
    // right is taken for x and y separately.
    const int32_t cx = last_column ? 0 : vx[above + 1];
    const int32_t cy = last_column ? 0 : vy[above + 1];
    *px = median(ax, vx[above], cx);
    *py = median(ay, vy[above], cy);
}

void getMVs_311(bit_reader* br, mp4_state* st, int32_t mb_x, int32_t mb_y)
{
    int32_t px;
    int32_t py;
    predictMV_311(st, mb_x, mb_y, &px, &py);
    int32_t dx;
    int32_t dy;
    if (st->v311.mv_table) {
        getMVdata_311_1(br, &dx, &dy);
    } else {
        getMVdata_311_0(br, &dx, &dy);
    }
    set_block_vectors(st, mb_x, mb_y, v311_wrap_vector(px + dx), v311_wrap_vector(py + dy));
}

// Gives the border row and column the DC level of a mid-grey block, 1024 divided by the scaler
// with rounding. For q = 10 that is 1033 / 18 = 57 for luma and 1029 / 11 = 93 for chroma. The two
// defaults are also kept for reset_slice_row_311 and resetPredictors_311, so this must run before
// the first macroblock.
void set_dc_borders_311(mp4_state* st)
{
    const int32_t q = st->quantizer;
    const int32_t sl = getDCscaler_311(q, 0);
    const int32_t sc = getDCscaler_311(q, 4);
    const int16_t luma = static_cast<int16_t>((1024 + sl / 2) / sl);
    const int16_t chroma = static_cast<int16_t>((1024 + sc / 2) / sc);
    st->v311.dc_default_luma = luma;
    st->v311.dc_default_chroma = chroma;
    for (int32_t col = 0; col <= 2 * st->mb_width; ++col) {
        st->dc_lum[col] = luma;
    }
    for (int32_t row = 1; row <= 2 * st->mb_height; ++row) {
        st->dc_lum[row * st->dc_stride] = luma;
    }
    for (int16_t* map : {st->dc_u, st->dc_v}) {
        for (int32_t col = 0; col <= st->mb_width; ++col) {
            map[col] = chroma;
        }
        for (int32_t row = 1; row <= st->mb_height; ++row) {
            map[row * st->dc_chroma_stride] = chroma;
        }
    }
}

// Makes the row above a new slice look like the picture's top border. The overwritten entries
// belong to finished macroblocks. Only the first-row AC slots need clearing, because those are
// what prediction from above reads; column 0 already holds the default.
void reset_slice_row_311(mp4_state* st, int32_t mb_y)
{
    if (mb_y <= 0) {
        return;
    }
    const int16_t luma = static_cast<int16_t>(st->v311.dc_default_luma);
    const int16_t chroma = static_cast<int16_t>(st->v311.dc_default_chroma);
    const int32_t luma_row = 2 * mb_y * st->dc_stride;  // block row 2 * mb_y - 1
    for (int32_t col = 1; col <= 2 * st->mb_width; ++col) {
        st->dc_lum[luma_row + col] = luma;
        zero_first_row(st->ac_lum + 16 * (luma_row + col));
    }
    const int32_t chroma_row = mb_y * st->dc_chroma_stride;  // macroblock row mb_y - 1
    for (int32_t col = 1; col <= st->mb_width; ++col) {
        st->dc_u[chroma_row + col] = chroma;
        st->dc_v[chroma_row + col] = chroma;
        zero_first_row(st->ac_u + 16 * (chroma_row + col));
        zero_first_row(st->ac_v + 16 * (chroma_row + col));
    }
}

// Replaces the predictors of non-intra neighbours by defaults, each to the extent that it is read:
// the corner only supplies a DC for choosing the direction, the left neighbour a DC and first
// column, the one above a DC and first row. Luma has two blocks along each side, hence the loops
// over k.
void resetPredictors_311(mp4_state* st, int32_t mb_x, int32_t mb_y)
{
    const int16_t luma = static_cast<int16_t>(st->v311.dc_default_luma);
    const int16_t chroma = static_cast<int16_t>(st->v311.dc_default_chroma);
    const int32_t bx = 2 * mb_x;
    const int32_t by = 2 * mb_y;
    if (!is_intra(st, mb_x - 1, mb_y - 1)) {
        st->dc_lum[luma_dc_index(st, bx - 1, by - 1)] = luma;
        const int32_t c = chroma_dc_index(st, mb_x - 1, mb_y - 1);
        st->dc_u[c] = chroma;
        st->dc_v[c] = chroma;
    }
    if (!is_intra(st, mb_x - 1, mb_y)) {
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t l = luma_dc_index(st, bx - 1, by + k);
            st->dc_lum[l] = luma;
            zero_first_column(st->ac_lum + 16 * l);
        }
        const int32_t c = chroma_dc_index(st, mb_x - 1, mb_y);
        st->dc_u[c] = chroma;
        st->dc_v[c] = chroma;
        zero_first_column(st->ac_u + 16 * c);
        zero_first_column(st->ac_v + 16 * c);
    }
    if (!is_intra(st, mb_x, mb_y - 1)) {
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t l = luma_dc_index(st, bx + k, by - 1);
            st->dc_lum[l] = luma;
            zero_first_row(st->ac_lum + 16 * l);
        }
        const int32_t c = chroma_dc_index(st, mb_x, mb_y - 1);
        st->dc_u[c] = chroma;
        st->dc_v[c] = chroma;
        zero_first_row(st->ac_u + 16 * c);
        zero_first_row(st->ac_v + 16 * c);
    }
}

// Predicts from the left or from above by comparing both with the corner b. With a = 100, b = 60,
// c = 62 the differences are 40 and 2, so the left value is used; a tie goes to above. The map
// keeps the unscaled level, and only block[0] is multiplied by dc_scaler, which must be set before
// the call. The direction is kept for the scan and AC prediction.
void predictDC_311(mp4_state* st, int32_t i, int32_t difference, int16_t* block)
{
    const dc_position p = block_position(st, st->mb_x, st->mb_y, i);
    const int32_t a = p.dc[p.index - 1];
    const int32_t b = p.dc[p.index - p.stride - 1];
    const int32_t c = p.dc[p.index - p.stride];
    int32_t prediction;
    if (std::abs(b - a) > std::abs(b - c)) {
        prediction = a;
        st->predict_dir = 0;
    } else {
        prediction = c;
        st->predict_dir = 1;
    }
    const int16_t dc = static_cast<int16_t>(difference + prediction);
    p.dc[p.index] = dc;
    block[0] = static_cast<int16_t>(dc * st->dc_scaler);
}

namespace {

// Where an intra block of the macroblock goes in the picture.
uint8_t* intra_destination(const frame_planes* current, const mp4_state* st, int32_t i, int32_t* pitch)
{
    if (i < 4) {
        *pitch = st->luma_stride;
        return current->y + static_cast<ptrdiff_t>(16 * st->mb_y + 8 * (i >> 1)) * *pitch + 16 * st->mb_x +
               8 * (i & 1);
    }
    *pitch = st->chroma_stride;
    return (i == 4 ? current->u : current->v) + static_cast<ptrdiff_t>(8 * st->mb_y) * *pitch + 8 * st->mb_x;
}

// 2q L + qa or 2q L - qa by the sign of a non-zero level L, 0 for 0.
inline int16_t dequantise_311(int32_t level, int32_t qmul, int32_t qadd)
{
    // The sign is -1 or 0, so XOR and subtraction negate qadd for negative levels without a
    // branch: level -3 with qmul 10 and qadd 5 gives -35.
    const int32_t sign = level >> 31;
    return static_cast<int16_t>(level ? level * qmul + ((qadd ^ sign) - sign) : 0);
}

// The value of a whole block whose only coefficient is its DC c after the
// inverse transform: both passes reduce to (8c, stored in 16 bits, + 32) >> 6.
inline int32_t flat_residual(int16_t c)
{
    // A DC of 1024 gives (8192 + 32) >> 6 = 128. The casts keep the 16-bit wrap of the stored
    // first pass.
    return (static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(c * 8))) + 32) >> 6;
}

// Reads the events of a coded intra block without AC prediction from scan
// position 1 on, dequantising them on the way; the quantised first row and
// column go to the predictor entry. Returns false for a corrupt block;
// *any_ac tells whether an AC coefficient is non-zero.
bool read_intra_direct_311(bit_reader* br, v311_coef_decoder decoder, const int32_t* scan, int16_t* block,
                           int16_t* ac, int32_t q, bool* any_ac)
{
    const int32_t qmul = 2 * q;
    // The addend is odd for either parity: 5 for both q = 5 and q = 6.
    const int32_t qadd = (q & 1) ? q : q - 1;
    v311_source next(br, decoder);
    int32_t index = 1;
    int32_t any = 0;
    coef_event ev;
    do {
        const int valid = next(&ev);
        index += ev.run;
        if (!valid || index < 0 || index > 63) {
            // The events came from a cached copy of the bits, so the reader is brought up to the
            // current position before leaving, on failure as on success.
            next.sync();
            tavlon_note("OOPS: blockIntra_311: event index = %d\n", valid ? index : -1);
            return false;
        }
        const int32_t n = scan[index];
        const int16_t quantised = static_cast<int16_t>(ev.level);
        // Coefficient 3 goes to slot 2 and coefficient 24 to slot 10. The levels are stored before
        // dequantising, since a neighbour adds them to its own levels.
        if (n < 8) {
            ac[n - 1] = quantised;
        } else if ((n & 7) == 0) {
            ac[7 + (n >> 3)] = quantised;
        }
        const int16_t v = dequantise_311(quantised, qmul, qadd);
        block[n] = v;
        // An escape can carry level 0, so having read events does not prove that an AC coefficient
        // exists.
        any |= v;
        ++index;
    } while (!ev.last);
    next.sync();
    *any_ac = any != 0;
    return true;
}

void fill_flat_311(uint8_t* dst, int32_t pitch, int16_t dc)
{
    const int32_t v = flat_residual(dc);
    const uint8_t value = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    for (int r = 0; r < 8; ++r) {
        std::memset(dst + static_cast<ptrdiff_t>(r) * pitch, value, 8);
    }
}

}  // namespace

int blockIntra_311(const frame_planes* current, bit_reader* br, mp4_state* st, const decoder_tables* tables,
                   int16_t* block, int32_t i, int32_t coded)
{
    const v311_picture& pic = st->v311;
    const int32_t q = st->quantizer;
    // Events fill only the positions they name, so the rest of the shared block buffer must be
    // zero.
    funcs.clearblock(block);
    st->dc_scaler = getDCscaler_311(q, i);
    int32_t difference;
    if (i < 4) {
        difference = pic.dc_table ? getDC_311_1_lum(br) : getDC_311_0_lum(br);
    } else {
        difference = pic.dc_table ? getDC_311_1_chrom(br) : getDC_311_0_chrom(br);
    }
    // Must come before the scan is chosen, because it sets predict_dir.
    predictDC_311(st, i, difference, block);

    const int32_t* scan = tables->zig_zag_scan;
    if (st->ac_pred_flag) {
        scan = st->predict_dir ? tables->alternate_horizontal_scan : tables->alternate_vertical_scan;
    }
    // The picture's set number 0..2 is added to the first decoder of its group, which relies on
    // the three sets being consecutive in the enum.
    const v311_coef_decoder decoder = static_cast<v311_coef_decoder>(
        i < 4 ? V311_INTRA_LUM_0 + pic.intra_luma_set : V311_INTRA_CHROM_0 + pic.intra_chroma_set);
    const dc_position p = block_position(st, st->mb_x, st->mb_y, i);
    int16_t* ac = p.ac + 16 * p.index;
    int32_t pitch;
    uint8_t* dst = intra_destination(current, st, i, &pitch);

    if (!st->ac_pred_flag) {
        // Nothing to predict: dequantise while reading, and a block that
        // keeps only its DC is the flat value the transform would give.
        for (int k = 1; k < 8; ++k) {
            ac[k - 1] = 0;
            ac[7 + k] = 0;
        }
        bool any_ac = false;
        // An uncoded block has no events to read. Its AC slots were just cleared, so neighbours
        // predict zeros from it.
        if (coded && !read_intra_direct_311(br, decoder, scan, block, ac, q, &any_ac)) {
            return 0;
        }
        if (any_ac) {
            funcs.idct_intra(block, dst, pitch);
        } else {
            fill_flat_311(dst, pitch, block[0]);
        }
        return 1;
    }

    // With AC prediction the levels stay quantised at first, as the neighbour's levels must be
    // added before dequantising. An uncoded block still goes through the steps below, because
    // prediction alone can give it coefficients.
    if (coded) {
        v311_source next(br, decoder);
        int32_t index = 1;
        coef_event ev;
        do {
            const int valid = next(&ev);
            index += ev.run;
            if (!valid || index < 0 || index > 63) {
                next.sync();
                tavlon_note("OOPS: blockIntra_311: event index = %d\n", valid ? index : -1);
                return 0;
            }
            block[scan[index]] = static_cast<int16_t>(ev.level);
            ++index;
        } while (!ev.last);
        next.sync();
    }

    // Adds the first row of the block above or the first column of the left one, following the
    // direction of the DC prediction. No rescaling is needed, as one quantiser holds for the whole
    // picture.
    if (st->predict_dir) {
        const int16_t* above = p.ac + 16 * (p.index - p.stride);
        for (int k = 1; k < 8; ++k) {
            block[k] = static_cast<int16_t>(block[k] + above[k - 1]);
        }
    } else {
        const int16_t* left = p.ac + 16 * (p.index - 1);
        for (int k = 1; k < 8; ++k) {
            block[8 * k] = static_cast<int16_t>(block[8 * k] + left[7 + k]);
        }
    }
    // Saves the sums, not the differences read, and does so before dequantising: the next block
    // predicts from complete levels.
    for (int k = 1; k < 8; ++k) {
        ac[k - 1] = block[k];
        ac[7 + k] = block[8 * k];
    }
    const int32_t qmul = 2 * q;
    const int32_t qadd = (q & 1) ? q : q - 1;
    // Starts at 1 because predictDC_311 has already scaled the DC.
    for (int n = 1; n < 64; ++n) {
        block[n] = dequantise_311(block[n], qmul, qadd);
    }
    funcs.idct_intra(block, dst, pitch);
    return 1;
}

int blockInter_311(bit_reader* br, mp4_state* st, const decoder_tables* tables, int16_t* block)
{
    const int32_t q = st->quantizer;
    const int32_t qmul = 2 * q;
    const int32_t qadd = (q & 1) ? q : q - 1;
    funcs.clearblock(block);
    v311_source next(br, static_cast<v311_coef_decoder>(V311_INTER_0 + st->v311.inter_set));
    const int32_t* zigzag = tables->zig_zag_scan;
    // Unlike in intra blocks, the DC is an ordinary coefficient here, so events start at position
    // 0.
    int32_t index = 0;
    int32_t others = 0;
    coef_event ev;
    do {
        const int valid = next(&ev);
        index += ev.run;
        if (!valid || index < 0 || index > 63) {
            next.sync();
            tavlon_note("OOPS: blockInter_311: event index = %d\n", valid ? index : -1);
            return 0;
        }
        const int32_t p = zigzag[index];
        // Row and column are exchanged on storing, the layout handed to idct_inter_311: scan
        // position value 10 (row 1, column 2) goes to entry 17.
        block[(p >> 3) + 8 * (p & 7)] = dequantise_311(ev.level, qmul, qadd);
        // Stays 0 only if no event names a position other than the DC.
        others |= p;
        ++index;
    } while (!ev.last);
    next.sync();
    if (others == 0) {
        // Only the DC: the transform's flat result, without the transform.
        const int32_t r = flat_residual(block[0]);
        // Limits the value to -255..255, the largest difference two 8-bit samples can have.
        const int16_t flat = static_cast<int16_t>(r < -255 ? -255 : (r > 255 ? 255 : r));
        for (int n = 0; n < 64; ++n) {
            block[n] = flat;
        }
        return 1;
    }
    funcs.idct_inter_311(block);
    return 1;
}

void reconMB_311(decoder_instance* inst, int32_t mb_x, int32_t mb_y)
{
    const mp4_state* st = inst->state;
    const int32_t index = mode_index(st, mb_x, mb_y);
    const int32_t mx = st->mv_x[0][index];
    const int32_t my = st->mv_y[0][index];
    const int32_t w = 16 * st->mb_width;
    const int32_t h = 16 * st->mb_height;
    const frame_planes& ref = inst->interior[1];
    const frame_planes& cur = inst->interior[2];
    const copy_fn* kernels = st->v311.kernels;

    // Positions are in half samples, 32 per macroblock. The limits allow a block to start from 15
    // samples before the picture up to its last sample. Macroblock column 2 with mx = 5 gives 69:
    // sample 34 plus a half.
    const int32_t px = clamp(32 * mb_x + mx, -30, 2 * w - 2);
    const int32_t py = clamp(32 * mb_y + my, -30, 2 * h - 2);
    const ptrdiff_t ys = st->luma_stride;
    kernels[4 + (px & 1) + 2 * (py & 1)](ref.y + (py >> 1) * ys + (px >> 1), cur.y + 16 * mb_y * ys + 16 * mb_x,
                                         st->luma_stride);

    // The chroma vector comes from the unclamped luma vector and gets its own limits. For column 2
    // and mx = 5 it is 32 + 3 = 35, sample 17 plus a half. For negative positions the shift rounds
    // down, so -15 is sample -8 plus a half.
    const int32_t qx = clamp(16 * mb_x + v311_chroma_vector(mx), -15, w - 2);
    const int32_t qy = clamp(16 * mb_y + v311_chroma_vector(my), -15, h - 2);
    const ptrdiff_t cs = st->chroma_stride;
    const copy_fn kernel = kernels[(qx & 1) + 2 * (qy & 1)];
    const ptrdiff_t src = (qy >> 1) * cs + (qx >> 1);
    const ptrdiff_t dst = 8 * mb_y * cs + 8 * mb_x;
    kernel(ref.u + src, cur.u + dst, st->chroma_stride);
    kernel(ref.v + src, cur.v + dst, st->chroma_stride);
}

int decodePicture_311(decoder_instance* inst, uint8_t* output, int32_t stride, int32_t render)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    st->display_source = 2;
    st->mb_x = st->mb_y = st->mb_num = 0;
    st->video_packet_count = 0;
    st->gob_number = 0;
    st->render = render;

    // These steps depend on the quantiser and picture type from the header and must be finished
    // before the first macroblock uses the maps, kernels or reference edges.
    fill_quant_store(st);
    set_dc_borders_311(st);
    build_kernels(st);
    if (st->v311.picture_type == P_VOP) {
        extend_reference(inst);
    }

    const int64_t frame_bits = static_cast<int64_t>(br->length) * 8;
    for (int32_t mb_y = 0; mb_y < st->mb_height; ++mb_y) {
        st->mb_y = mb_y;
        // Row 0 needs no reset, since the border above it already holds the defaults.
        if (mb_y > 0 && v311_slice_starts(st, mb_y)) {
            reset_slice_row_311(st, mb_y);
        }
        for (int32_t mb_x = 0; mb_x < st->mb_width; ++mb_x) {
            // A frame that ends before its last macroblock stops like a corrupt block.
            if (br_consumed(br) > frame_bits) {
                return 0;
            }
            st->mb_x = mb_x;
            if (!decode_macroblock(inst)) {
                return 0;
            }
            // The hook runs after each decoded macroblock whenever it is set, whatever the value
            // of render; only the finishing hook below depends on render.
            if (st->mb_display) {
                st->mb_display(inst, mb_x, mb_y);
            }
            ++st->mb_num;
        }
    }
    st->mb_x = 0;
    st->mb_y = st->mb_height;

    // The trailer follows the last macroblock, so it can only be read once all of them are
    // decoded.
    if (st->v311.picture_type == I_VOP) {
        read_intra_trailer(br, st);
    }
    if (render && st->mb_display_finish) {
        st->mb_display_finish(inst, output, stride);
    }
    // Comes last, so that the hooks see the frames in the order they had while decoding. The early
    // returns above skip it, leaving the reference frame in its place.
    exchange_reference_frames(inst);
    return 1;
}
