// Colour conversion: the byte layout of every output format, the colour
// arithmetic and the picture settings, the dither and its generator, and
// outputs whose stride would be written past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "TestMedia.h"
#include "codec/colour_convert.h"
#include "codec/cpu_dispatch.h"
#include "codec/output_format.h"

using namespace codec_test;

namespace {

void* asParam(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// A planar picture as opcodes 13 and 14 take it: Y, U at W * H and V at
// W * H * 5 / 4, chroma planes of (W / 2) x (H / 2) samples.
struct Planar {
    int width;
    int height;
    std::vector<uint8_t> bytes;

    Planar(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w * h * 3 / 2)) {}
    uint8_t& y(int x, int row) { return bytes[static_cast<size_t>(row * width + x)]; }
    uint8_t& u(int x, int row) { return bytes[static_cast<size_t>(width * height + row * (width / 2) + x)]; }
    uint8_t& v(int x, int row)
    {
        return bytes[static_cast<size_t>(width * height * 5 / 4 + row * (width / 2) + x)];
    }
    void fill(int x, int row, uint8_t Y, uint8_t U, uint8_t V)
    {
        y(x, row) = Y;
        if (x % 2 == 0 && row % 2 == 0) {
            u(x / 2, row / 2) = U;
            v(x / 2, row / 2) = V;
        }
    }
};

// Quadrants red, green (top), blue, white (bottom) of a 40 x 40 picture.
const uint8_t quadrantColours[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};

int quadrantOf(int x, int y)
{
    return (x >= 20 ? 1 : 0) + (y >= 20 ? 2 : 0);
}

Planar quadrantPicture()
{
    Planar p(40, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint8_t* c = quadrantColours[quadrantOf(x, y)];
            p.fill(x, y, c[0], c[1], c[2]);
        }
    }
    return p;
}

std::string hex(const uint8_t* p, int n)
{
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof(b), i ? " %02x" : "%02x", p[i]);
        s += b;
    }
    return s;
}


// Runs opcode 13 into a buffer of exactly the bytes the format needs, filled
// with 0xEE first.
std::vector<uint8_t> convertWhole(uint32_t handle, Planar& picture, int32_t stride, int32_t opcode = 13)
{
    decoder_instance* inst = tavlon_find_instance(handle);
    const int64_t bytes = output_buffer_bytes(inst->state, stride);
    EXPECT_GT(bytes, 0);
    std::vector<uint8_t> out(static_cast<size_t>(bytes > 0 ? bytes : 0), 0xEE);
    TavlonFrame frame{};
    frame.output = out.data();
    frame.stride = stride;
    EXPECT_EQ(tavlon(handle, opcode, &frame, picture.bytes.data()), TAVLON_REFUSED);
    return out;
}

struct LayoutRow {
    int32_t code;
    int32_t stride;
    int32_t pitch;       // bytes between output rows
    const char* px[4];   // bytes of picture pixels (0, 0), (39, 0), (0, 39), (39, 39)
};

