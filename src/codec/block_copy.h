// Block copy and half-sample averaging kernels: 8x8 (Block) and 16x16
// (MBlock) predictions from a reference picture. Value at (x, y) with
// a = s(x, y), b = s(x+1, y), d = s(x, y+1), e = s(x+1, y+1) and rounding
// control rc (0 plain, 1 Round):
//   copy a; Hor (a + b + 1 - rc) >> 1; Ver (a + d + 1 - rc) >> 1;
//   HorVer (a + b + d + e + 2 - rc) >> 2.
// Hor kernels read N + 1 columns, Ver kernels N + 1 rows, HorVer both.
#pragma once

#include <cstdint>

#define BLOCK_COPY_KERNELS(X) \
    X(CopyBlock) \
    X(CopyBlockHor) \
    X(CopyBlockVer) \
    X(CopyBlockHorVer) \
    X(CopyBlockHorRound) \
    X(CopyBlockVerRound) \
    X(CopyBlockHorVerRound) \
    X(CopyMBlock) \
    X(CopyMBlockHor) \
    X(CopyMBlockVer) \
    X(CopyMBlockHorVer) \
    X(CopyMBlockHorRound) \
    X(CopyMBlockVerRound) \
    X(CopyMBlockHorVerRound)

#define BLOCK_COPY_DECLARE(name) \
    void name##_generic(const uint8_t* src, uint8_t* dst, int pitch); \
    void name##_sse2(const uint8_t* src, uint8_t* dst, int pitch); \
    void name##To_generic(const uint8_t* src, uint8_t* dst, int src_pitch, int dst_pitch); \
    void name##To_sse2(const uint8_t* src, uint8_t* dst, int src_pitch, int dst_pitch);
BLOCK_COPY_KERNELS(BLOCK_COPY_DECLARE)
#undef BLOCK_COPY_DECLARE

// The 16x16 copy of not-coded macroblocks; the SSE2 form prefetches the
// source for a single use.
void CopyMBlock_nt_sse2(const uint8_t* src, uint8_t* dst, int pitch);

void do_emms_generic();
