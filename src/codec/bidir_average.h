// Averages of two predictions, the bidirectional prediction of interpolated
// and direct B macroblocks: dst = (a + b + 1) >> 1 per sample over an 8x8
// (Block) or 16x16 (MBlock) area. Both sources share one pitch, the
// destination has its own.
#pragma once

#include <cstdint>

void AverageBlockTo_generic(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch);
void AverageMBlockTo_generic(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch);
void AverageBlockTo_sse2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch);
void AverageMBlockTo_sse2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch);