// The byte layout of every packed format, computed independently from the
// conversion formulas (and, for the 16-bit formats, the dither of a fresh
// instance). Bottom-up formats hold picture row y at output row 39 - y.
const LayoutRow layoutTable[] = {
    {1, 40, 80, {"51 5a", "91 22", "29 f0", "eb 80"}},  // YUY2
    {1, 45, 90, {"51 5a", "91 22", "29 f0", "eb 80"}},  // YUY2
    {2, 40, 80, {"5a 51", "22 91", "f0 29", "80 eb"}},  // UYVY
    {2, 45, 90, {"5a 51", "22 91", "f0 29", "80 eb"}},  // UYVY
    {4, 40, 160, {"00 00 fd 00", "00 fe 00 00", "ff 00 00 00", "fe fe fe 00"}},  // RGB32 bottom-up
    {4, 45, 180, {"00 00 fd 00", "00 fe 00 00", "ff 00 00 00", "fe fe fe 00"}},  // RGB32 bottom-up
    {5, 40, 160, {"00 00 fd 00", "00 fe 00 00", "ff 00 00 00", "fe fe fe 00"}},  // RGB32
    {5, 45, 180, {"00 00 fd 00", "00 fe 00 00", "ff 00 00 00", "fe fe fe 00"}},  // RGB32
    {6, 40, 120, {"00 00 fd", "00 fe 00", "ff 00 00", "fe fe fe"}},  // RGB24 bottom-up
    {6, 45, 136, {"00 00 fd", "00 fe 00", "ff 00 00", "fe fe fe"}},  // RGB24 bottom-up
    {7, 40, 120, {"00 00 fd", "00 fe 00", "ff 00 00", "fe fe fe"}},  // RGB24
    {7, 45, 136, {"00 00 fd", "00 fe 00", "ff 00 00", "fe fe fe"}},  // RGB24
    {8, 40, 80, {"00 7c", "e0 03", "1f 04", "ff 7f"}},  // RGB555 bottom-up
    {8, 45, 90, {"00 7c", "e0 03", "1f 04", "ff 7f"}},  // RGB555 bottom-up
    {9, 40, 80, {"00 7c", "e0 03", "1f 00", "ff 7f"}},  // RGB555
    {9, 45, 90, {"00 7c", "e0 03", "1f 00", "ff 7f"}},  // RGB555
    {10, 40, 80, {"00 f8", "e0 07", "1f 08", "ff ff"}},  // RGB565 bottom-up
    {10, 45, 90, {"00 f8", "e0 07", "1f 08", "ff ff"}},  // RGB565 bottom-up
    {11, 40, 80, {"00 f8", "e0 07", "1f 00", "ff ff"}},  // RGB565
    {11, 45, 90, {"00 f8", "e0 07", "1f 00", "ff ff"}},  // RGB565
    {14, 40, 160, {"00 00 fd ff", "00 fe 00 ff", "ff 00 00 ff", "fe fe fe ff"}},  // ARGB bottom-up
    {14, 45, 180, {"00 00 fd ff", "00 fe 00 ff", "ff 00 00 ff", "fe fe fe ff"}},  // ARGB bottom-up
};

int bytesPerPixel(int32_t code)
{
    switch (code) {
    case 4:
    case 5:
    case 14:
        return 4;
    case 6:
    case 7:
        return 3;
    default:
        return 2;
    }
}

bool bottomUp(int32_t code)
{
    return code == 4 || code == 6 || code == 8 || code == 10 || code == 14;
}

bool dithered(int32_t code)
{
    return code >= 8 && code <= 11;
}

}  // namespace

// ---- arithmetic --------------------------------------------------------------

namespace {

// One pixel (Y, U, V) of a 2 x 2 area through a converter of the table in use.
std::vector<uint8_t> convertPixel(yuv_converter_fn f, int bpp, uint8_t Y, uint8_t U, uint8_t V, picture_adjust* a)
{
    const uint8_t y[4] = {Y, Y, Y, Y};
    std::vector<uint8_t> out(static_cast<size_t>(converter_row_bytes(bpp, 2) * 2));
    f(y, 2, &U, &V, 1, out.data(), 2, 2, 2, a);
    out.resize(static_cast<size_t>(bpp));
    return out;
}

picture_adjust neutral()
{
    picture_adjust a{};
    picture_adjust_init(&a);
    return a;
}

}  // namespace

