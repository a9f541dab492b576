#include "codec/picture_loop.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "codec/b_macroblock.h"
#include "codec/block_layer.h"
#include "codec/data_partitioning.h"
#include "codec/decoder_state.h"
#include "codec/extend_edges.h"
#include "codec/headers.h"
#include "codec/macroblock_display.h"
#include "codec/macroblock_layer.h"
#include "codec/short_header.h"

namespace {

// Bits of zeros after the stuffing that announce a start code.
constexpr int START_CODE_ZEROS = 23;
// How far past the end of the data a loop may read zeros before it stops.
constexpr int64_t SLACK_BITS = 64;

bool start_code_ahead(const bit_reader* br, const mp4_state* st)
{
    return br_marker_ahead(br, START_CODE_ZEROS, st->short_video_header != 0) == 0;
}

// Whether a start code or a resync marker may follow: after at most eight
// bits of stuffing both hold at least 16 zero bits (a resync marker of 17 or
// more bits), so bits 8..15 ahead are zero. Most macroblocks end elsewhere,
// and this one look spares them both marker checks.
bool marker_possible(const bit_reader* br, const mp4_state* st)
{
    const bool long_resync = st->resync_marker_disable || st->resync_marker_length >= 17;
    return !long_resync || (br_show(br, 16) & 0xFF) == 0;
}

bool past_the_end(const bit_reader* br)
{
    return br_consumed(br) > static_cast<int64_t>(br->length) * 8 + SLACK_BITS;
}

// A video packet starts at the macroblock its header named and predicts
// nothing from before it: neither DC, AC and P vectors nor B vectors.
void start_video_packet(mp4_state* st)
{
    update_intra_dc_vlc(st);
    mark_unavailable(st, st->mb_num);
    st->b_pred_fwd_x = st->b_pred_fwd_y = st->b_pred_bwd_x = st->b_pred_bwd_y = 0;
}

// The packets of a data-partitioned picture.
bool partitioned_packets(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    for (;;) {
        bool ok = true;
        if (st->vop_coding_type == B_VOP) {
            plain_macroblock_loop(inst);  // B pictures are not partitioned
        } else {
            ok = st->vop_coding_type == I_VOP ? decode_partitioned_i_packet(inst) : decode_partitioned_p_packet(inst);
        }
        if (!ok) {
            while (!resync_ahead(br, st) && !br_at_end(br)) {
                br_flush(br, 1);
            }
            st->partition_error = 1;
            st->mb_num = st->mb_x = st->mb_y = 0;
        } else {
            st->partition_error = 0;
        }
        ++st->video_packet_count;
        if (!resync_ahead(br, st)) {
            return true;
        }
        if (!read_video_packet_header(br, st)) {
            return false;
        }
        start_video_packet(st);
    }
}

void plain_packets(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    plain_macroblock_loop(inst);
    ++st->video_packet_count;
    while (resync_ahead(br, st)) {
        if (read_video_packet_header(br, st)) {
            start_video_packet(st);
        }
        plain_macroblock_loop(inst);
        ++st->video_packet_count;
    }
}

}  // namespace

bool length_asks_reparse(mp4_state* st, const bit_reader* br, int64_t tolerance_bits)
{
    const int64_t difference = br_consumed(br) - static_cast<int64_t>(br->length) * 8;
    if (difference <= tolerance_bits && difference >= -tolerance_bits) {
        return false;
    }
    if (st->reparse_counter >= 0) {
        --st->reparse_counter;
        st->vop_time_increment_resolution = st->reparse_counter >= 0 ? (1 << st->reparse_counter) : INT32_MIN;
        return true;
    }
    if (st->reparse_counter == -1) {
        st->vop_time_increment_resolution = 15;
    }
    return false;
}

bool picture_length_asks_reparse(mp4_state* st, const bit_reader* br)
{
    return length_asks_reparse(st, br, 32);
}

