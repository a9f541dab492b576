/*
 * Portable scalar averaging, in which both entry points forward to one template whose size
 * argument fixes the width and height of the square.
 */
#include "codec/bidir_average.h"

#include <cstddef>

namespace {

template <int N>
void average(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch)
{
    for (int row = 0; row < N; ++row) {
        for (int i = 0; i < N; ++i) {
            // The sum is formed in int, so 255 + 255 + 1 = 511 cannot wrap before the shift.
            dst[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
        }
        a += src_pitch;
        b += src_pitch;
        dst += dst_pitch;
    }
}

}  // namespace

void AverageBlockTo_generic(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch)
{
    average<8>(a, b, dst, src_pitch, dst_pitch);
}

void AverageMBlockTo_generic(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch)
{
    average<16>(a, b, dst, src_pitch, dst_pitch);
}