TEST(ColourLayout, EveryPackedFormatOnA40By40Picture)
{
    const int corners[4][2] = {{0, 0}, {39, 0}, {0, 39}, {39, 39}};
    for (const LayoutRow& row : layoutTable) {
        SCOPED_TRACE("format " + std::to_string(row.code) + " stride " + std::to_string(row.stride));
        ScopedInstance inst(7, 40, 40, 500, row.code);
        Planar picture = quadrantPicture();
        const std::vector<uint8_t> out = convertWhole(7, picture, row.stride);
        ASSERT_EQ(out.size(), static_cast<size_t>(row.pitch * 40));
        const int bpp = bytesPerPixel(row.code);
        auto at = [&](int x, int y) {
            const int outRow = bottomUp(row.code) ? 39 - y : y;
            return out.data() + outRow * row.pitch + bpp * x;
        };
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(hex(at(corners[c][0], corners[c][1]), bpp), row.px[c]) << "pixel " << c;
        }
        for (int y = 0; y < 40; ++y) {
            // Bytes past the last pixel of a row stay as they were.
            for (int i = 40 * bpp; i < row.pitch; ++i) {
                ASSERT_EQ(out[static_cast<size_t>(y * row.pitch + i)], 0xEE) << "row " << y << " byte " << i;
            }
            if (dithered(row.code)) {
                continue;
            }
            // Every pixel of a quadrant equals its corner (pixel pairs for YUY2, UYVY).
            for (int x = 0; x < 40; ++x) {
                const int q = quadrantOf(x, y);
                const int cx = corners[q][0] - (bpp == 2 ? (corners[q][0] - x) % 2 : 0);
                ASSERT_EQ(std::memcmp(at(x, y), at(cx, corners[q][1]), bpp), 0) << x << "," << y;
            }
        }
    }
}

TEST(ColourLayout, PlanarFormatsCopyThePlanesInTheirOrder)
{
    for (int32_t code : {3, 13}) {
        ScopedInstance inst(7, 40, 40, 500, code);
        Planar picture = quadrantPicture();
        const int stride = 43;
        const std::vector<uint8_t> out = convertWhole(7, picture, stride);
        // Luma 43 x 40, then two chroma planes of 20 rows of 21 bytes, the
        // second 40 * 43 / 4 bytes after the first.
        ASSERT_EQ(out.size(), static_cast<size_t>(43 * 40 + 40 * 43 / 4 + 20 * 21));
        const uint8_t* first = out.data() + 43 * 40;
        const uint8_t* second = first + 40 * 43 / 4;
        for (int y = 0; y < 40; y += 13) {
            for (int x = 0; x < 40; x += 7) {
                EXPECT_EQ(out[static_cast<size_t>(y * stride + x)], picture.y(x, y));
            }
            EXPECT_EQ(out[static_cast<size_t>(y * stride + 40)], 0xEE);
        }
        const bool vFirst = code == 13;
        for (int y = 0; y < 20; y += 3) {
            for (int x = 0; x < 20; x += 3) {
                EXPECT_EQ(first[y * 21 + x], vFirst ? picture.v(x, y) : picture.u(x, y));
                EXPECT_EQ(second[y * 21 + x], vFirst ? picture.u(x, y) : picture.v(x, y));
            }
        }
    }
}

TEST(ColourLayout, OpcodeFourteenTakesTheChromaPlanesSwapped)
{
    ScopedInstance inst(7, 40, 40, 500, TAVLON_FORMAT_RGB32);
    Planar yuv = quadrantPicture();
    Planar yvu = yuv;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::swap(yvu.u(x, y), yvu.v(x, y));
        }
    }
    EXPECT_EQ(convertWhole(7, yuv, 0, TAVLON_CONVERT_YUV), convertWhole(7, yvu, 0, TAVLON_CONVERT_YVU));
}

