#include "codec/output_format.h"

#include <cstdio>

#include "codec/cpu_dispatch.h"
#include "codec/decoder_state.h"
#include "codec/tavlon.h"

namespace {

struct format_entry {
    yuv_converter_fn whole;
    yuv_converter_fn macroblock;  // null: the whole-picture converter
    yuv_converter_fn edge;
    int32_t kind;
    int32_t row_direction;
};

// The converters of one code, read from the process table and, for the edge
// converter, from the portable forms.
bool lookup_format(int32_t code, format_entry* e)
{
    function_table portable;
    fill_portable_functions(&portable);
    switch (code) {
    case TAVLON_FORMAT_YUY2:
        *e = {funcs.YV12toYUY2, funcs.YV12toYUY2_mb, portable.YV12toYUY2, 2, 1};
        return true;
    case TAVLON_FORMAT_UYVY:
        *e = {funcs.YV12toUYVY, nullptr, portable.YV12toUYVY, 2, 1};
        return true;
    case TAVLON_FORMAT_RGB32_BOTTOM_UP:
    case TAVLON_FORMAT_RGB32:
        *e = {funcs.YV12toRGB32, funcs.YV12toRGB32_mb, portable.YV12toRGB32, 4,
              code == TAVLON_FORMAT_RGB32 ? 1 : -1};
        return true;
    case TAVLON_FORMAT_RGB24_BOTTOM_UP:
    case TAVLON_FORMAT_RGB24:
        *e = {funcs.YV12toRGB24, funcs.YV12toRGB24_mb, portable.YV12toRGB24, 3,
              code == TAVLON_FORMAT_RGB24 ? 1 : -1};
        return true;
    case TAVLON_FORMAT_RGB555_BOTTOM_UP:
    case TAVLON_FORMAT_RGB555:
        *e = {funcs.YV12toRGB555, nullptr, portable.YV12toRGB555, 2, code == TAVLON_FORMAT_RGB555 ? 1 : -1};
        return true;
    case TAVLON_FORMAT_RGB565_BOTTOM_UP:
    case TAVLON_FORMAT_RGB565:
        *e = {funcs.YV12toRGB565, nullptr, portable.YV12toRGB565, 2, code == TAVLON_FORMAT_RGB565 ? 1 : -1};
        return true;
    case TAVLON_FORMAT_USER_PLANES:
        *e = {YV12toUser, nullptr, nullptr, -1, 1};
        return true;
    case TAVLON_FORMAT_ARGB_BOTTOM_UP:
        *e = {funcs.YV12toARGB, nullptr, portable.YV12toARGB, 4, -1};
        return true;
    default:
        return false;
    }
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void select_output_format(mp4_state* st, int32_t code)
{
    output_selection& o = st->output_format;
    format_entry e{};
    o.format = code;
    if (lookup_format(code, &e)) {
        o.whole_picture = e.whole;
        o.macroblock = e.macroblock ? e.macroblock : e.whole;
        o.edge = e.edge;
        o.kind = e.kind;
        o.row_direction = e.row_direction;
        if (code == TAVLON_FORMAT_USER_PLANES) {
            std::printf("touser\n");
        }
        return;
    }
    // Planar codes copy the planes themselves; unknown codes keep the rest.
    o.macroblock = o.whole_picture;
    if (code == TAVLON_FORMAT_PLANAR_UV || code == TAVLON_FORMAT_PLANAR_VU) {
        o.kind = 0;
        o.row_direction = code == TAVLON_FORMAT_PLANAR_VU ? -1 : 1;
    } else {
        o.row_direction = 1;
    }
}

void picture_adjust_init(picture_adjust* a)
{
    picture_adjust_set(a, 0, 0);
    picture_adjust_set(a, 1, 0);
    picture_adjust_set(a, 2, 0);
}

void picture_adjust_set(picture_adjust* a, int32_t setting, int32_t value)
{
    if (setting == 0) {
        a->brightness = clamp(value, -127, 127);
        for (int8_t& b : a->brightness_bytes) {
            b = static_cast<int8_t>(a->brightness);
        }
    } else if (setting == 1 || setting == 2) {
        const int32_t factor = (clamp(value, -128, 127) + 128) * 2;
        int16_t* words = setting == 1 ? a->contrast_words : a->saturation_words;
        (setting == 1 ? a->contrast : a->saturation) = factor;
        for (int i = 0; i < 4; ++i) {
            words[i] = static_cast<int16_t>(factor);
        }
    }
}

void YV12toUser(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                int, int, int, const picture_adjust*)
{
    if (!out) {
        return;
    }
    TavlonUserPlanes* planes = reinterpret_cast<TavlonUserPlanes*>(out);
    planes->y = const_cast<uint8_t*>(y);
    planes->u = const_cast<uint8_t*>(u);
    planes->v = const_cast<uint8_t*>(v);
    planes->y_stride = y_stride;
    planes->uv_stride = uv_stride;
}
