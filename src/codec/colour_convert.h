#ifndef ZEMB_CODEC_COLOUR_CONVERT_H
#define ZEMB_CODEC_COLOUR_CONVERT_H

// Colour converters: planar 4:2:0 pictures (or a piece of one, such as a
// macroblock) into the packed output formats, with the picture settings of
// opcode 7 applied on the way.
//
// Every converter takes (luma, luma stride, U, V, chroma stride, output,
// width, height, output stride in pixels, settings). Output rows lie
// converter_row_bytes() apart. Pixel (x, y) of the area takes chroma sample
// (x / 2, y / 2), so odd widths and heights work as well. A negative height
// -h turns the area upside down: output row k takes source row h - 1 - k.
//
// The portable forms (_generic) define the result for every form: the SSE2
// forms write the same bytes, and the macroblock converters are the
// whole-picture converters (they take any width). Every division by 256 or
// 8192 is an arithmetic shift (it rounds toward minus infinity), and
// clamp(v) = min(max(v, 0), 255):
//
//   U' = clamp(((U - 128) * saturation >> 8) + 128), V' likewise;
//   RGB32, ARGB, RGB24: Y1 = 298 (Y - 16) >> 8;
//     Y3 = ((Y1 - 128) * contrast >> 8) + 128 + brightness, not limited;
//     with a = U' - 128 and b = V' - 128:
//     B = clamp(Y3 + (517 a >> 8)), G = clamp(Y3 + (-208 b >> 8) + (-100 a >> 8)),
//     R = clamp(Y3 + (408 b >> 8));
//   YUY2, UYVY: Y3 = clamp(clamp(((Y - 128) * contrast >> 8) + 128) + brightness);
//   RGB555, RGB565: Y3 = clamp(clamp(((Y - 144) * contrast >> 8) + 128) +
//     brightness); R = (9576 Y3 + 13123 (V' - 128)) >> 13,
//     G = (9576 Y3 - 6686 (V' - 128) - 3218 (U' - 128)) >> 13,
//     B = (9576 Y3 + 16591 (U' - 128)) >> 13; each plus its dither value,
//     clamped, and cut to 5 bits (green of RGB565 to 6 bits, with half the
//     dither, since its step is half as large).
//
// Neutral settings leave Y, U and V as they are. The RGB forms follow
// ITU-R BT.601 (studio-range YCbCr to full-range RGB) and keep every
// intermediate value, so chroma beyond 16..240 and luma outside 16..235 keep
// their colour: the output lies within 2 levels of common reference
// converters.
//
// Dither: each output row has an offset o (0..1023); pixel x of the row adds
// dither_table()[o + x] (0..8). The first row of a call draws a fresh offset
// (colour_random() & 1023 from the settings' own generator); after each row
// o halves while it is above 8 and is drawn afresh otherwise.

#include <cstdint>

#include "codec/decoder_state.h"

// Bytes between output rows for a kind (bytes per pixel 2, 3 or 4) and a
// stride in pixels: RGB24 rows are padded to a multiple of 4 bytes.
inline int64_t converter_row_bytes(int32_t kind, int32_t stride)
{
    const int64_t bytes = static_cast<int64_t>(kind) * stride;
    return kind == 3 ? (bytes + 3) & ~int64_t{3} : bytes;
}

constexpr int32_t DITHER_OFFSETS = 1024;
// Enough for an offset of 1023 plus a row of the widest picture.
constexpr int32_t DITHER_TABLE_SIZE = DITHER_OFFSETS + MAX_PICTURE_SIZE;
constexpr int32_t COLOUR_RANDOM_SEED = 567;

// The converters' generator: a state of 31 bits that never reaches 0
// (s ^= (s & 7) << 28; s ^= s >> 3). From 567: 2113929841, 1673527871, ...
int32_t colour_random(int32_t* state);

// dither_table()[i], 0..8, the same for every process (drawn once from
// colour_random seeded with 567).
const uint8_t* dither_table();

