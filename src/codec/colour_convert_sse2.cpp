// SSE2 colour converters: 16 pixels (8 chroma samples) per step in 16-bit
// lanes, the columns after the last full step with the portable arithmetic.
// Every product shifted right by 8 comes from one signed 16-bit multiply:
// for |a| <= 255 and |f| <= 16383,
//   a * f >> 8 = floor(((a << 7) * (2 f)) / 65536),
// the upper half of the product. The 16-bit RGB sums need 32 bits and use
// the pairwise multiply-add.
#include "codec/colour_convert.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>

using namespace colour;

namespace {

// Converts planar 4:2:0 areas to packed RGB and YUV 16 pixels at a time, with results meant to
// equal the portable forms byte for byte. Each template handles a row in two parts: a vector loop
// while 16 whole pixels remain, then a scalar loop that uses the shared per-sample functions.
// Samples are widened to 16-bit lanes, adjusted with factors that settings_of has doubled for
// mul_shift8, and packed back to bytes. Any change to the arithmetic has to be made in both parts,
// or a seam appears at the last full step.
inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Reads exactly 8 bytes, the chroma of 16 pixels. A 16-byte load could run past the end of a
// chroma row in the last step.
inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The value is cut to 16 bits, so callers have to pass something that fits a signed word.
inline __m128i words(int v)
{
    return _mm_set1_epi16(static_cast<int16_t>(v));
}

// Interleaving with zero puts each byte in the low half of its lane, giving words of 0..255 for
// the first eight bytes; widen_hi does the same for the last eight.
inline __m128i widen_lo(__m128i bytes)
{
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

inline __m128i widen_hi(__m128i bytes)
{
    return _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
}

// The comparisons are signed, so negative intermediates end at lo rather than wrapping to large
// values.
inline __m128i clamp_words(__m128i v, int lo, int hi)
{
    return _mm_min_epi16(_mm_max_epi16(v, words(lo)), words(hi));
}

// a * f >> 8; twice_f = 2 f.
inline __m128i mul_shift8(__m128i a, __m128i twice_f)
{
    // The shift by 7 keeps a in a signed word up to |a| = 255 (32640). For a = 1 and f = -208 the
    // product is 128 * -416 = -53248, whose upper half is -1, the same as -208 >> 8.
    return _mm_mulhi_epi16(_mm_slli_epi16(a, 7), twice_f);
}

// ((x - pivot) * f >> 8) + 128
inline __m128i scale_free(__m128i x, int pivot, __m128i twice_f)
{
    // Overloads the scalar function of the same name; the vector arguments select this one. A
    // factor of 256 gives x - pivot + 128, so with pivot 128 the sample is unchanged.
    return _mm_add_epi16(mul_shift8(_mm_sub_epi16(x, words(pivot)), twice_f), words(128));
}

inline __m128i scale(__m128i x, int pivot, __m128i twice_f)
{
    return clamp_words(scale_free(x, pivot, twice_f), 0, 255);
}

// Settings repeated across all lanes, prepared once per call. The two factors are stored doubled
// because mul_shift8 expects them so; brightness is only added and stays as it is.
struct settings {
    __m128i contrast;    // 2 x contrast factor
    __m128i saturation;  // 2 x saturation factor
    __m128i brightness;
};

inline settings settings_of(const picture_adjust* a)
{
    // A factor of 16383 doubles to 32766, which still fits a signed word; this is where the limit
    // on |f| comes from.
    return {words(2 * a->contrast), words(2 * a->saturation), words(a->brightness)};
}

// Takes luma that scale has already limited and limits it a second time after the addition,
// matching yuv_luma and rgb16_luma. The 8-bit RGB formats do not use it, since their luma stays
// unlimited until chroma is added.
inline __m128i add_brightness(__m128i y2, const settings& s)
{
    return clamp_words(_mm_add_epi16(y2, s.brightness), 0, 255);
}

// Each of the eight words twice: pixels 0..7 and 8..15 of 8 chroma samples.
inline __m128i pairs_lo(__m128i v)
{
    return _mm_unpacklo_epi16(v, v);
}

// Chroma sample 3 serves pixels 6 and 7 through pairs_lo, and sample 4 serves pixels 8 and 9
// through this one.
inline __m128i pairs_hi(__m128i v)
{
    return _mm_unpackhi_epi16(v, v);
}

struct row_pointers {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint8_t* out;
};

// Mirrors only the source rows when height is negative, exactly as the portable form does, so both
// forms visit rows in the same order.
inline row_pointers row_of(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                           uint8_t* out, int64_t pitch, int32_t k, int32_t height)
{
    const int32_t s = source_row(k, height);
    return {y + static_cast<int64_t>(s) * y_stride, u + static_cast<int64_t>(s / 2) * uv_stride,
            v + static_cast<int64_t>(s / 2) * uv_stride, out + k * pitch};
}

// ---- RGB32, ARGB, RGB24 -------------------------------------------------

struct bgr16 {
    __m128i b, g, r;  // 16 bytes each
};

// The result may lie outside 0..255 and must not be clamped here. Luma 255 gives y1 = 278; with
// neutral settings and a blue term of -100 the pixel gets 178, whereas limiting first would give
// 155.
inline __m128i rgb_luma(__m128i y, const settings& s)
{
    const __m128i y1 = mul_shift8(_mm_sub_epi16(y, words(16)), words(2 * 298));
    return _mm_add_epi16(scale_free(y1, 128, s.contrast), s.brightness);
}

inline bgr16 rgb_step(const uint8_t* y, const uint8_t* u, const uint8_t* v, const settings& s)
{
    // U' is limited to 0..255 before 128 is taken off, so a and b lie in -128..127, well inside
    // the range mul_shift8 needs.
    const __m128i a = _mm_sub_epi16(scale(widen_lo(load8(u)), 128, s.saturation), words(128));
    const __m128i b = _mm_sub_epi16(scale(widen_lo(load8(v)), 128, s.saturation), words(128));
    const __m128i blue = mul_shift8(a, words(2 * 517));
    // Two separate shifts, then the sum: this reproduces the rounding of the v_green and u_green
    // tables. Adding the products before shifting would differ by one for some colours.
    const __m128i green = _mm_add_epi16(mul_shift8(b, words(2 * -208)), mul_shift8(a, words(2 * -100)));
    const __m128i red = mul_shift8(b, words(2 * 408));

    const __m128i luma = load16(y);
    const __m128i y_lo = rgb_luma(widen_lo(luma), s);
    const __m128i y_hi = rgb_luma(widen_hi(luma), s);
    bgr16 out;
    // Chroma terms are computed for 8 samples and doubled only here, so each serves two
    // neighbouring pixels. The unsigned saturation of the pack is the final clamp to 0..255.
    out.b = _mm_packus_epi16(_mm_add_epi16(y_lo, pairs_lo(blue)), _mm_add_epi16(y_hi, pairs_hi(blue)));
    out.g = _mm_packus_epi16(_mm_add_epi16(y_lo, pairs_lo(green)), _mm_add_epi16(y_hi, pairs_hi(green)));
    out.r = _mm_packus_epi16(_mm_add_epi16(y_lo, pairs_lo(red)), _mm_add_epi16(y_hi, pairs_hi(red)));
    return out;
}

// Four vectors of four BGRA pixels each.
inline void interleave(const bgr16& c, __m128i alpha, __m128i px[4])
{
    // Bytes are paired first as B,G and R,A, then those pairs are interleaved as words, which
    // yields B,G,R,A in memory. px[0] holds pixels 0..3 and px[3] pixels 12..15.
    const __m128i bg_lo = _mm_unpacklo_epi8(c.b, c.g);
    const __m128i bg_hi = _mm_unpackhi_epi8(c.b, c.g);
    const __m128i ra_lo = _mm_unpacklo_epi8(c.r, alpha);
    const __m128i ra_hi = _mm_unpackhi_epi8(c.r, alpha);
    px[0] = _mm_unpacklo_epi16(bg_lo, ra_lo);
    px[1] = _mm_unpackhi_epi16(bg_lo, ra_lo);
    px[2] = _mm_unpacklo_epi16(bg_hi, ra_hi);
    px[3] = _mm_unpackhi_epi16(bg_hi, ra_hi);
}

// Four BGRx pixels to 12 bytes BGR BGR BGR BGR.
inline void store_bgr12(uint8_t* o, __m128i px)
{
    // Pixels 0 and 2 stay in place with their fourth byte cleared. Pixels 1 and 3 start at byte 4
    // of their 64-bit half and move down one byte, to sit directly behind their neighbour.
    const __m128i even = _mm_and_si128(px, _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF));
    const __m128i odd = _mm_and_si128(px, _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0));
    // Each 64-bit half: 6 bytes.
    const __m128i halves = _mm_or_si128(even, _mm_srli_epi64(odd, 8));
    const __m128i low6 = _mm_and_si128(halves, _mm_set_epi32(0, 0, 0x0000FFFF, -1));
    // The upper six bytes lie at 8..13; moving them down by two closes the gap after the lower six
    // and leaves 12 contiguous bytes.
    const __m128i high6 = _mm_srli_si128(_mm_and_si128(halves, _mm_set_epi32(0x0000FFFF, -1, 0, 0)), 2);
    const __m128i packed = _mm_or_si128(low6, high6);
    // Stored as 8 + 4 bytes so that exactly 12 are written. A full 16-byte store would spill 4
    // bytes past the group, and past the row at its end.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), packed);
    const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(o + 8, &tail, 4);
}

