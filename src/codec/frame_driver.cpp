#include "codec/frame_driver.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "codec/block_layer.h"
#include "codec/cpu_dispatch.h"
#include "codec/decoder_state.h"
#include "codec/headers.h"
#include "codec/macroblock_display.h"
#include "codec/motion_comp.h"
#include "codec/picture_loop.h"
#include "codec/v311_picture.h"

namespace {

constexpr int BUFFERIZE_STEPS = 100;

// When no picture header follows the stream headers, the frame's bits may be
// further off its length before it is read again with a narrower width.
constexpr int64_t MISSING_HEADER_TOLERANCE_BITS = 128;

// Keeps the rest of the frame, from the next picture start code on, for the
// next call.
int decode_bufferize_bframe(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    int steps = 0;
    while (br_show(br, 32) != VOP_START_CODE) {
        br_flush(br, 1);
        br_next_start_code(br);
        if (++steps > BUFFERIZE_STEPS) {
            return 0;
        }
    }
    const int64_t at = br_consumed(br) >> 3;
    const int64_t begin = at & ~int64_t{3};
    const int64_t count = static_cast<int64_t>(br->length) - begin;
    if (begin < 0 || count <= 0 || count >= KEPT_PICTURE_BYTES) {
        return 0;
    }
    // The source may be the kept buffer itself when a kept frame held two pictures.
    std::memmove(st->kept_picture, br->start + begin, static_cast<size_t>(count));
    std::memset(st->kept_picture + count, 0xFF, static_cast<size_t>(KEPT_PICTURE_BYTES - count));
    st->kept_flag = 1;
    st->kept_length = static_cast<int32_t>(count);
    st->picture_index = -1;
    return 1;
}

// Byte index of the B picture that follows the picture whose header was
// just read in the same frame, or -1. A reference with the B picture before
// it in display order in one frame is a packed frame, whichever encoder
// wrote it and whatever its user data says; start codes cannot occur inside
// a picture's data, so the frame's bytes tell.
int64_t packed_b_picture_at(const bit_reader* br, const mp4_state* st)
{
    static const uint8_t code[4] = {0x00, 0x00, 0x01, 0xB6};
    const int64_t from = br_consumed(br) >> 3;
    const int64_t length = br->length;
    if (from < 0 || from + 5 > length) {
        return -1;
    }
    const void* hit = memmem(br->start + from, static_cast<size_t>(length - from), code, sizeof code);
    if (!hit) {
        return -1;
    }
    const int64_t at = static_cast<const uint8_t*>(hit) - br->start;
    if (at + 4 >= length || (br->start[at + 4] >> 6) != B_VOP) {
        return -1;
    }
    // A start code that the frame ends too soon after to hold a B picture
    // header (type, time, quantiser, both fcodes) is a stray one, not a
    // packed picture.
    const int64_t header_bits = 20 + time_increment_bits(st->vop_time_increment_resolution);
    if ((length - at - 4) * 8 < header_bits) {
        return -1;
    }
    return at;
}

// How many B pictures the group of a packed frame holds: its B picture is
// the first after the older reference, one picture time after it, and the
// reference it travels with comes that many picture times after the last
// of them. The picture time is learnt where the older reference is the B
// picture's own (after a seek, or between the key pictures of fast forward,
// it is not); the reference's time less the B picture's counts from the same
// base either way. Times that say nothing sensible give one.
int32_t packed_group_size(mp4_state* st)
{
    if (packed_b_predictable(st)) {
        st->packed_picture_time = st->trb;
    }
    const int64_t picture_time = st->packed_picture_time;
    const int64_t ahead = static_cast<int64_t>(st->trd) - st->trb;
    if (picture_time <= 0 || ahead <= 0) {
        return 1;
    }
    const int64_t size = (ahead + picture_time / 2) / picture_time;
    return static_cast<int32_t>(std::clamp<int64_t>(size, 1, MAX_PACKED_DELAY));
}

// Whether the reference just read comes more than a picture time after the
// reference before it, once the packed frames have told one picture's time:
// pictures lie between them in display order.
bool b_pictures_between(const mp4_state* st)
{
    const int64_t picture_time = st->packed_picture_time;
    return picture_time > 0 && int64_t{st->trd} * 2 > picture_time * 3;
}

void choose_picture_functions(mp4_state* st)
{
    choose_halfpel_copies(st, st->vop_rounding_type);
    choose_display_functions(st);
    choose_coefficient_decoders(st);
    choose_chroma_rule(st);
}

}  // namespace