// The lookup tables of the portable RGB forms (yuv2rgb_init), built once.
struct yuv2rgb_tables {
    int32_t luma[256];     // 298 * (i - 16) >> 8
    int32_t v_red[256];    // 408 * (i - 128) >> 8
    int32_t v_green[256];  // -208 * (i - 128) >> 8
    int32_t u_green[256];  // -100 * (i - 128) >> 8
    int32_t u_blue[256];   // 517 * (i - 128) >> 8
};
const yuv2rgb_tables& yuv2rgb_init();

// A fresh dither offset for the first row of a call and the rule for the
// rows after it.
inline int32_t dither_first_offset(picture_adjust* adjust)
{
    return colour_random(&adjust->random_state) & (DITHER_OFFSETS - 1);
}
inline int32_t dither_next_offset(picture_adjust* adjust, int32_t offset)
{
    return offset > 8 ? offset / 2 : dither_first_offset(adjust);
}

#define COLOUR_CONVERTERS(X) \
    X(RGB32) \
    X(ARGB) \
    X(RGB24) \
    X(RGB555) \
    X(RGB565) \
    X(YUY2) \
    X(UYVY)

#define COLOUR_CONVERTER_DECLARE(name) \
    void YV12to##name##_generic(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, \
                                uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust); \
    void YV12to##name##_sse2(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, \
                             uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust);
COLOUR_CONVERTERS(COLOUR_CONVERTER_DECLARE)
#undef COLOUR_CONVERTER_DECLARE

// Per-sample arithmetic shared by the portable forms and the tails of the
// SSE2 forms.
namespace colour {

inline int32_t clamp255(int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// ((x - pivot) * factor >> 8) + 128, not limited.
inline int32_t scale_free(int32_t x, int32_t pivot, int32_t factor)
{
    return ((x - pivot) * factor >> 8) + 128;
}

// The same, limited to 0..255.
inline int32_t scale(int32_t x, int32_t pivot, int32_t factor)
{
    return clamp255(scale_free(x, pivot, factor));
}

inline int32_t adjust_chroma(int32_t c, const picture_adjust* a)
{
    return scale(c, 128, a->saturation);
}

// Y3 of the packed YUV formats.
inline int32_t yuv_luma(int32_t y, const picture_adjust* a)
{
    return clamp255(scale(y, 128, a->contrast) + a->brightness);
}

// Y3 of the dithered 16-bit formats.
inline int32_t rgb16_luma(int32_t y, const picture_adjust* a)
{
    return clamp255(scale(y, 144, a->contrast) + a->brightness);
}

struct rgb {
    int32_t r, g, b;
};

// R, G and B of the RGB32, ARGB and RGB24 formats for one luma sample and
// the adjusted chroma U', V'.
inline rgb rgb_pixel(const yuv2rgb_tables& t, int32_t y, int32_t u_adj, int32_t v_adj, const picture_adjust* a)
{
    const int32_t y3 = scale_free(t.luma[y], 128, a->contrast) + a->brightness;
    return {clamp255(y3 + t.v_red[v_adj]), clamp255(y3 + t.v_green[v_adj] + t.u_green[u_adj]),
            clamp255(y3 + t.u_blue[u_adj])};
}

// R, G and B of the 16-bit formats before dithering (may lie outside 0..255).
inline rgb rgb16_pixel(int32_t y3, int32_t u_adj, int32_t v_adj)
{
    const int32_t u = u_adj - 128;
    const int32_t v = v_adj - 128;
    return {(9576 * y3 + 13123 * v) >> 13, (9576 * y3 - 6686 * v - 3218 * u) >> 13, (9576 * y3 + 16591 * u) >> 13};
}

inline uint16_t pack555(rgb c, int32_t dither)
{
    const int32_t r = clamp255(c.r + dither);
    const int32_t g = clamp255(c.g + dither);
    const int32_t b = clamp255(c.b + dither);
    return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

inline uint16_t pack565(rgb c, int32_t dither)
{
    const int32_t r = clamp255(c.r + dither);
    const int32_t g = clamp255(c.g + dither / 2);
    const int32_t b = clamp255(c.b + dither);
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Source rows of an area of |height| rows: output row k takes source row
// k, or |height| - 1 - k when height is negative.
inline int32_t source_row(int32_t k, int32_t height)
{
    return height < 0 ? -height - 1 - k : k;
}

}  // namespace colour

#endif
