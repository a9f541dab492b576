// Portable colour converters, the lookup tables and the dither.
#include "codec/colour_convert.h"

#include <cstring>

using namespace colour;

namespace {

// Converts planar 4:2:0 areas to packed RGB and YUV one sample at a time. Each public converter
// picks an instance of one of three templates, which walk the output rows from the top, let row_of
// find the matching source rows and leave the sample arithmetic to the colour namespace. The
// lookup tables and the dither table are built on first use and shared read-only afterwards. The
// 16-bit RGB forms also advance the random state in the caller's settings, so their output depends
// on earlier calls.
yuv2rgb_tables build_tables()
{
    yuv2rgb_tables t{};
    for (int32_t i = 0; i < 256; ++i) {
        // Entries are not limited here: they run from -19 (i = 0) to 278 (i = 255), and rgb_pixel
        // clamps only after contrast, brightness and chroma were added.
        t.luma[i] = 298 * (i - 16) >> 8;
        t.v_red[i] = 408 * (i - 128) >> 8;
        // The two green terms are shifted separately and then added. For U' = V' = 127 that gives
        // 0 + 0, while one shift of the sum 308 would give 1, so merging the tables would change
        // the output.
        t.v_green[i] = -208 * (i - 128) >> 8;
        t.u_green[i] = -100 * (i - 128) >> 8;
        t.u_blue[i] = 517 * (i - 128) >> 8;
    }
    return t;
}

struct dither_values {
    uint8_t entries[DITHER_TABLE_SIZE];
};

dither_values build_dither()
{
    // The generator state is local and starts from the fixed seed, so building the table leaves
    // the settings' own generators alone. The first draw, 2113929841, gives entry 8 and the
    // second, 1673527871, gives 7. The product by 9 exceeds 32 bits, hence the 64-bit step.
    dither_values d{};
    int32_t state = COLOUR_RANDOM_SEED;
    for (uint8_t& e : d.entries) {
        // 9 * r / 2^31 for a 31-bit r: 0..8, evenly spread.
        e = static_cast<uint8_t>((9 * static_cast<int64_t>(colour_random(&state))) >> 31);
    }
    return d;
}

// One row of an area: its source rows and its output row.
struct area_row {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint8_t* out;
};

// Only the source side is mirrored; output rows always advance by pitch. With height -5, output
// row 0 reads luma row 4 and chroma row 2. Offsets are widened to 64 bits before the
// multiplication by the stride.
inline area_row row_of(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                       uint8_t* out, int64_t pitch, int32_t k, int32_t height)
{
    const int32_t s = source_row(k, height);
    return {y + static_cast<int64_t>(s) * y_stride, u + static_cast<int64_t>(s / 2) * uv_stride,
            v + static_cast<int64_t>(s / 2) * uv_stride, out + k * pitch};
}

// RGB32 (alpha 0), ARGB (alpha 255) and RGB24 (no alpha byte).
template <int BYTES, int ALPHA>
void convert_rgb(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                 int width, int height, int out_stride, const picture_adjust* a)
{
    const yuv2rgb_tables& t = yuv2rgb_init();
    const int32_t rows = height < 0 ? -height : height;
    const int64_t pitch = converter_row_bytes(BYTES, out_stride);
    for (int32_t k = 0; k < rows; ++k) {
        const area_row r = row_of(y, y_stride, u, v, uv_stride, out, pitch, k, height);
        uint8_t* o = r.out;
        // Two pixels share one chroma sample, so U' and V' are adjusted once per pair.
        for (int32_t x = 0; x < width; x += 2) {
            const int32_t ua = adjust_chroma(r.u[x / 2], a);
            const int32_t va = adjust_chroma(r.v[x / 2], a);
            // An odd width leaves a single pixel in the last step: for width 5, x = 4 writes one
            // pixel with chroma sample 2.
            const int32_t pair = x + 1 < width ? 2 : 1;
            for (int32_t i = 0; i < pair; ++i) {
                const rgb c = rgb_pixel(t, r.y[x + i], ua, va, a);
                o[0] = static_cast<uint8_t>(c.b);
                o[1] = static_cast<uint8_t>(c.g);
                o[2] = static_cast<uint8_t>(c.r);
                // RGB24 has no fourth byte, and the padding at the end of its rows is left
                // unwritten.
                if (BYTES == 4) {
                    o[3] = ALPHA;
                }
                o += BYTES;
            }
        }
    }
}

// YUY2 (Y first) and UYVY (chroma first): pixel x writes its luma and U'
// (x even) or V' (x odd).
template <bool LUMA_FIRST>
void convert_yuv(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                 int width, int height, int out_stride, const picture_adjust* a)
{
    const int32_t rows = height < 0 ? -height : height;
    const int64_t pitch = converter_row_bytes(2, out_stride);
    for (int32_t k = 0; k < rows; ++k) {
        const area_row r = row_of(y, y_stride, u, v, uv_stride, out, pitch, k, height);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t luma = static_cast<uint8_t>(yuv_luma(r.y[x], a));
            // With an odd width the last pixel writes its luma and U' but no V'.
            const uint8_t chroma = static_cast<uint8_t>(adjust_chroma(x % 2 ? r.v[x / 2] : r.u[x / 2], a));
            r.out[2 * x] = LUMA_FIRST ? luma : chroma;
            r.out[2 * x + 1] = LUMA_FIRST ? chroma : luma;
        }
    }
}

