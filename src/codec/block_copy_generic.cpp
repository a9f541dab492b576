// Portable forms of the block copy and half-sample averaging kernels; they
// define the result that every other form reproduces.
#include "codec/block_copy.h"

#include <cstring>

namespace {

enum Position { FULL, HOR, VER, HORVER };

// RC lowers the rounding term by one, which matters only when the sum lies on a rounding boundary:
// for HOR, samples 10 and 11 give 22 >> 1 = 11 with RC 0 but 21 >> 1 = 10 with RC 1.
template <int N, Position P, int RC>
inline void copy_kernel(const uint8_t* s, uint8_t* d, int src_pitch, int dst_pitch)
{
    // A plain copy has nothing to round, so RC has no effect here. Each memcpy needs source and
    // destination rows that do not overlap.
    if (P == FULL) {
        for (int y = 0; y < N; ++y) {
            std::memcpy(d, s, N);
            s += src_pitch;
            d += dst_pitch;
        }
        return;
    }
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const int a = s[x];
            int v;
            switch (P) {
            case FULL:
                v = a;
                break;
            case HOR:
                v = (a + s[x + 1] + 1 - RC) >> 1;
                break;
            case VER:
                v = (a + s[x + src_pitch] + 1 - RC) >> 1;
                break;
            default:
                // Four samples of 255 give at most 1022 >> 2 = 255, so the narrowing to a byte
                // below needs no clipping.
                v = (a + s[x + 1] + s[x + src_pitch] + s[x + src_pitch + 1] + 2 - RC) >> 2;
                break;
            }
            d[x] = static_cast<uint8_t>(v);
        }
        s += src_pitch;
        d += dst_pitch;
    }
}

}  // namespace

// Each use defines two functions over the same kernel: the plain name steps source and destination
// by one pitch, the To name takes a pitch for each.
#define DEFINE_GENERIC(name, n, pos, rc) \
    void name##_generic(const uint8_t* src, uint8_t* dst, int pitch) \
    { \
        copy_kernel<n, pos, rc>(src, dst, pitch, pitch); \
    } \
    void name##To_generic(const uint8_t* src, uint8_t* dst, int src_pitch, int dst_pitch) \
    { \
        copy_kernel<n, pos, rc>(src, dst, src_pitch, dst_pitch); \
    }

// Size, position and rounding here must agree with the name, since nothing checks them against
// each other.
DEFINE_GENERIC(CopyBlock, 8, FULL, 0)
DEFINE_GENERIC(CopyBlockHor, 8, HOR, 0)
DEFINE_GENERIC(CopyBlockVer, 8, VER, 0)
DEFINE_GENERIC(CopyBlockHorVer, 8, HORVER, 0)
DEFINE_GENERIC(CopyBlockHorRound, 8, HOR, 1)
DEFINE_GENERIC(CopyBlockVerRound, 8, VER, 1)
DEFINE_GENERIC(CopyBlockHorVerRound, 8, HORVER, 1)
DEFINE_GENERIC(CopyMBlock, 16, FULL, 0)
DEFINE_GENERIC(CopyMBlockHor, 16, HOR, 0)
DEFINE_GENERIC(CopyMBlockVer, 16, VER, 0)
DEFINE_GENERIC(CopyMBlockHorVer, 16, HORVER, 0)
DEFINE_GENERIC(CopyMBlockHorRound, 16, HOR, 1)
DEFINE_GENERIC(CopyMBlockVerRound, 16, VER, 1)
DEFINE_GENERIC(CopyMBlockHorVerRound, 16, HORVER, 1)

void do_emms_generic()
{
}