TEST(ColourLayout, OddPictureSizesStayInsideTheCallersBuffers)
{
    // 41 x 41: the caller's chroma planes hold 20 x 20 samples (the buffers
    // here are exact); the last column and row repeat the last samples.
    for (int32_t code : {1, 5, 7, 9, 11, 14}) {
        ScopedInstance inst(7, 41, 41, 500, code);
        Planar picture(41, 41);
        for (size_t i = 0; i < picture.bytes.size(); ++i) {
            picture.bytes[i] = static_cast<uint8_t>(i * 7);
        }
        const std::vector<uint8_t> out = convertWhole(7, picture, 41);
        if (code == TAVLON_FORMAT_RGB32) {
            picture_adjust a{};
            picture_adjust_init(&a);
            const std::vector<uint8_t> expected =
                convertPixel(funcs.YV12toRGB32, 4, picture.y(40, 40), picture.u(19, 19), picture.v(19, 19), &a);
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + (40 * 41 + 40) * 4, out.end()), expected);
        }
    }
}

TEST(ColourLayout, UserPlanesRecordAndOutputSizes)
{
    struct Case {
        int32_t code;
        int32_t stride;
        int64_t bytes;
    } cases[] = {
        {5, 0, 40 * 40 * 4},           {5, 40, 40 * 40 * 4},  {5, 39, -1},           {5, -40, -1},
        {7, 41, 124 * 40},             {7, 5, -1},            {1, 45, 90 * 40},      {9, 40, 80 * 40},
        {3, 41, 41 * 40 + 410 + 400},  {13, 40, 40 * 60},     {12, 0, sizeof(TavlonUserPlanes)},
        {12, 3, sizeof(TavlonUserPlanes)},
    };
    for (const Case& c : cases) {
        ScopedInstance inst(7, 40, 40, 500, c.code);
        EXPECT_EQ(output_buffer_bytes(inst.state(), c.stride), c.bytes) << c.code << " stride " << c.stride;
    }
    // A stride so wide that the picture would pass 2 GiB.
    ScopedInstance wide(7, 40, 4096, 500, 5);
    EXPECT_EQ(output_buffer_bytes(wide.state(), 1 << 17), -1);
    // A fresh instance with an unknown code has no converter and no planar layout.
    ScopedInstance unknown(8, 40, 40, 500, 99);
    EXPECT_EQ(output_buffer_bytes(unknown.state(), 40), -1);
}

TEST(ColourLayout, StrideBelowTheWidthIsRefusedAndWritesNothing)
{
    ScopedInstance inst(7, 40, 40, 500, TAVLON_FORMAT_RGB32);
    Planar picture = quadrantPicture();
    std::vector<uint8_t> out(40 * 40 * 4, 0xEE);
    TavlonFrame frame{};
    frame.output = out.data();
    frame.stride = 20;
    EXPECT_EQ(tavlon(7, TAVLON_CONVERT_YUV, &frame, picture.bytes.data()), TAVLON_REFUSED);
    EXPECT_EQ(out, std::vector<uint8_t>(40 * 40 * 4, 0xEE));

    // A decode call with such an output is refused before anything is read.
    std::vector<uint8_t> data = {0, 0, 1, 0xB6, 0, 0, 0, 0};
    frame.bitstream = data.data();
    frame.length = static_cast<int32_t>(data.size());
    frame.render = 1;
    EXPECT_EQ(tavlon(7, TAVLON_DECODE, &frame, nullptr), TAVLON_REFUSED);
    frame.stride = -40;
    EXPECT_EQ(tavlon(7, TAVLON_DECODE, &frame, nullptr), TAVLON_REFUSED);
    // Without the render flag the stride does not matter.
    frame.render = 0;
    EXPECT_NE(tavlon(7, TAVLON_DECODE, &frame, nullptr), TAVLON_REFUSED);
    EXPECT_EQ(out, std::vector<uint8_t>(40 * 40 * 4, 0xEE));
}