bool picture_supported(const mp4_state* st)
{
    switch (st->vop_coding_type) {
    case I_VOP:
        return true;
    case P_VOP:
    case S_VOP:
    case B_VOP:
        return motion_compensation_available();
    default:
        return false;
    }
}

bool packed_b_predictable(const mp4_state* st)
{
    return st->references_since_reset >= 2 && st->trb > 0 && int64_t{st->trb} * 2 <= st->trd;
}

int32_t packed_lateness(const mp4_state* st)
{
    return std::min(st->packed_delay + (st->reference_waiting ? 1 : 0), MAX_PACKED_DELAY);
}

bool stream_reorders(const mp4_state* st)
{
    // An encoder that writes B pictures says so in the layer header (low
    // delay off); one that does not say is learnt from its first B picture.
    return st->packed_mode || st->b_seen || (st->vol_control_parameters && !st->low_delay);
}

void reorder_from_here(mp4_state* st, bool reorders)
{
    // Learnt as from a B picture, or as from a layer header that says low
    // delay: a layer header unlike the last one says anew.
    st->b_seen = reorders ? 1 : 0;
    if (!reorders) {
        st->low_delay = 1;
    }
}

namespace {

bool b_picture_shown(const mp4_state* st)
{
    // Both references must come from after the reset (after a seek, the B
    // pictures that follow the key picture of an open group predict from a
    // picture that was never decoded), and none may have been shown yet
    // that comes later in display order.
    if (st->references_since_reset < 2) {
        return false;
    }
    if (st->packed_mode && st->picture_index == 1) {
        // Fast forward hands over key frames alone: the B picture packed
        // with one predicts from a reference that was skipped.
        return packed_b_predictable(st);
    }
    return st->packed_mode || !st->newest_reference_shown;
}

void note_reference_decoded(mp4_state* st)
{
    if (st->references_since_reset < 2) {
        ++st->references_since_reset;
    }
    st->newest_reference_shown = st->display_source == 2 ? 1 : 0;
    st->reference_waiting = 0;
}

}  // namespace

void choose_display_source(mp4_state* st)
{
    const int32_t type = st->vop_coding_type;
    if (type == B_VOP) {
        st->b_seen = 1;
        st->display_source = 0;
        // Coded after the reference that follows it: one call late, and so
        // is the newest reference shown in its place; in a packed stream as
        // late as the encoder held it back.
        st->shown_late = st->packed_mode ? packed_lateness(st) : 1;
        return;
    }
    if (st->packed_mode) {
        st->display_source = type == I_VOP ? 2 : 1;
        return;
    }
    // A reference waits for the B pictures that come before it in display
    // order: the call shows the previous one. The first reference after a
    // reset has nothing to wait for and shows itself.
    st->display_source = stream_reorders(st) && st->references_since_reset > 0 ? 1 : 2;
    st->shown_late = st->display_source == 1 ? 1 : 0;
}

void mark_unavailable(mp4_state* st, int32_t n)
{
    if (st->mb_width <= 0) {
        return;
    }
    const int32_t col = n % st->mb_width;
    const int32_t row = n / st->mb_width;
    if (row > 0 && row <= st->mb_height) {
        int32_t* above = st->mode_map + mode_index(st, 0, row - 1);
        for (int32_t x = 0; x < st->mb_width; ++x) {
            above[x] = -2;
        }
    }
    if (col > 0 && row < st->mb_height) {
        int32_t* current = st->mode_map + mode_index(st, 0, row);
        for (int32_t x = 0; x < col; ++x) {
            current[x] = -2;
        }
    }
}

void clear_colocated_vectors(mp4_state* st)
{
    // Rows 0 .. mb_height - 1 with their border columns.
    const size_t entries = static_cast<size_t>(st->mb_height) * static_cast<size_t>(st->mode_stride);
    const int32_t first = mode_index(st, -1, 0);
    for (int k = 0; k < 4; ++k) {
        std::memset(st->mv_x[k] + first, 0, entries * sizeof(int32_t));
        std::memset(st->mv_y[k] + first, 0, entries * sizeof(int32_t));
    }
}

