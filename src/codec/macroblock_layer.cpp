/*
 * Decodes macroblocks of intra pictures and of P and S pictures from the bit reader into frame 2.
 * i_macroblock and p_macroblock work on the macroblock at mb_x, mb_y of the state: they read its
 * header codes, then its vectors and prediction where it has them, then its blocks.
 * finish_macroblock ends that path by storing the quantizer, running the display step and moving
 * the position on. A return of 0 leaves the position where it was, and covers stuffing as well as
 * codes that cannot be decoded. The vectors and modes stored here feed the vector prediction of
 * later macroblocks, so raster order matters.
 */
#include "codec/macroblock_layer.h"

#include <algorithm>
#include <cstddef>

#include "codec/block_layer.h"
#include "codec/decoder_state.h"
#include "codec/gmc.h"
#include "codec/macroblock_display.h"
#include "codec/vlc_tables.h"

#if __has_include("codec/motion_comp.h")
#include "codec/motion_comp.h"
#define ZEMB_MOTION_COMPENSATION 1
#else
// Without the motion compensation header the two predict functions below do nothing, and
// motion_compensation_available reports false.
#define ZEMB_MOTION_COMPENSATION 0
#endif

namespace {

// The limit is tested after the wrap to -32f..32f-1, where f is 1 << r. With r = 5 that range is
// -1024..1023 and already fits; with r = 6 it is -2048..2047 and the limit starts to reject
// vectors.
constexpr int32_t MAX_VECTOR = 1024;

// The motion code of one vector component, -32..32; false for bits that
// start no code. A first bit 1 is 0; otherwise the 12 bits after it index
// the three tables.
inline bool read_motion_code(bit_reader* br, const decoder_tables* t, int32_t* code)
{
    const uint32_t w = br_show(br, 13);
    if (w & 0x1000) {
        br_flush(br, 1);
        *code = 0;
        return true;
    }
    const vlc_pair* e;
    // With the first bit 0, w equals the 12 bits after it. The offsets make each table start at
    // index 0: w of 512..4095 gives 0..13, 128..511 gives 0..95, and 4..127 gives 0..123.
    if (w >= 512) {
        e = t->MVtab0 + ((w >> 8) - 2);
    } else if (w >= 128) {
        e = t->MVtab1 + ((w >> 2) - 32);
    } else if (w >= 4) {
        e = t->MVtab2 + (w - 4);
    } else {
        return false;
    }
    // Length 0 marks a table entry without a code; the test comes before the flush, so the reader
    // stays in place on failure.
    if (e->length == 0) {
        return false;
    }
    // The table lengths leave out the leading 0 bit, hence the extra 1.
    br_flush(br, 1 + e->length);
    *code = e->value;
    return true;
}

// dx and dy step to a macroblock, and block picks one of the four vectors stored there. Block 3,
// for instance, is predicted from blocks 2, 0 and 1 of its own macroblock, so these must be stored
// first.
struct candidate {
    int dx, dy, block;
};

// Candidates of the median prediction by block: left, above, above right.
constexpr candidate candidates[4][3] = {
    {{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
    {{0, 0, 0}, {0, -1, 3}, {1, -1, 2}},
    {{-1, 0, 3}, {0, 0, 0}, {0, 0, 1}},
    {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}},
};

// For 5, -3, 2 the inner results are min(5, -3) = -3 and min(5, 2) = 2, and the larger of them, 2,
// is the median.
inline int32_t median(int32_t a, int32_t b, int32_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Predicts both components from three candidates. One missing candidate takes part in the median
// as a zero vector; with two missing the remaining one is used unchanged.
void predict_pair(const mp4_state* st, int col, int row, int block, int32_t* px, int32_t* py)
{
    int32_t x[3];
    int32_t y[3];
    int unavailable = 0;
    int available_index = 0;
    for (int i = 0; i < 3; ++i) {
        const candidate& c = candidates[block][i];
        const int mi = mode_index(st, col + c.dx, row + c.dy);
        // Mode -2 marks a neighbour that may not be used. The macroblock's own entry is exempt, as
        // its earlier blocks are valid candidates. At the picture's edges the index steps outside
        // it, so the map needs entries around the picture.
        if ((c.dx || c.dy) && st->mode_map[mi] == -2) {
            x[i] = y[i] = 0;
            ++unavailable;
        } else {
            x[i] = st->mv_x[c.block][mi];
            y[i] = st->mv_y[c.block][mi];
            available_index = i;
        }
    }
    // Three missing candidates can occur for block 0 alone, since the other blocks have at least
    // one candidate in their own macroblock.
    if (unavailable == 3) {
        *px = *py = 0;
    } else if (unavailable == 2) {
        *px = x[available_index];
        *py = y[available_index];
    } else {
        *px = median(x[0], x[1], x[2]);
        *py = median(y[0], y[1], y[2]);
    }
}

// One component of a P or S vector: within +-1024.
inline bool vector_component(bit_reader* br, const decoder_tables* t, int r, int32_t prediction, int32_t* out)
{
    // The range test must stay behind the read, because out is written only when the read
    // succeeds.
    return read_vector_component(br, t, r, prediction, out) && *out >= -MAX_VECTOR && *out <= MAX_VECTOR;
}

inline bool block_coded(int32_t cbp, int b)
{
    // Block 0 is the highest of six bits: cbp 33 (100001) means that blocks 0 and 5 are coded.
    return (cbp >> (5 - b)) & 1;
}

// Intra blocks of the current macroblock into frame 2.
bool decode_intra_blocks(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    if (st->vop_coding_type != I_VOP || st->video_packet_count > 0) {
        reset_neighbour_predictors(st);
    }
    for (int b = 0; b < 6; ++b) {
        if (!intra_block(inst, b, block_coded(st->cbp, b), nullptr)) {
            return false;
        }
    }
    return true;
}

// How much darker GMC macroblocks are shown while mb_type_display_on.
constexpr int DARKER_NOT_CODED = 48;
constexpr int DARKER_CODED = 32;

// Lowers n samples by amount into saved, or puts them back.
void darken_row(uint8_t* row, int n, int amount, uint8_t* saved)
{
    for (int i = 0; i < n; ++i) {
        // The clamp at 0 loses information (20 lowered by 48 becomes 0), so the samples can be put
        // back only from this copy, not by adding the amount again.
        saved[i] = row[i];
        row[i] = static_cast<uint8_t>(std::max(0, row[i] - amount));
    }
}

void restore_row(uint8_t* row, int n, const uint8_t* saved)
{
    std::copy(saved, saved + n, row);
}

// The display step of a GMC macroblock, shown darker by `amount` in its luma
// and U blocks while mb_type_display_on; the picture keeps its samples, as
// it is the next reference.
void finish_gmc_macroblock(decoder_instance* inst, bool display, int amount)
{
    mp4_state* st = inst->state;
    if (!display || !st->mb_type_display_on) {
        finish_macroblock(inst, display);
        return;
    }
    const frame_planes& cur = inst->interior[2];
    const ptrdiff_t pitch = st->luma_stride;
    const ptrdiff_t cpitch = st->chroma_stride;
    // These pointers must be taken before finish_macroblock, which moves mb_x and mb_y to the next
    // macroblock.
    uint8_t* y = cur.y + 16 * st->mb_x + 16 * st->mb_y * pitch;
    uint8_t* u = cur.u + 8 * st->mb_x + 8 * st->mb_y * cpitch;
    uint8_t saved_y[256];
    uint8_t saved_u[64];
    for (int j = 0; j < 16; ++j) {
        darken_row(y + j * pitch, 16, amount, saved_y + 16 * j);
    }
    for (int j = 0; j < 8; ++j) {
        darken_row(u + j * cpitch, 8, amount, saved_u + 8 * j);
    }
    finish_macroblock(inst, true);
    // The display without post-processing writes runs of macroblocks later;
    // this one must reach the output while it is darker.
    flush_pending_display(inst);
    for (int j = 0; j < 16; ++j) {
        restore_row(y + j * pitch, 16, saved_y + 16 * j);
    }
    for (int j = 0; j < 8; ++j) {
        restore_row(u + j * cpitch, 8, saved_u + 8 * j);
    }
}

}  // namespace

bool gmc_picture(const mp4_state* st)
{
    // p_macroblock reads an extra mcsel bit on this answer, so it also decides how the bitstream
    // is parsed.
    return st->vop_coding_type == S_VOP && st->sprite_enable == 2;
}

int32_t read_mcbpc_intra(bit_reader* br, const decoder_tables* t)
{
    // A leading 1 is a complete code for MB_INTRA without coded chroma. Otherwise v is below 256,
    // and dropping its low three bits gives a table index of 0..31.
    const uint32_t v = br_show(br, 9);
    if (v >= 256) {
        br_flush(br, 1);
        return MB_INTRA;
    }
    const vlc_pair& e = t->MCBPCtabIntra[v >> 3];
    br_flush(br, e.length);
    return e.value;
}

int32_t read_mcbpc_inter(bit_reader* br, const decoder_tables* t)
{
    const uint32_t v = br_show(br, 9);
    if (v >= 256) {
        br_flush(br, 1);
        return MB_INTER;
    }
    // Unlike the intra table, this one is indexed by all the peeked bits, 0..255. An entry may
    // hold VLC_INVALID, which the caller has to test.
    const vlc_pair& e = t->MCBPCtabInter[v];
    br_flush(br, e.length);
    return e.value;
}

int32_t read_cbpy(bit_reader* br, const decoder_tables* t)
{
    const uint32_t v = br_show(br, 6);
    // The two bits 11 are the code for 15; smaller values index the table directly with 0..47. The
    // result is in intra sense, and p_macroblock inverts it for inter macroblocks.
    if (v >= 48) {
        br_flush(br, 2);
        return 15;
    }
    const vlc_pair& e = t->CBPYtab[v];
    br_flush(br, e.length);
    return e.value;
}

void apply_dquant(mp4_state* st, int32_t step)
{
    // The sum is held to 1..31, so 30 plus 2 gives 31. The intra DC choice is updated right after,
    // before blocks are decoded with the new quantizer.
    st->quantizer = std::min(31, std::max(1, st->quantizer + step));
    update_intra_dc_vlc(st);
}

void read_dquant(bit_reader* br, mp4_state* st, const decoder_tables* t)
{
    st->dquant = t->DQtab[br_get(br, 2)];
    apply_dquant(st, st->dquant);
}

bool read_vector_component(bit_reader* br, const decoder_tables* t, int r, int32_t prediction, int32_t* out)
{
    int32_t code;
    if (!read_motion_code(br, t, &code)) {
        return false;
    }
    const int32_t f = 1 << r;
    int32_t diff = code;
    // The extra r bits are present only for a nonzero code with r above 0. With r = 1, code -3 and
    // extra bit 1, the magnitude is (3 - 1) * 2 + 1 + 1 = 6 and the difference -6.
    if (f != 1 && code != 0) {
        const int32_t m = static_cast<int32_t>(br_get(br, r));
        const int32_t magnitude = ((code < 0 ? -code : code) - 1) * f + m + 1;
        diff = code < 0 ? -magnitude : magnitude;
    }
    // The prediction is a vector of this range, so one wrap brings the sum back.
    int32_t v = prediction + diff;
    // With f = 2 the range is -64..63: prediction -60 and difference -6 give -66, which wraps to
    // 62.
    if (v < -32 * f) {
        v += 64 * f;
    } else if (v > 32 * f - 1) {
        v -= 64 * f;
    }
    *out = v;
    return true;
}

int32_t predict_vector(const mp4_state* st, int col, int row, int block, int component)
{
    int32_t x, y;
    // A negative block means the whole macroblock, which is predicted like block 0.
    predict_pair(st, col, row, block < 0 ? 0 : block, &x, &y);
    return component == 0 ? x : y;
}

void set_macroblock_vectors(mp4_state* st, int col, int row, int32_t x, int32_t y)
{
    const int mi = mode_index(st, col, row);
    // All four entries are filled even for a single vector, because neighbours look up individual
    // blocks in their prediction.
    for (int k = 0; k < 4; ++k) {
        st->mv_x[k][mi] = x;
        st->mv_y[k][mi] = y;
    }
}

int decode_vector(bit_reader* br, mp4_state* st, const decoder_tables* t, int col, int row, int block)
{
    // A forward code of 1 gives r = 0, so vectors without extra bits in the range -32..31.
    const int r = std::max(0, st->vop_fcode_forward - 1);
    int32_t px, py;
    predict_pair(st, col, row, block < 0 ? 0 : block, &px, &py);
    int32_t x, y;
    // Both components are read before anything is stored, so a failure leaves the stored vectors
    // unchanged.
    if (!vector_component(br, t, r, px, &x) || !vector_component(br, t, r, py, &y)) {
        return 0;
    }
    if (block < 0) {
        set_macroblock_vectors(st, col, row, x, y);
    } else {
        // Stored at once, as the prediction of the next block in this macroblock may read it.
        const int mi = mode_index(st, col, row);
        st->mv_x[block][mi] = x;
        st->mv_y[block][mi] = y;
    }
    return 1;
}

bool motion_compensation_available()
{
    return ZEMB_MOTION_COMPENSATION != 0;
}

void predict_inter_macroblock(decoder_instance* inst, int mb_x, int mb_y, int mb_type)
{
#if ZEMB_MOTION_COMPENSATION
    recon_mblock_inter(inst, mb_x, mb_y, mb_type);
#else
    (void)inst;
    (void)mb_x;
    (void)mb_y;
    (void)mb_type;
#endif
}

void predict_not_coded_macroblock(decoder_instance* inst, int mb_x, int mb_y)
{
#if ZEMB_MOTION_COMPENSATION
    recon_mblock_not_coded(inst, mb_x, mb_y);
#else
    (void)inst;
    (void)mb_x;
    (void)mb_y;
#endif
}

void finish_macroblock(decoder_instance* inst, bool display)
{
    mp4_state* st = inst->state;
    // Stored before the display step, since the deblocking variant reads the quantizers of this
    // store.
    st->quant_store[mb_index(st, st->mb_x, st->mb_y)] = st->quantizer;
    if (display) {
        st->mb_display(inst, st->mb_x, st->mb_y);
    }
    // After the last macroblock of the picture mb_y equals the number of rows and mb_x is 0.
    if (++st->mb_x >= st->mb_width) {
        st->mb_x = 0;
        ++st->mb_y;
    }
}

int i_macroblock(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const decoder_tables* t = inst->tables;
    const bool short_header = st->short_video_header != 0;
    if (!short_header && br_show(br, MCBPC_STUFFING_BITS) == 1) {
        // Macroblock stuffing: nothing follows it.
        br_flush(br, MCBPC_STUFFING_BITS);
        return 0;
    }
    st->mcbpc = read_mcbpc_intra(br, t);
    st->mb_type = st->mcbpc & 7;
    st->cbpc = (st->mcbpc >> 4) & 3;
    st->mode_map[mode_index(st, st->mb_x, st->mb_y)] = st->mb_type;
    // Short header pictures have no such bit. Reading one would shift all that follows.
    st->ac_pred_flag = short_header ? 0 : static_cast<int32_t>(br_get1(br));
    if (st->mcbpc == VLC_INVALID || st->mb_type == MB_STUFFING) {
        return 0;
    }
    st->cbpy = read_cbpy(br, t);
    if (st->cbpy == VLC_INVALID) {
        return 0;
    }
    // The four luma bits sit above the two chroma bits: cbpy 9 and cbpc 1 give 37 (100101), so
    // blocks 0, 3 and 5 are coded.
    st->cbp = st->cbpy * 4 + st->cbpc;
    // The quantizer change precedes the block data in the stream and has to apply to this
    // macroblock's own blocks.
    if (st->mb_type == MB_INTRA_Q) {
        read_dquant(br, st, t);
    }
    if (!decode_intra_blocks(inst)) {
        return 0;
    }
    st->not_coded_map[mb_index(st, st->mb_x, st->mb_y)] = 0;
    finish_macroblock(inst, true);
    return 1;
}

int p_macroblock(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const decoder_tables* t = inst->tables;
    const int mx = st->mb_x;
    const int my = st->mb_y;
    const int mi = mode_index(st, mx, my);
    // In packed mode the display step is left out, but the quantizer is still stored and the
    // position still advances.
    const bool show = !st->packed_mode;

    st->not_coded = static_cast<int32_t>(br_get1(br));
    st->not_coded_map[mb_index(st, mx, my)] = st->not_coded;
    // Cleared here because the bit is read for some macroblock types only, while the prediction
    // choice below tests it for all inter types.
    st->mcsel = 0;
    const bool gmc = gmc_picture(st);
    if (st->not_coded) {
        set_macroblock_vectors(st, mx, my, 0, 0);
        // In a GMC picture a macroblock that is not coded still gets the warped prediction instead
        // of a plain copy.
        if (gmc && st->mc_on) {
            recon_comp_gmc_mblock(inst, mx, my);
            st->mode_map[mi] = -1;
            finish_gmc_macroblock(inst, show, DARKER_NOT_CODED);
            return 1;
        }
        // Frame 2 already holds this macroblock when the previous P picture
        // did not code it either (it copied it). After a warping S picture
        // the two references differ there.
        if (st->vop_coding_type != P_VOP || st->mode_map[mi] != -1 || st->newest_reference_type != P_VOP) {
            predict_not_coded_macroblock(inst, mx, my);
        }
        // Written after the test above, which needs the mode this entry kept from the previous
        // picture.
        st->mode_map[mi] = -1;
        finish_macroblock(inst, show);
        return 1;
    }

    st->mcbpc = read_mcbpc_inter(br, t);
    st->mb_type = st->mcbpc & 7;
    st->cbpc = (st->mcbpc >> 4) & 3;
    st->mode_map[mi] = st->mb_type;
    const bool intra = st->mb_type == MB_INTRA || st->mb_type == MB_INTRA_Q;
    st->ac_pred_flag = intra && !st->short_video_header ? static_cast<int32_t>(br_get1(br)) : 0;
    if (st->mcbpc == VLC_INVALID || st->mb_type == MB_STUFFING || st->mb_type > MB_INTRA_Q) {
        return 0;
    }
    // Macroblocks with four vectors carry no mcsel bit.
    if (gmc && (st->mb_type == MB_INTER || st->mb_type == MB_INTER_Q)) {
        st->mcsel = static_cast<int32_t>(br_get1(br));
    }
    st->cbpy = read_cbpy(br, t);
    if (st->cbpy == VLC_INVALID) {
        return 0;
    }
    if (!intra) {
        // The same code has the opposite meaning for inter macroblocks: 15 becomes 0, so the
        // shortest code stands for no coded luma block.
        st->cbpy = 15 - st->cbpy;
    }
    st->cbp = st->cbpy * 4 + st->cbpc;
    if (st->mb_type == MB_INTER_Q || st->mb_type == MB_INTRA_Q) {
        read_dquant(br, st, t);
    }

    if (intra) {
        // Intra macroblocks count as zero vectors when later macroblocks predict from them.
        set_macroblock_vectors(st, mx, my, 0, 0);
        if (!decode_intra_blocks(inst)) {
            return 0;
        }
        finish_macroblock(inst, show);
        return 1;
    }

    // A macroblock with mcsel has no vectors in the stream; zeros are stored for its neighbours.
    if (st->mcsel) {
        set_macroblock_vectors(st, mx, my, 0, 0);
    } else if (st->mb_type == MB_INTER4V) {
        for (int k = 0; k < 4; ++k) {
            if (!decode_vector(br, st, t, mx, my, k)) {
                return 0;
            }
        }
    } else if (!decode_vector(br, st, t, mx, my, -1)) {
        return 0;
    }
    // With mc_on off, an mcsel macroblock takes the ordinary prediction with the zero vectors
    // stored above.
    if (st->mcsel && st->mc_on) {
        recon_comp_gmc_mblock(inst, mx, my);
    } else {
        predict_inter_macroblock(inst, mx, my, st->mb_type);
    }
    // The switch is handed to inter_block_add instead of skipping the call, because the
    // coefficient bits are in the stream either way. The loop runs after the prediction, onto
    // which the residual is added.
    const bool add = st->inter_residual_on != 0;
    for (int b = 0; b < 6; ++b) {
        if (block_coded(st->cbp, b) && !inter_block_add(inst, b, add)) {
            return 0;
        }
    }
    if (st->mcsel) {
        finish_gmc_macroblock(inst, show, DARKER_CODED);
    } else {
        finish_macroblock(inst, show);
    }
    return 1;
}