template <int BYTES, int ALPHA>
void convert_rgb(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                 int width, int height, int out_stride, const picture_adjust* a)
{
    // The vector loop computes its products directly; the lookup tables serve only the scalar
    // columns at the end.
    const yuv2rgb_tables& t = yuv2rgb_init();
    const settings s = settings_of(a);
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(ALPHA));
    const int32_t rows = height < 0 ? -height : height;
    const int64_t pitch = converter_row_bytes(BYTES, out_stride);
    for (int32_t k = 0; k < rows; ++k) {
        const row_pointers r = row_of(y, y_stride, u, v, uv_stride, out, pitch, k, height);
        int32_t x = 0;
        // For width 40 this covers columns 0..31 and leaves 32..39 to the scalar loop; an area
        // narrower than 16, such as one block, is done there entirely.
        for (; x + 16 <= width; x += 16) {
            __m128i px[4];
            interleave(rgb_step(r.y + x, r.u + x / 2, r.v + x / 2, s), alpha, px);
            uint8_t* o = r.out + BYTES * x;
            for (int i = 0; i < 4; ++i) {
                if (BYTES == 4) {
                    store16(o + 16 * i, px[i]);
                } else {
                    store_bgr12(o + 12 * i, px[i]);
                }
            }
        }
        // x starts at a multiple of 16, so x / 2 continues with the chroma sample after the last
        // one the vector loop used.
        for (; x < width; ++x) {
            const rgb c = rgb_pixel(t, r.y[x], adjust_chroma(r.u[x / 2], a), adjust_chroma(r.v[x / 2], a), a);
            uint8_t* o = r.out + BYTES * x;
            o[0] = static_cast<uint8_t>(c.b);
            o[1] = static_cast<uint8_t>(c.g);
            o[2] = static_cast<uint8_t>(c.r);
            if (BYTES == 4) {
                o[3] = ALPHA;
            }
        }
    }
}