void extend_reference_edges(decoder_instance* inst, int frame)
{
    const mp4_state* st = inst->state;
    const frame_planes& f = inst->interior[frame];
    extend_edges(f.y, 16 * st->mb_width, 16 * st->mb_height, st->luma_stride, 16);
    extend_edges(f.u, 8 * st->mb_width, 8 * st->mb_height, st->chroma_stride, 8);
    extend_edges(f.v, 8 * st->mb_width, 8 * st->mb_height, st->chroma_stride, 8);
}

void plain_macroblock_loop(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    int (*decode)(decoder_instance*) = st->vop_coding_type == I_VOP   ? i_macroblock
                                       : st->vop_coding_type == B_VOP ? b_macroblock
                                                                      : p_macroblock;
    while (st->mb_num < st->mb_count && st->mb_y < st->mb_height) {
        const int64_t before = br_consumed(br);
        const bool decoded = decode(inst) != 0;
        if (decoded) {
            ++st->mb_num;
        }
        if (marker_possible(br, st) && (start_code_ahead(br, st) || resync_ahead(br, st))) {
            break;
        }
        // Every attempt reads at least one bit, except skipped B macroblocks;
        // past the end only zeros follow.
        if ((!decoded && br_consumed(br) == before) || past_the_end(br)) {
            break;
        }
    }
    // Skipped B macroblocks read no bits, so they may follow the last bits
    // of their packet.
    while (st->vop_coding_type == B_VOP && st->mb_num < st->mb_count && st->mb_y < st->mb_height &&
           b_macroblock_skipped(st) && b_macroblock(inst)) {
        ++st->mb_num;
    }
}

int picture_loop(decoder_instance* inst, uint8_t* output, int stride, int32_t render)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    st->mb_num = st->mb_x = st->mb_y = 0;
    st->video_packet_count = 0;
    st->gob_number = 0;
    st->render = render;
    choose_display_source(st);
    if (st->vop_coding_type == B_VOP && !b_picture_shown(st)) {
        // The user keeps the newest reference on screen (always one already
        // shown here), or nothing new right after a reset. In a packed frame
        // that is the reference of this very call.
        if (st->packed_mode && st->picture_index == 1) {
            st->shown_late = std::max(st->packed_delay - st->packed_group_size, 0);
        }
        if (st->references_since_reset > 0) {
            redisplay(inst, output, stride, render);
        }
        return PICTURE_DONE;
    }
    if (st->vop_coding_type == B_VOP && !render) {
        if (!st->keep_b_picture) {
            return PICTURE_DONE;
        }
        st->picture_waiting = 1;
    }
    if (!picture_supported(st)) {
        return PICTURE_REFUSED;
    }
    update_intra_dc_vlc(st);
    if (st->vop_coding_type == I_VOP) {
        clear_colocated_vectors(st);
    }

    if (st->short_video_header) {
        short_header_gobs(inst);
    } else if (st->data_partitioned) {
        if (!partitioned_packets(inst)) {
            // A rejected packet header: the picture does not become a reference.
            flush_pending_display(inst);
            return PICTURE_DONE;
        }
    } else {
        plain_packets(inst);
    }

    if (st->vop_coding_type != B_VOP && !st->short_video_header) {
        extend_reference_edges(inst, 2);
    }
    if (picture_length_asks_reparse(st, br)) {
        return PICTURE_REPARSE;
    }
    if (render && st->mb_display_finish) {
        st->mb_display_finish(inst, output, stride);
    }
    st->reparse_counter = -2;
    if (st->vop_coding_type != B_VOP) {
        exchange_reference_frames(inst);
        st->newest_reference_type = st->vop_coding_type;
        note_reference_decoded(st);
    }
    return PICTURE_DONE;
}