TEST(ColourArithmetic, BlackWhiteAndGreyEdges)
{
    ScopedInstance inst(7, 32, 32);  // installs the table of this process
    picture_adjust a = neutral();
    const std::vector<uint8_t> black32 = {0, 0, 0, 0};
    EXPECT_EQ(convertPixel(funcs.YV12toRGB32, 4, 16, 128, 128, &a), black32);
    EXPECT_EQ(convertPixel(funcs.YV12toRGB24, 3, 16, 128, 128, &a), std::vector<uint8_t>({0, 0, 0}));
    EXPECT_EQ(convertPixel(funcs.YV12toARGB, 4, 16, 128, 128, &a), std::vector<uint8_t>({0, 0, 0, 255}));
    // 298 * 219 / 256 truncates to 254.
    EXPECT_EQ(convertPixel(funcs.YV12toRGB32, 4, 235, 128, 128, &a), std::vector<uint8_t>({254, 254, 254, 0}));
    // Neutral settings leave the packed YUV samples as they are.
    EXPECT_EQ(convertPixel(funcs.YV12toYUY2, 2, 77, 33, 200, &a), std::vector<uint8_t>({77, 33}));
    EXPECT_EQ(convertPixel(funcs.YV12toUYVY, 2, 77, 33, 200, &a), std::vector<uint8_t>({33, 77}));

    // Saturation -128 (factor 0): every colour turns grey.
    picture_adjust_set(&a, 2, -128);
    for (uint8_t u : {0, 60, 255}) {
        const std::vector<uint8_t> px = convertPixel(funcs.YV12toRGB32, 4, 120, u, 255 - u, &a);
        EXPECT_EQ(px[0], px[1]);
        EXPECT_EQ(px[1], px[2]);
        EXPECT_EQ(convertPixel(funcs.YV12toYUY2, 2, 120, u, 255 - u, &a)[1], 128);
    }
    // Contrast -128 (factor 0): Y3 = 128 + brightness whatever the luma.
    a = neutral();
    picture_adjust_set(&a, 1, -128);
    picture_adjust_set(&a, 0, 20);
    for (uint8_t y : {0, 100, 255}) {
        EXPECT_EQ(convertPixel(funcs.YV12toRGB32, 4, y, 128, 128, &a), std::vector<uint8_t>({148, 148, 148, 0}));
        EXPECT_EQ(convertPixel(funcs.YV12toYUY2, 2, y, 128, 128, &a)[0], 148);
    }
}

TEST(ColourArithmetic, SettingsAreLimitedAndReplicated)
{
    picture_adjust a = neutral();
    EXPECT_EQ(a.random_state, COLOUR_RANDOM_SEED);
    picture_adjust_set(&a, 0, 200);
    EXPECT_EQ(a.brightness, 127);
    picture_adjust_set(&a, 0, -300);
    EXPECT_EQ(a.brightness, -127);
    EXPECT_EQ(a.brightness_bytes[7], -127);
    picture_adjust_set(&a, 1, 300);
    EXPECT_EQ(a.contrast, 510);
    EXPECT_EQ(a.contrast_words[2], 510);
    picture_adjust_set(&a, 2, 0);
    EXPECT_EQ(a.saturation, 256);
    const picture_adjust before = a;
    picture_adjust_set(&a, 3, 50);
    picture_adjust_set(&a, -1, 50);
    EXPECT_EQ(std::memcmp(&before, &a, sizeof(a)), 0);
}

TEST(ColourArithmetic, NegativeHeightMirrorsTheArea)
{
    ScopedInstance inst(7, 32, 32);
    picture_adjust a = neutral();
    // 16 x 16 area: luma row r is 10 r, chroma row r is 100 + 10 r.
    std::vector<uint8_t> y(16 * 16), u(8 * 8), v(8 * 8, 128);
    for (int r = 0; r < 16; ++r) {
        std::memset(&y[static_cast<size_t>(r * 16)], 10 * r, 16);
    }
    for (int r = 0; r < 8; ++r) {
        std::memset(&u[static_cast<size_t>(r * 8)], 100 + 10 * r, 8);
    }
    std::vector<uint8_t> out(16 * 16 * 2);
    funcs.YV12toYUY2(y.data(), 16, u.data(), v.data(), 8, out.data(), 16, -16, 16, &a);
    EXPECT_EQ(out[0], 150);       // luma row 15
    EXPECT_EQ(out[1], 170);       // chroma row 7
    EXPECT_EQ(out[32 * 15], 0);   // output row 15: luma row 0
    EXPECT_EQ(out[32 * 15 + 1], 100);
    EXPECT_EQ(out[32 * 2], 130);  // output row 2: luma row 13, chroma row 6
    EXPECT_EQ(out[32 * 2 + 1], 160);
}