// ---- YUY2, UYVY -------------------------------------------------------------

template <bool LUMA_FIRST>
void convert_yuv(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                 int width, int height, int out_stride, const picture_adjust* a)
{
    const settings s = settings_of(a);
    const int32_t rows = height < 0 ? -height : height;
    const int64_t pitch = converter_row_bytes(2, out_stride);
    for (int32_t k = 0; k < rows; ++k) {
        const row_pointers r = row_of(y, y_stride, u, v, uv_stride, out, pitch, k, height);
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i luma = load16(r.y + x);
            // Both halves are already within 0..255, so the pack only narrows them.
            const __m128i y3 = _mm_packus_epi16(add_brightness(scale(widen_lo(luma), 128, s.contrast), s),
                                                add_brightness(scale(widen_hi(luma), 128, s.contrast), s));
            const __m128i ua = scale(widen_lo(load8(r.u + x / 2)), 128, s.saturation);
            const __m128i va = scale(widen_lo(load8(r.v + x / 2)), 128, s.saturation);
            // Gives U0 V0 U1 V1 and so on, one chroma byte for each of the 16 pixels, in the order
            // the scalar loop picks by the parity of x.
            const __m128i uv = _mm_packus_epi16(_mm_unpacklo_epi16(ua, va), _mm_unpackhi_epi16(ua, va));
            uint8_t* o = r.out + 2 * x;
            if (LUMA_FIRST) {
                // Memory order is Y0 U0 Y1 V0 here and U0 Y0 V0 Y1 in the other branch; only the
                // operand order differs.
                store16(o, _mm_unpacklo_epi8(y3, uv));
                store16(o + 16, _mm_unpackhi_epi8(y3, uv));
            } else {
                store16(o, _mm_unpacklo_epi8(uv, y3));
                store16(o + 16, _mm_unpackhi_epi8(uv, y3));
            }
        }
        for (; x < width; ++x) {
            const uint8_t luma = static_cast<uint8_t>(yuv_luma(r.y[x], a));
            const uint8_t chroma = static_cast<uint8_t>(adjust_chroma(x % 2 ? r.v[x / 2] : r.u[x / 2], a));
            r.out[2 * x] = LUMA_FIRST ? luma : chroma;
            r.out[2 * x + 1] = LUMA_FIRST ? chroma : luma;
        }
    }
}

