#include "codec/frame_driver.h"

#include <climits>
#include <cstring>

#include "codec/block_layer.h"
#include "codec/cpu_dispatch.h"
#include "codec/decoder_state.h"
#include "codec/headers.h"
#include "codec/macroblock_display.h"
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

void choose_picture_functions(mp4_state* st)
{
    choose_halfpel_copies(st, st->vop_rounding_type);
    choose_display_functions(st);
    choose_coefficient_decoders(st);
}

}  // namespace

bool is_repeat_frame(const uint8_t* data, int32_t length)
{
    return length >= 1 && length <= 2 && data[0] == 0x7F;
}

bool read_stream_headers(bit_reader* br, mp4_state* st, decoder_tables* tables)
{
    st->packed_marker_seen = 0;
    read_visual_object_sequence(br, st);
    if (read_visual_object(br, st)) {
        br_skip_stuffing(br);
        read_user_data(br, st);
    }
    const bool vol = read_video_object_layer(br, st, tables) != 0;
    if (vol) {
        st->kept_flag = 0;
    }
    read_short_video_header(br, st);
    if (st->prev_picture_type == B_VOP || st->prev_picture_type == S_VOP || st->video_object_layer_shape != 0) {
        skip_stuffing_start_code(br);
    }
    read_group_of_vop(br, st);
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
    if (!st->mb_display || !st->mb_display_finish) {
        choose_display_functions(st);
    }

restart:
    br_init(br, data, static_cast<uint32_t>(length));
    if (is_repeat_frame(data, length)) {
        redisplay(inst, output, stride, render);
        return 0;
    }
    read_stream_headers(br, st, inst->tables);
    if (header_only) {
        return 1;
    }
    if (!stream_size_matches(st)) {
        return 0;
    }
    st->picture_index = -1;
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
                return 0;
            }
        }
        const int32_t type = st->vop_coding_type;
        if (type == I_VOP) {
            st->packed_mode = st->packed_marker_seen;
        }
        choose_picture_functions(st);

        int32_t picture_render = render;
        const bool coded_prediction = st->vop_coded && (type == P_VOP || type == S_VOP);
        if (st->codec_version >= 500 && st->packed_mode && coded_prediction) {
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
                return st->picture_index > 0 ? 1 : 0;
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
            redisplay(inst, output, stride, picture_render);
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
        if (st->codec_version < 500 || !st->packed_mode) {
            return 1;
        }
        br_get1(br);
        br_next_start_code(br);
        if (br_bits_left(br) >= 32 && br_show(br, 32) == VOP_START_CODE) {
            continue;
        }
        if (coded_prediction && !st->bframe_buffering) {
            redisplay(inst, output, stride, render);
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
