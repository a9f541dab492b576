/*
 * Turns an output format code into a set of converters and a pixel layout, and keeps both in the
 * decoder state. That stored selection then decides how many bytes the caller's buffer must hold
 * and how a picture supplied by the caller is converted, so a format has to be selected before
 * either is asked for. The conversion runs the size check first and relies on it for usable
 * converters. Brightness, contrast and saturation live in a separate record of the same state,
 * which is handed to the converter with each conversion.
 */
#include "codec/output_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/colour_convert.h"
#include "codec/cpu_dispatch.h"
#include "codec/decoder_state.h"
#include "codec/tavlon.h"
#include "codec/tavlon_internal.h"

namespace {

struct format_entry {
    yuv_converter_fn whole;
    yuv_converter_fn macroblock;  // null: the whole-picture converter
    yuv_converter_fn edge;
    // Bytes per pixel for the packed formats (2, 3 or 4) and -1 for user planes. The planar
    // layouts use 0, which select_output_format sets without an entry.
    int32_t kind;
    // 1 writes the rows top down, -1 bottom up; the picture height is multiplied by it before it
    // reaches the converter.
    int32_t row_direction;
    int32_t dithered = 0;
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
        *e = {funcs.YV12toRGB555, nullptr, portable.YV12toRGB555, 2, code == TAVLON_FORMAT_RGB555 ? 1 : -1, 1};
        return true;
    case TAVLON_FORMAT_RGB565_BOTTOM_UP:
    case TAVLON_FORMAT_RGB565:
        *e = {funcs.YV12toRGB565, nullptr, portable.YV12toRGB565, 2, code == TAVLON_FORMAT_RGB565 ? 1 : -1, 1};
        return true;
    // The edge converter stays null here. The size check accepts that because kind -1 returns
    // before the test that asks for all three converters.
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
    // Stored even when the lookup fails, because output_buffer_bytes tells a real planar selection
    // from a leftover kind 0 by this code.
    o.format = code;
    if (lookup_format(code, &e)) {
        o.whole_picture = e.whole;
        o.macroblock = e.macroblock ? e.macroblock : e.whole;
        o.edge = e.edge;
        o.kind = e.kind;
        o.row_direction = e.row_direction;
        o.dithered = e.dithered;
        if (code == TAVLON_FORMAT_USER_PLANES) {
            tavlon_note("touser\n");
        }
        return;
    }
    // Planar codes copy the planes themselves; unknown codes keep the rest.
    o.macroblock = o.whole_picture;
    if (code == TAVLON_FORMAT_PLANAR_UV || code == TAVLON_FORMAT_PLANAR_VU) {
        o.kind = 0;
        // For planar output the direction does not flip rows: convert_caller_picture reads -1 as V
        // plane before U plane.
        o.row_direction = code == TAVLON_FORMAT_PLANAR_VU ? -1 : 1;
    } else {
        o.row_direction = 1;
    }
}

int64_t output_buffer_bytes(const mp4_state* st, int32_t stride)
{
    const output_selection& o = st->output_format;
    // The sizes are widened to 64 bits so that the products below cannot wrap before they are
    // compared with INT32_MAX.
    const int64_t width = st->width;
    const int64_t height = st->height;
    const int64_t s = stride == 0 ? width : stride;
    if (o.kind == -1) {
        // User planes need room for one record whatever the picture size, so the stride is not
        // looked at.
        return o.whole_picture ? static_cast<int64_t>(sizeof(TavlonUserPlanes)) : -1;
    }
    if (s < width) {
        return -1;
    }
    int64_t bytes;
    if (o.kind == 0) {
        // An unknown code selected after a planar one leaves kind at 0, and this refuses it.
        if (o.format != TAVLON_FORMAT_PLANAR_UV && o.format != TAVLON_FORMAT_PLANAR_VU) {
            return -1;
        }
        // Luma plane, the first chroma plane at H * stride / 4 bytes, the
        // second with H / 2 rows of stride / 2 bytes.
        bytes = s * height + height * s / 4 + (height / 2) * (s / 2);
    } else if (o.kind >= 2 && o.kind <= 4 && o.whole_picture && o.macroblock && o.edge) {
        bytes = converter_row_bytes(o.kind, static_cast<int32_t>(s)) * height;
    } else {
        return -1;
    }
    return bytes <= INT32_MAX ? bytes : -1;
}

namespace {

// Copies only the width of each row, so the bytes between width and stride in the destination keep
// their old content.
void copy_plane(const uint8_t* src, int64_t src_stride, uint8_t* dst, int64_t dst_stride, int64_t width,
                int64_t rows)
{
    for (int64_t r = 0; r < rows; ++r) {
        std::memcpy(dst + r * dst_stride, src + r * src_stride, static_cast<size_t>(width));
    }
}

}  // namespace

bool convert_caller_picture(mp4_state* st, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* output,
                            int32_t stride)
{
    // Besides the stride this covers selections without a whole-picture converter, which is why
    // whole_picture is called below without a null test.
    if (output_buffer_bytes(st, stride) < 0) {
        return false;
    }
    const output_selection& o = st->output_format;
    const int32_t w = st->width;
    const int32_t h = st->height;
    const int32_t s = stride == 0 ? w : stride;
    if (o.kind == 0) {
        const int64_t first = static_cast<int64_t>(s) * h;
        const int64_t second = first + static_cast<int64_t>(h) * s / 4;
        const bool v_first = o.row_direction < 0;
        copy_plane(y, w, output, s, w, h);
        copy_plane(v_first ? v : u, w / 2, output + first, s / 2, w / 2, h / 2);
        copy_plane(v_first ? u : v, w / 2, output + second, s / 2, w / 2, h / 2);
        return true;
    }
    // With even sizes the caller's chroma planes cover every 2x2 group of luma samples and can be
    // passed on directly.
    if (w % 2 == 0 && h % 2 == 0) {
        o.whole_picture(y, w, u, v, w / 2, output, w, h * o.row_direction, s, &st->adjust);
        return true;
    }
    // The last column or row of an odd size takes chroma samples that the
    // caller's (W / 2) x (H / 2) planes lack: it repeats their last ones.
    const int32_t cw = (w + 1) / 2;
    // A 5 x 3 picture comes with 2 x 1 chroma planes but needs 3 x 2: column 2 repeats column 1,
    // and row 1 repeats row 0.
    const int32_t ch = (h + 1) / 2;
    std::vector<uint8_t> chroma(static_cast<size_t>(2 * cw * ch));
    uint8_t* planes[2] = {chroma.data(), chroma.data() + cw * ch};
    const uint8_t* sources[2] = {u, v};
    for (int p = 0; p < 2; ++p) {
        for (int32_t r = 0; r < ch; ++r) {
            const int32_t sr = r < h / 2 ? r : h / 2 - 1;
            for (int32_t c = 0; c < cw; ++c) {
                const int32_t sc = c < w / 2 ? c : w / 2 - 1;
                // A width or height of 1 leaves the caller's chroma planes empty, so the index is
                // -1 and the neutral chroma value 128 is used.
                planes[p][r * cw + c] = sr >= 0 && sc >= 0 ? sources[p][sr * (w / 2) + sc] : 128;
            }
        }
    }
    o.whole_picture(y, w, planes[0], planes[1], cw, output, w, h * o.row_direction, s, &st->adjust);
    return true;
}

// Setting 0 means no change for all three: brightness adds 0, and contrast and saturation get the
// factor (0 + 128) * 2 = 256. The random state is seeded only here; later calls of
// picture_adjust_set leave it running.
void picture_adjust_init(picture_adjust* a)
{
    a->random_state = COLOUR_RANDOM_SEED;
    picture_adjust_set(a, 0, 0);
    picture_adjust_set(a, 1, 0);
    picture_adjust_set(a, 2, 0);
}

void picture_adjust_set(picture_adjust* a, int32_t setting, int32_t value)
{
    if (setting == 0) {
        // The limits also make the value fit the int8_t copies below, which must stay equal to it.
        a->brightness = clamp(value, -127, 127);
        for (int8_t& b : a->brightness_bytes) {
            b = static_cast<int8_t>(a->brightness);
        }
    } else if (setting == 1 || setting == 2) {
        // Maps -128 to 0, 0 to 256 and 127 to 510, so the factor fits the 16-bit words that repeat
        // it.
        const int32_t factor = (clamp(value, -128, 127) + 128) * 2;
        int16_t* words = setting == 1 ? a->contrast_words : a->saturation_words;
        (setting == 1 ? a->contrast : a->saturation) = factor;
        for (int i = 0; i < 4; ++i) {
            words[i] = static_cast<int16_t>(factor);
        }
    }
}

// Has the signature of the pixel converters so that it can stand in the same selection. The record
// points into the given planes and copies nothing, so it can be used only as long as those planes
// exist.
void YV12toUser(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                int, int, int, picture_adjust*)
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