bool is_repeat_frame(const uint8_t* data, int32_t length)
{
    return length >= 1 && length <= 2 && data[0] == 0x7F;
}

namespace {

// A layer header unlike the last one starts another stream: movies joined
// without coding again, one with B pictures and one without, packed or in
// order. What was learnt of the last stream's B pictures and packing no
// longer holds, and the first reference of the new one shows itself, as
// after a reset, unless the last stream still holds one back for a stream
// that reorders: that one comes first then, the next picture in display
// order. A header repeated at every key picture leaves all as it is.
void start_another_stream(mp4_state* st)
{
    st->b_seen = 0;
    st->packed_learned = 0;
    st->packed_mode = 0;
    st->packed_delay = 0;
    st->packed_group_size = 0;
    st->packed_picture_time = 0;
    st->reference_waiting = 0;
    if (st->newest_reference_shown) {
        st->references_since_reset = 0;
        st->newest_reference_shown = 0;
    }
    st->stream_changed = 1;
}

}  // namespace

bool read_stream_headers(bit_reader* br, mp4_state* st, decoder_tables* tables)
{
    st->packed_marker_seen = 0;
    // The user data of a frame's headers say which encoder wrote what
    // follows, the decoder's own marker among them or not; headers without
    // user data (the layer header repeated at a key frame, say) leave what
    // the last ones said.
    const int32_t own_before = st->own_marker;
    const uint32_t user_data_before = st->user_data_read;
    st->own_marker = 0;
    read_visual_object_sequence(br, st);
    if (read_visual_object(br, st)) {
        br_skip_stuffing(br);
        read_user_data(br, st);
    }
    const bool layer_known = st->vol_seen != 0;
    const uint64_t layer_before = st->layer_fingerprint;
    const bool vol = read_video_object_layer(br, st, tables) != 0;
    if (vol) {
        st->kept_flag = 0;
        if (layer_known && st->layer_fingerprint != layer_before) {
            start_another_stream(st);
        }
    }
    read_short_video_header(br, st);
    if (st->prev_picture_type == B_VOP || st->prev_picture_type == S_VOP || st->video_object_layer_shape != 0) {
        skip_stuffing_start_code(br);
    }
    read_group_of_vop(br, st);
    if (st->user_data_read == user_data_before) {
        st->own_marker = own_before;
    }
    return vol;
}

bool stream_size_matches(const mp4_state* st)
{
    const bool announced = st->short_video_header || (st->vol_seen && st->video_object_layer_shape == 0);
    if (!announced) {
        return true;
    }
    return st->video_object_layer_width == st->width && st->video_object_layer_height == st->height;
}

int mp4_decode_frame(decoder_instance* inst, const uint8_t* data, int32_t length, uint8_t* output, int32_t stride,
                     int32_t render, int32_t header_only)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    st->output = output;
    st->output_stride = stride == 0 ? st->width : stride;
    stride = st->output_stride;
    st->output_unchanged = 0;
    st->output_last = render ? output : nullptr;
    st->shown_late = 0;
    st->stream_changed = 0;
    st->reference_waits = 0;
    if (!st->mb_display || !st->mb_display_finish) {
        choose_display_functions(st);
    }
    // Whether this call shows the reference that waited for B pictures
    // coded after it, when the stream turns out to pack them instead.
    bool held_reference_shown = false;

