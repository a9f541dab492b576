// The output format selection of opcode 4 and the picture settings of
// opcode 7, kept in mp4_state for the colour converters.
#pragma once

#include <cstdint>

#include "codec/function_table.h"

struct mp4_state;
struct picture_adjust;

// Stores the conversion set of a TavlonOutputFormat code, taking the
// converters from the function table at this moment. Codes 3 and 13
// (planar) and unknown codes install no converters.
void select_output_format(mp4_state* state, int32_t code);

// Bytes the caller's output must hold for the instance's picture with the
// current selection and an output stride in pixels (0: the picture width).
// -1 when the stride or the selection would make a converter or the display
// write outside such a buffer: a stride below the width, a buffer beyond
// 2 GiB, a selection without converters. Every write of the display and of
// opcodes 13 and 14 stays inside this many bytes from the output address.
int64_t output_buffer_bytes(const mp4_state* state, int32_t stride);

// Opcodes 13 and 14: the caller's W x H planar picture (chroma planes of
// (W / 2) x (H / 2), stride W / 2) converted whole into the output with the
// current selection; planar selections copy the planes. False, with nothing
// written, when output_buffer_bytes refuses the stride.
bool convert_caller_picture(mp4_state* state, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* output,
                            int32_t stride);

void picture_adjust_init(picture_adjust* adjust);
// Setting 0 brightness (-127..127), 1 contrast, 2 saturation (-128..127,
// stored as the factor (value + 128) * 2); other settings change nothing.
void picture_adjust_set(picture_adjust* adjust, int32_t setting, int32_t value);

// The converter of output format 12: writes a TavlonUserPlanes record with
// the given planes and strides at the output address, no pixels.
void YV12toUser(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride, uint8_t* out,
                int width, int height, int out_stride, picture_adjust* adjust);
