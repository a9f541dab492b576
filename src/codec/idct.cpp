// Portable inverse DCT after Chen and Wang (the integer IDCT of the MPEG-2
// software simulation), block transfer and block clearing.
//
// The arithmetic is that of 32-bit signed integers. Coefficients come from the
// bitstream unchecked, so sums and products may leave the 32-bit range; the
// values are carried in 64 bits and reduced to 32 bits (two's complement wrap)
// before every shift, which gives the 32-bit results without undefined
// behaviour and is what the SSE2 form reproduces.

#include "codec/idct.h"

#include <algorithm>
#include <cstring>

namespace {

// 32-bit arithmetic right shift of a value carried in 64 bits.
inline int64_t sar32(int64_t v, int s)
{
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)) >> s);
}

inline int16_t low16(int64_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

inline int clip(int64_t v, int lo, int hi)
{
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, lo), hi));
}

void rowPass(int16_t* row)
{
    if (!(row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7])) {
        const int16_t dc = low16(int64_t{row[0]} * 8);
        for (int i = 0; i < 8; ++i)
            row[i] = dc;
        return;
    }
    int64_t x0 = int64_t{row[0]} * 2048 + 128;
    int64_t x1 = int64_t{row[4]} * 2048;
    int64_t x2 = row[6], x3 = row[2], x4 = row[1], x5 = row[7], x6 = row[5], x7 = row[3];
    int64_t x8 = 565 * (x4 + x5);
    x4 = x8 + 2276 * x4;
    x5 = x8 - 3406 * x5;
    x8 = 2408 * (x6 + x7);
    x6 = x8 - 799 * x6;
    x7 = x8 - 4017 * x7;

    x8 = x0 + x1;
    x0 -= x1;
    x1 = 1108 * (x3 + x2);
    x2 = x1 - 3784 * x2;
    x3 = x1 + 1568 * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = sar32(181 * (x4 + x5) + 128, 8);
    x4 = sar32(181 * (x4 - x5) + 128, 8);

    row[0] = low16(sar32(x7 + x1, 8));
    row[1] = low16(sar32(x3 + x2, 8));
    row[2] = low16(sar32(x0 + x4, 8));
    row[3] = low16(sar32(x8 + x6, 8));
    row[4] = low16(sar32(x8 - x6, 8));
    row[5] = low16(sar32(x0 - x4, 8));
    row[6] = low16(sar32(x3 - x2, 8));
    row[7] = low16(sar32(x7 - x1, 8));
}

// Column pass of column `col` of the row-pass result; out[8 * y] receives the
// clipped sample of row y.
template <typename Out> void columnPass(const int16_t* blk, int col, int lo, int hi, Out out)
{
    const int16_t* c = blk + col;
    if (!(c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56])) {
        const int v = clip(sar32(int64_t{c[0]} + 32, 6), lo, hi);
        for (int y = 0; y < 8; ++y)
            out(y, v);
        return;
    }
    int64_t x0 = int64_t{c[0]} * 256 + 8192;
    int64_t x1 = int64_t{c[32]} * 256;
    int64_t x2 = c[48], x3 = c[16], x4 = c[8], x5 = c[56], x6 = c[40], x7 = c[24];
    int64_t x8 = 565 * (x4 + x5) + 4;
    x4 = sar32(x8 + 2276 * x4, 3);
    x5 = sar32(x8 - 3406 * x5, 3);
    x8 = 2408 * (x6 + x7) + 4;
    x6 = sar32(x8 - 799 * x6, 3);
    x7 = sar32(x8 - 4017 * x7, 3);

    x8 = x0 + x1;
    x0 -= x1;
    x1 = 1108 * (x3 + x2) + 4;
    x2 = sar32(x1 - 3784 * x2, 3);
    x3 = sar32(x1 + 1568 * x3, 3);
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = sar32(181 * (x4 + x5) + 128, 8);
    x4 = sar32(181 * (x4 - x5) + 128, 8);

    out(0, clip(sar32(x7 + x1, 14), lo, hi));
    out(1, clip(sar32(x3 + x2, 14), lo, hi));
    out(2, clip(sar32(x0 + x4, 14), lo, hi));
    out(3, clip(sar32(x8 + x6, 14), lo, hi));
    out(4, clip(sar32(x8 - x6, 14), lo, hi));
    out(5, clip(sar32(x0 - x4, 14), lo, hi));
    out(6, clip(sar32(x3 - x2, 14), lo, hi));
    out(7, clip(sar32(x7 - x1, 14), lo, hi));
}

void rowPasses(int16_t* block)
{
    for (int r = 0; r < 8; ++r)
        rowPass(block + 8 * r);
}

}  // namespace

void idct_intra_generic(int16_t* block, uint8_t* dst, int pitch)
{
    rowPasses(block);
    for (int x = 0; x < 8; ++x)
        columnPass(block, x, 0, 255, [&](int y, int v) { dst[y * pitch + x] = static_cast<uint8_t>(v); });
}

void idct_inter_generic(int16_t* block)
{
    rowPasses(block);
    // Each column pass reads only its own column, so it may write it back in place.
    for (int x = 0; x < 8; ++x) {
        int16_t result[8];
        columnPass(block, x, -255, 255, [&](int y, int v) { result[y] = static_cast<int16_t>(v); });
        for (int y = 0; y < 8; ++y)
            block[8 * y + x] = result[y];
    }
}

void idct_inter_generic_311(int16_t* block)
{
    rowPasses(block);
    int16_t result[64];
    for (int x = 0; x < 8; ++x)
        columnPass(block, x, -255, 255, [&](int y, int v) { result[8 * x + y] = static_cast<int16_t>(v); });
    std::memcpy(block, result, sizeof(result));
}

void transferIDCT_add_generic(const int16_t* block, uint8_t* dst, int pitch)
{
    for (int y = 0; y < 8; ++y, dst += pitch)
        for (int x = 0; x < 8; ++x)
            dst[x] = static_cast<uint8_t>(clip(int64_t{dst[x]} + block[8 * y + x], 0, 255));
}

void transferIDCT_copy_generic(const int16_t* block, uint8_t* dst, int pitch)
{
    for (int y = 0; y < 8; ++y, dst += pitch)
        for (int x = 0; x < 8; ++x)
            dst[x] = static_cast<uint8_t>(clip(block[8 * y + x], 0, 255));
}

void clearblock_generic(int16_t* block)
{
    std::memset(block, 0, 64 * sizeof(int16_t));
}