// ---- RGB555, RGB565 ----------------------------------------------------------

inline __m128i div8192(__m128i x)
{
    // An arithmetic shift, so negative sums round toward minus infinity like >> 13 in rgb16_pixel.
    return _mm_srai_epi32(x, 13);
}

// (first * c0 + second * c1) >> 13 for eight pixels, as words.
inline __m128i weighted(__m128i first, __m128i second, __m128i coefficients)
{
    // Each lane pair is multiplied and summed in 32 bits; 9576 * 255 = 2441880 would not fit a
    // word. After the shift the values are a few hundred at most, so the signed pack does not
    // saturate.
    const __m128i lo = div8192(_mm_madd_epi16(_mm_unpacklo_epi16(first, second), coefficients));
    const __m128i hi = div8192(_mm_madd_epi16(_mm_unpackhi_epi16(first, second), coefficients));
    return _mm_packs_epi32(lo, hi);
}

// c0 lands in the low word and so multiplies the first operand of the interleave, c1 the second.
// The mask on c0 matters for negative values: without it the sign bits of -3218 would overwrite
// c1.
inline __m128i coefficient_pair(int c0, int c1)
{
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(c1) << 16) | (static_cast<uint32_t>(c0) & 0xFFFF)));
}

// Eight 16-bit pixels from their Y3, U' - 128 and V' - 128 words and dither.
template <bool G6>
inline __m128i rgb16_step(__m128i y3, __m128i ud, __m128i vd, __m128i dither)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i r = weighted(y3, vd, coefficient_pair(9576, 13123));
    // G needs three terms: the first two paired, U' with a zero partner.
    const __m128i g_lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y3, vd), coefficient_pair(9576, -6686)),
                                       _mm_madd_epi16(_mm_unpacklo_epi16(ud, zero), coefficient_pair(-3218, 0)));
    const __m128i g_hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y3, vd), coefficient_pair(9576, -6686)),
                                       _mm_madd_epi16(_mm_unpackhi_epi16(ud, zero), coefficient_pair(-3218, 0)));
    // All three green products are summed before the single shift, as in rgb16_pixel; shifting
    // them separately would round differently.
    const __m128i g = _mm_packs_epi32(div8192(g_lo), div8192(g_hi));
    const __m128i b = weighted(y3, ud, coefficient_pair(9576, 16591));

    // Dither is added before the limit, so a bright pixel stays at 255 instead of wrapping when
    // its low bits are cut.
    const __m128i rd = clamp_words(_mm_add_epi16(r, dither), 0, 255);
    const __m128i gd = clamp_words(_mm_add_epi16(g, G6 ? _mm_srli_epi16(dither, 1) : dither), 0, 255);
    const __m128i bd = clamp_words(_mm_add_epi16(b, dither), 0, 255);
    // The clamped words hold no sign bits, so logical shifts cut them correctly. White gives
    // 0xFFFF here and 0x7FFF in the 5-5-5 layout below, where bit 15 stays clear.
    if (G6) {
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(rd, 3), 11),
                                         _mm_slli_epi16(_mm_srli_epi16(gd, 2), 5)),
                            _mm_srli_epi16(bd, 3));
    }
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(rd, 3), 10), _mm_slli_epi16(_mm_srli_epi16(gd, 3), 5)),
                        _mm_srli_epi16(bd, 3));
}