// The settings are not const here because drawing a dither offset advances their random_state.
template <bool G6>
void convert_rgb16(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                   int width, int height, int out_stride, picture_adjust* a)
{
    const uint8_t* dither = dither_table();
    // The dither table covers rows of the widest picture an instance takes.
    width = width < MAX_PICTURE_SIZE ? width : MAX_PICTURE_SIZE;
    const int32_t rows = height < 0 ? -height : height;
    const int64_t pitch = converter_row_bytes(2, out_stride);
    // An area without rows draws nothing, so the generator keeps its state.
    int32_t offset = rows > 0 ? dither_first_offset(a) : 0;
    for (int32_t k = 0; k < rows; ++k) {
        const area_row r = row_of(y, y_stride, u, v, uv_stride, out, pitch, k, height);
        // The largest index is 1023 + width - 1, which the limit on width keeps inside the table.
        const uint8_t* d = dither + offset;
        for (int32_t x = 0; x < width; x += 2) {
            const int32_t ua = adjust_chroma(r.u[x / 2], a);
            const int32_t va = adjust_chroma(r.v[x / 2], a);
            const int32_t pair = x + 1 < width ? 2 : 1;
            for (int32_t i = 0; i < pair; ++i) {
                // With a contrast factor of 256 and brightness 0, luma 235 becomes 219, and 9576 *
                // 219 >> 13 is 255; luma 16 becomes 0.
                const rgb c = rgb16_pixel(rgb16_luma(r.y[x + i], a), ua, va);
                const uint16_t word = G6 ? pack565(c, d[x + i]) : pack555(c, d[x + i]);
                // Writing the bytes singly puts the low byte first on every host.
                r.out[2 * (x + i)] = static_cast<uint8_t>(word);
                r.out[2 * (x + i) + 1] = static_cast<uint8_t>(word >> 8);
            }
        }
        // An offset of 100 goes on as 50, 25, 12, 6 and is then redrawn. The rule also runs after
        // the last row and may draw there, which counts toward the state the next call starts
        // from.
        offset = dither_next_offset(a, offset);
    }
}

}  // namespace

int32_t colour_random(int32_t* state)
{
    uint32_t s = static_cast<uint32_t>(*state);
    if (s == 0 || s > 0x7FFFFFFFu) {
        // A state outside the generator's cycle (a record never initialised)
        // starts it again rather than stopping the process.
        s = COLOUR_RANDOM_SEED;
    }
    // The low three bits go into bits 28..30, so bit 31 stays clear. Both steps can be undone, so
    // a nonzero state never turns into 0, where the generator would stick.
    s ^= (s & 7u) << 28;
    s ^= s >> 3;  // bit 31 is clear, so this equals the arithmetic shift
    *state = static_cast<int32_t>(s);
    return *state;
}

const uint8_t* dither_table()
{
    // Initialisation of a local static runs once, even when several threads make the first call
    // together.
    static const dither_values values = build_dither();
    return values.entries;
}

const yuv2rgb_tables& yuv2rgb_init()
{
    static const yuv2rgb_tables tables = build_tables();
    return tables;
}

void YV12toRGB32_generic(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                         uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb<4, 0>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toARGB_generic(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                        uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb<4, 255>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toRGB24_generic(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                         uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb<3, 0>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toRGB555_generic(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                          uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb16<false>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toRGB565_generic(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                          uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb16<true>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toYUY2_generic(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                        uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_yuv<true>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toUYVY_generic(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                        uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_yuv<false>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}
