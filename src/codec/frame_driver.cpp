#include "codec/frame_driver.h"

#include "codec/decoder_state.h"
#include "codec/cpu_dispatch.h"
#include "codec/headers.h"
#include "codec/v311_picture.h"

namespace {

// Pictures of the frame after its headers. Picture decoding is not part of
// this core yet: a frame that holds a picture reports that none was decoded.
int decode_frame_pictures(decoder_instance*)
{
    return 0;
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
    st->output = output;
    st->output_stride = stride == 0 ? st->width : stride;
    st->output_unchanged = 0;
    st->output_last = render ? output : nullptr;
    st->render = render;

    bit_reader* br = inst->reader;
    br_init(br, data, static_cast<uint32_t>(length));
    if (is_repeat_frame(data, length)) {
        return 0;
    }
    read_stream_headers(br, st, inst->tables);
    if (header_only) {
        return 1;
    }
    if (!stream_size_matches(st)) {
        return 0;
    }
    return decode_frame_pictures(inst);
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
    decodePicture_311(inst, output, st->output_stride, render);
    exchange_postproc_maps(st);
    ++st->picture_counter;
    return 1;
}