TEST(ColourArithmetic, Rgb24RowsArePaddedToFourBytes)
{
    EXPECT_EQ(converter_row_bytes(3, 5), 16);
    EXPECT_EQ(converter_row_bytes(3, 4), 12);
    EXPECT_EQ(converter_row_bytes(4, 5), 20);
    EXPECT_EQ(converter_row_bytes(2, 5), 10);
}

TEST(ColourArithmetic, Rgb565KeepsSixBitsOfGreen)
{
    // A grey ramp: the 6-bit green field takes odd values as well, and green
    // follows red and blue at twice their resolution.
    ScopedInstance inst(7, 32, 32);
    picture_adjust a = neutral();
    std::vector<uint8_t> y(256), u(128, 128), v(128, 128);
    for (int i = 0; i < 256; ++i) {
        y[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    std::vector<uint8_t> out(256 * 2);
    funcs.YV12toRGB565(y.data(), 256, u.data(), v.data(), 128, out.data(), 256, 1, 256, &a);
    bool oddGreen = false;
    for (int i = 0; i < 256; ++i) {
        const int word = out[static_cast<size_t>(2 * i)] | out[static_cast<size_t>(2 * i + 1)] << 8;
        const int green = (word >> 5) & 63;
        const int red = word >> 11;
        oddGreen = oddGreen || (green & 1);
        EXPECT_LE(std::abs(green - 2 * red), 2) << i;
    }
    EXPECT_TRUE(oddGreen);
}

TEST(ColourArithmetic, GeneratorAndDither)
{
    int32_t state = COLOUR_RANDOM_SEED;
    EXPECT_EQ(colour_random(&state), 2113929841);
    EXPECT_EQ(colour_random(&state), 1673527871);
    EXPECT_EQ(colour_random(&state), 297271928);
    EXPECT_EQ(colour_random(&state), 328139319);

    const uint8_t* table = dither_table();
    int counts[9] = {};
    for (int i = 0; i < DITHER_TABLE_SIZE; ++i) {
        ASSERT_LE(table[i], 8);
        ++counts[table[i]];
    }
    for (int c : counts) {
        EXPECT_GT(c, DITHER_TABLE_SIZE / 9 - 150);
    }

    // Offsets after a row: halved while above 8, then drawn afresh.
    picture_adjust a = neutral();
    int32_t offset = 1000;
    const int32_t halves[] = {500, 250, 125, 62, 31, 15, 7};
    for (int32_t h : halves) {
        offset = dither_next_offset(&a, offset);
        EXPECT_EQ(offset, h);
    }
    EXPECT_EQ(a.random_state, COLOUR_RANDOM_SEED);
    offset = dither_next_offset(&a, offset);
    EXPECT_EQ(offset, 2113929841 & 1023);
    EXPECT_NE(a.random_state, COLOUR_RANDOM_SEED);
}

TEST(ColourArithmetic, DitheredOutputIsReproducible)
{
    // Two instances convert the same picture to the same bytes: the dither
    // comes from each instance's own generator, not from the C library.
    Planar picture(64, 32);
    for (size_t i = 0; i < picture.bytes.size(); ++i) {
        picture.bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    std::vector<uint8_t> first;
    {
        ScopedInstance inst(7, 64, 32, 500, TAVLON_FORMAT_RGB555);
        first = convertWhole(7, picture, 0);
    }
    std::srand(99);
    ScopedInstance inst(7, 64, 32, 500, TAVLON_FORMAT_RGB555);
    EXPECT_EQ(convertWhole(7, picture, 0), first);
    // The generator moves on: a second conversion of the instance dithers differently.
    EXPECT_NE(convertWhole(7, picture, 0), first);
}

TEST(ColourArithmetic, AdjustmentOpcodeChangesTheConversion)
{
    ScopedInstance inst(7, 40, 40, 500, TAVLON_FORMAT_RGB32);
    Planar picture = quadrantPicture();
    const std::vector<uint8_t> plain = convertWhole(7, picture, 0);
    EXPECT_EQ(tavlon(7, TAVLON_SET_ADJUSTMENT, asParam(0), asParam(40)), TAVLON_OK);
    const std::vector<uint8_t> brighter = convertWhole(7, picture, 0);
    // White quadrant: 254 + 40 limits at 255.
    const size_t white = (39 * 40 + 39) * 4;
    EXPECT_EQ(plain[white], 254);
    EXPECT_EQ(brighter[white], 255);
    // Red quadrant's red: 75 + 40 + 178 limits at 255 as well; its blue rises from 0.
    EXPECT_GT(brighter[0], plain[0]);
}

// ---- against a reference converter ---------------------------------------------

TEST(ColourClip, Rgb32WithinTwoLevelsOfFfmpegsConversion)
{
    // ffmpeg decodes a generated clip once to yuv420p and once to bgra; our
    // RGB32 conversion of its yuv420p pictures must stay within 2 levels of
    // its bgra pictures in every channel.
    const std::string path = clipPath("mpeg4-320x240-bframes.avi");
    ASSERT_FALSE(path.empty());
    const int w = 320;
    const int h = 240;
    auto decode = [&](const char* format, std::string* raw) {
        return runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1", "-c:v", "mpeg4",
                           "-i", path, "-f", "rawvideo", "-pix_fmt", format, "-"},
                          raw);
    };
    std::string yuv;
    std::string bgra;
    ASSERT_EQ(decode("yuv420p", &yuv), 0);
    ASSERT_EQ(decode("bgra", &bgra), 0);
    const size_t yuvSize = static_cast<size_t>(w * h * 3 / 2);
    const size_t rgbSize = static_cast<size_t>(w * h * 4);
    ASSERT_GT(yuv.size(), 0u);
    ASSERT_EQ(yuv.size() / yuvSize, bgra.size() / rgbSize);

    for (bool portable : {false, true}) {
        ScopedInstance inst(7, w, h, 500, TAVLON_FORMAT_RGB32);
        if (portable) {
            fill_portable_functions(&funcs);
            TavlonInitParams p{};
            p.output_format = TAVLON_FORMAT_RGB32;
            tavlon(7, TAVLON_SET_OUTPUT_FORMAT, &p, nullptr);
        }
        long counts[256] = {};
        int largest = 0;
        for (size_t f = 0; f < yuv.size() / yuvSize; ++f) {
            Planar picture(w, h);
            std::memcpy(picture.bytes.data(), yuv.data() + f * yuvSize, yuvSize);
            const std::vector<uint8_t> ours = convertWhole(7, picture, 0);
            const uint8_t* theirs = reinterpret_cast<const uint8_t*>(bgra.data()) + f * rgbSize;
            for (size_t i = 0; i < rgbSize; ++i) {
                if (i % 4 == 3) {
                    continue;
                }
                const int d = std::abs(ours[i] - theirs[i]);
                ++counts[d];
                largest = std::max(largest, d);
            }
        }
        std::printf("RGB32 against ffmpeg's bgra (%s forms): level differences 0: %ld, 1: %ld, 2: %ld, largest %d\n",
                    portable ? "portable" : "installed", counts[0], counts[1], counts[2], largest);
        EXPECT_LE(largest, 2);
        int32_t simd = 0;
        int32_t threeDNow = 0;
        InstallCpuVariants(&simd, &threeDNow);
    }
}