// Draws dither offsets at the same points as the portable template: once before the first row and
// by dither_next_offset after each row. An extra or missing draw would change all later rows and
// the state left in the settings.
template <bool G6>
void convert_rgb16(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                   int width, int height, int out_stride, picture_adjust* a)
{
    const settings s = settings_of(a);
    const uint8_t* dither = dither_table();
    // The dither table covers rows of the widest picture an instance takes.
    width = width < MAX_PICTURE_SIZE ? width : MAX_PICTURE_SIZE;
    const int32_t rows = height < 0 ? -height : height;
    const int64_t pitch = converter_row_bytes(2, out_stride);
    int32_t offset = rows > 0 ? dither_first_offset(a) : 0;
    for (int32_t k = 0; k < rows; ++k) {
        const row_pointers r = row_of(y, y_stride, u, v, uv_stride, out, pitch, k, height);
        const uint8_t* d = dither + offset;
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i luma = load16(r.y + x);
            // Pivot 144 takes off the luma offset of 16 along with the contrast centre: with a
            // factor of 256, luma 16 becomes 0 and 235 becomes 219.
            const __m128i y_lo = add_brightness(scale(widen_lo(luma), 144, s.contrast), s);
            const __m128i y_hi = add_brightness(scale(widen_hi(luma), 144, s.contrast), s);
            const __m128i ud = _mm_sub_epi16(scale(widen_lo(load8(r.u + x / 2)), 128, s.saturation), words(128));
            const __m128i vd = _mm_sub_epi16(scale(widen_lo(load8(r.v + x / 2)), 128, s.saturation), words(128));
            // Reads d[x] to d[x + 15], which stays within the row's dither since x + 16 <= width.
            const __m128i dither_words = load16(d + x);
            uint8_t* o = r.out + 2 * x;
            // Words are stored low byte first on x86, the order the scalar loop writes explicitly.
            store16(o, rgb16_step<G6>(y_lo, pairs_lo(ud), pairs_lo(vd), widen_lo(dither_words)));
            store16(o + 16, rgb16_step<G6>(y_hi, pairs_hi(ud), pairs_hi(vd), widen_hi(dither_words)));
        }
        for (; x < width; ++x) {
            const rgb c = rgb16_pixel(rgb16_luma(r.y[x], a), adjust_chroma(r.u[x / 2], a),
                                      adjust_chroma(r.v[x / 2], a));
            // Dither is indexed by the column x and not restarted for the scalar part, so the
            // pattern runs on across the boundary.
            const uint16_t word = G6 ? pack565(c, d[x]) : pack555(c, d[x]);
            r.out[2 * x] = static_cast<uint8_t>(word);
            r.out[2 * x + 1] = static_cast<uint8_t>(word >> 8);
        }
        offset = dither_next_offset(a, offset);
    }
}

}  // namespace

void YV12toRGB32_sse2(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                      uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb<4, 0>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toARGB_sse2(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                     uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb<4, 255>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toRGB24_sse2(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                      uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb<3, 0>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

// This form and the RGB565 one modify the settings, through random_state; the other five only read
// them.
void YV12toRGB555_sse2(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                       uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb16<false>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toRGB565_sse2(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                       uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_rgb16<true>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toYUY2_sse2(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                     uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_yuv<true>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

void YV12toUYVY_sse2(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                     uint8_t* out, int width, int height, int out_stride, picture_adjust* adjust)
{
    convert_yuv<false>(y, y_stride, u, v, uv_stride, out, width, height, out_stride, adjust);
}

#endif
