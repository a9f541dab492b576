#include "codec/short_header.h"

#include <algorithm>

#include "codec/bit_reader.h"
#include "codec/block_layer.h"
#include "codec/decoder_state.h"
#include "codec/macroblock_layer.h"
#include "codec/picture_loop.h"
#include "codec/vlc_tables.h"

namespace {

// How far past the end of the data a GOB may read zeros before it stops.
constexpr int64_t SLACK_BITS = 64;
// The 5-bit fields of a GOB header.
constexpr int GOB_NUMBER_BITS = 5;
constexpr int GOB_FRAME_ID_BITS = 2;
constexpr int GOB_QUANT_BITS = 5;

bool past_the_end(const bit_reader* br)
{
    return br_consumed(br) > static_cast<int64_t>(br->length) * 8 + SLACK_BITS;
}

bool gob_header_ahead(const bit_reader* br)
{
    return br_show(br, GOB_RESYNC_MARKER_BITS) == GOB_RESYNC_MARKER;
}

inline bool block_coded(int32_t cbp, int b)
{
    return (cbp >> (5 - b)) & 1;
}

void set_position(mp4_state* st, int32_t n)
{
    st->mb_num = n;
    st->mb_x = n % st->mb_width;
    st->mb_y = n / st->mb_width;
}

// Reads a GOB header: marker, number, frame id, quantiser. A number that
// skips forward (GOBs lost on the way) moves the GOB there; the quantiser 0,
// which H.263 does not allow, keeps the running one.
void read_gob_header(bit_reader* br, mp4_state* st)
{
    br_flush(br, GOB_RESYNC_MARKER_BITS);
    const int32_t number = static_cast<int32_t>(br_get(br, GOB_NUMBER_BITS));
    st->gob_frame_id = static_cast<int32_t>(br_get(br, GOB_FRAME_ID_BITS));
    const int32_t quantizer = static_cast<int32_t>(br_get(br, GOB_QUANT_BITS));
    if (quantizer >= 1) {
        st->quantizer = quantizer;
    }
    if (number > st->gob_number && number < st->num_gobs_in_vop) {
        st->gob_number = number;
    }
}

}  // namespace

int sh_macroblock(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const decoder_tables* t = inst->tables;
    const int mx = st->mb_x;
    const int my = st->mb_y;
    if (!macroblock_inside(st, mx, my)) {
        return 0;
    }
    const int mi = mode_index(st, mx, my);
    const bool predicted = st->vop_coding_type == P_VOP;
    const bool show = !(predicted && st->packed_mode);

    st->not_coded = 0;
    if (predicted) {
        st->not_coded = static_cast<int32_t>(br_get1(br));  // COD
        st->not_coded_map[mb_index(st, mx, my)] = st->not_coded;
        if (st->not_coded) {
            set_macroblock_vectors(st, mx, my, 0, 0);
            st->mode_map[mi] = -1;
            predict_not_coded_macroblock(inst, mx, my);
            finish_macroblock(inst, show);
            return 1;
        }
    } else if (br_show(br, MCBPC_STUFFING_BITS) == 1) {
        // Macroblock stuffing of an I picture: consumed, no macroblock.
        br_flush(br, MCBPC_STUFFING_BITS);
        return 0;
    }

    st->mcbpc = predicted ? read_mcbpc_inter(br, t) : read_mcbpc_intra(br, t);
    st->mb_type = st->mcbpc & 7;
    st->cbpc = (st->mcbpc >> 4) & 3;
    st->mode_map[mi] = st->mb_type;
    st->ac_pred_flag = 0;
    if (st->mcbpc == VLC_INVALID || st->mb_type == MB_STUFFING || st->mb_type > MB_INTRA_Q) {
        return 0;
    }
    const bool intra = st->mb_type == MB_INTRA || st->mb_type == MB_INTRA_Q;
    st->cbpy = read_cbpy(br, t);
    if (st->cbpy == VLC_INVALID) {
        return 0;
    }
    if (!intra) {
        st->cbpy = 15 - st->cbpy;
    }
    st->cbp = st->cbpy * 4 + st->cbpc;
    if (st->mb_type == MB_INTER_Q || st->mb_type == MB_INTRA_Q) {
        read_dquant(br, st, t);
    }

    if (intra) {
        set_macroblock_vectors(st, mx, my, 0, 0);
        for (int b = 0; b < 6; ++b) {
            // A damaged block leaves the rest of the macroblock to decode.
            intra_block(inst, b, block_coded(st->cbp, b), nullptr);
        }
        finish_macroblock(inst, true);
        return 1;
    }

    if (st->mb_type == MB_INTER4V) {
        for (int k = 0; k < 4; ++k) {
            if (!decode_vector(br, st, t, mx, my, k)) {
                return 0;
            }
        }
    } else if (!decode_vector(br, st, t, mx, my, -1)) {
        return 0;
    }
    predict_inter_macroblock(inst, mx, my, st->mb_type);
    const bool add = st->inter_residual_on != 0;
    for (int b = 0; b < 6; ++b) {
        if (block_coded(st->cbp, b)) {
            inter_block_add(inst, b, add);
        }
    }
    finish_macroblock(inst, show);
    return 1;
}

bool gob_layer(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    bool header = false;
    if (st->gob_number != 0 && gob_header_ahead(br)) {
        read_gob_header(br, st);
        header = true;
    }
    // Each GOB starts at its own macroblock, also after a damaged one that
    // ended early.
    const int64_t first = static_cast<int64_t>(st->gob_number) * st->num_mb_in_gob;
    if (st->num_mb_in_gob <= 0 || first >= st->mb_count) {
        ++st->gob_number;
        return header;
    }
    set_position(st, static_cast<int32_t>(first));
    if (header) {
        // A GOB with a header predicts nothing from the GOBs before it; one
        // without continues the picture's predictions.
        mark_unavailable(st, st->mb_num);
    }
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(first + st->num_mb_in_gob, st->mb_count));
    while (st->mb_num < end && !past_the_end(br)) {
        const int64_t before = br_consumed(br);
        if (sh_macroblock(inst)) {
            ++st->mb_num;
        } else if (br_consumed(br) == before) {
            break;  // an attempt that reads nothing ends the GOB
        }
    }
    if (!gob_header_ahead(br) && br_marker_ahead(br, GOB_RESYNC_MARKER_BITS, true) == GOB_RESYNC_MARKER) {
        br_next_start_code(br);
    }
    ++st->gob_number;
    return header;
}

void short_header_gobs(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    st->gob_number = 0;
    for (int32_t i = 0; i < st->num_gobs_in_vop && st->gob_number < st->num_gobs_in_vop; ++i) {
        gob_layer(inst);
    }
}