restart:
    br_init(br, data, static_cast<uint32_t>(length));
    if (is_repeat_frame(data, length)) {
        if (st->picture_waiting) {
            // The B picture of the last frame, held back behind the
            // reference shown first.
            show_waiting_picture(inst, output, stride, render);
            st->shown_late = st->packed_delay;
            return 0;
        }
        redisplay(inst, output, stride, render);
        return 0;
    }
    // A caller that goes on to the next frame gives up the waiting picture.
    st->picture_waiting = 0;
    read_stream_headers(br, st, inst->tables);
    if (header_only) {
        return 1;
    }
    if (!stream_size_matches(st)) {
        return 0;
    }
    st->picture_index = -1;
    // Whether this frame was taken for a packed frame, and whether the
    // stream packed before: a packed B picture that decodes confirms it,
    // one whose header cannot be read takes it back.
    bool packed_frame = false;
    const int32_t packed_mode_before = st->packed_mode;
    for (;;) {
        ++st->picture_index;
        if (st->kept_flag) {
            // The picture kept from the previous call replaces this frame's own.
            br_init(br, st->kept_picture, static_cast<uint32_t>(st->kept_length));
            st->kept_flag = 0;
        }
        if (!st->short_video_header) {
            if (st->picture_index == 1 && st->bframe_buffering) {
                return decode_bufferize_bframe(inst);
            }
            if (!read_vop_header(br, st)) {
                if (length_asks_reparse(st, br, MISSING_HEADER_TOLERANCE_BITS)) {
                    goto restart;
                }
                if (packed_frame) {
                    st->packed_mode = packed_mode_before;
                }
                return 0;
            }
        }
        const int32_t type = st->vop_coding_type;
        // The placeholder of a packed stream may be a not-coded I picture:
        // only a coded one starts what its user data announced.
        if (type == I_VOP && st->vop_coded) {
            st->packed_mode = st->packed_marker_seen || st->packed_learned;
        }
        int64_t packed_b_at = -1;
        if (st->picture_index == 0 && st->vop_coded && type != B_VOP && !st->short_video_header) {
            packed_b_at = packed_b_picture_at(br, st);
            if (packed_b_at >= 0) {
                packed_frame = true;
                st->packed_mode = 1;
            }
        }
        if (packed_b_at >= 0 && render && !st->bframe_buffering && st->references_since_reset > 0 &&
            !st->newest_reference_shown) {
            // A stream whose layer header says it reorders may begin with
            // references that no B picture precedes: each was held back for
            // B pictures coded after it, which the packed frame now shows
            // never come. The one still held comes first, while it is the
            // newest reference; the B picture of this frame, which follows
            // it in display order, waits for the caller's repeat frame.
            redisplay(inst, output, stride, render);
            held_reference_shown = true;
        }
        if (st->packed_mode && type == B_VOP && st->picture_index == 1) {
            // The encoder holds every picture back as many pictures as its
            // largest group holds B pictures; its delay only grows.
            st->packed_group_size = packed_group_size(st);
            st->packed_delay = std::max(st->packed_delay, st->packed_group_size);
        }
        choose_picture_functions(st);

        int32_t picture_render = render;
        st->keep_b_picture = 0;
        if (held_reference_shown && type == B_VOP) {
            picture_render = 0;
            st->keep_b_picture = 1;
        }
        const bool coded_prediction = st->vop_coded && (type == P_VOP || type == S_VOP);
        // A reference of a packed stream is shown by the picture that holds
        // its place in display order (its not-coded placeholder, or itself
        // once decoded when no B picture precedes it); the call of a packed
        // frame shows its B picture.
        if (packed_b_at >= 0 || (st->packed_mode && coded_prediction)) {
            picture_render = 0;
        }
        if (st->bframe_buffering && st->packed_mode && type != B_VOP && st->picture_counter > 0) {
            redisplay(inst, output, stride, 1);
            picture_render = 0;
        }
        if (st->vop_coded) {
            const int result = picture_loop(inst, output, stride, picture_render);
            if (result == PICTURE_REPARSE) {
                exchange_postproc_maps(st);
                goto restart;
            }
            if (result == PICTURE_REFUSED) {
                // Pictures decoded before this one in the frame still count.
                return st->picture_index > 0 || held_reference_shown ? 1 : 0;
            }

            if (packed_b_at >= 0) {
                // Decoded, not shown: it waits for its placeholder.
                st->newest_reference_shown = 0;
            }
            if (packed_frame && type == B_VOP) {
                st->packed_learned = 1;
            }
        } else {
            // A picture that repeats its reference is as likely a misread
            // header while the increment width is a guess: the same length
            // check as for decoded pictures applies.
            if (picture_length_asks_reparse(st, br)) {
                exchange_postproc_maps(st);
                goto restart;
            }
            st->reparse_counter = -2;
            if (st->packed_mode) {
                // The placeholder of a reference held for its B pictures.
                st->shown_late = packed_lateness(st);
                st->reference_waiting = 0;
            }
            redisplay(inst, output, stride, picture_render);
            if (st->packed_mode && !picture_render) {
                // Skipped, it still spends the reference's turn: the next
                // packed frame must not take it for one still held and show
                // it again before its own B picture.
                st->newest_reference_shown = 1;
            }
        }
        if (held_reference_shown && type == B_VOP) {
            // The reference shown comes just before the B picture.
            st->keep_b_picture = 0;
            st->shown_late = std::min(st->packed_delay + 1, MAX_PACKED_DELAY);
        }

        st->render = render;
        const bool counted = !(st->packed_mode && st->not_coded && st->prev_picture_type == B_VOP);
        st->prev_picture_type = type;
        if (st->frame_type_overlay_on) {
            draw_frame_type_overlay(inst, type);
        }
        exchange_postproc_maps(st);
        if (counted) {
            ++st->picture_counter;
        }
        if (!st->packed_mode) {
            return 1;
        }
        if (packed_b_at >= 0) {
            // Where the reference's own bits ended is no guide when its
            // last macroblocks were damaged.
            br_seek(br, static_cast<uint64_t>(packed_b_at) * 8);
            continue;
        }
        br_get1(br);
        br_next_start_code(br);
        if (br_bits_left(br) >= 32 && br_show(br, 32) == VOP_START_CODE) {
            continue;
        }
        if (st->vop_coded && type != B_VOP && !st->bframe_buffering) {
            if (coded_prediction && b_pictures_between(st)) {
                // Pictures lie between it and the reference before: B
                // pictures in frames of their own (an encoder's last group,
                // which it cannot pack). The reference waits for them, and
                // its placeholder shows it; this call shows nothing.
                st->reference_waits = 1;
                st->reference_waiting = 1;
                return 0;
            }
            // No B picture precedes it: the reference is shown now, as late
            // as the encoder holds every picture back.
            st->shown_late = st->packed_delay;
            if (coded_prediction) {
                redisplay(inst, output, stride, render);
            }
        }
        return 1;
    }
}

int mp4_parse_headers(bit_reader* br, mp4_state* st, decoder_tables* tables, const uint8_t* data, int32_t length)
{
    br_init(br, data, static_cast<uint32_t>(length));
    if (is_repeat_frame(data, length)) {
        return 0;
    }
    read_stream_headers(br, st, tables);
    return 1;
}

int v311_decode_frame(decoder_instance* inst, const uint8_t* data, int32_t length, uint8_t* output, int32_t stride,
                      int32_t render)
{
    mp4_state* st = inst->state;
    st->output = output;
    st->output_stride = stride == 0 ? st->width : stride;
    bit_reader* br = inst->reader;
    br_init(br, data, static_cast<uint32_t>(length));
    if (!getPictureHeader_311(br, st)) {
        return 0;
    }
    choose_halfpel_copies(st, st->v311.rounding);
    st->output_unchanged = output == st->output_last ? 1 : 0;
    st->output_last = render ? output : nullptr;
    choose_display_functions(st);
    decodePicture_311(inst, output, st->output_stride, render);
    exchange_postproc_maps(st);
    ++st->picture_counter;
    return 1;
}
