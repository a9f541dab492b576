// Frame drivers: they take one compressed frame as the container delivered it
// and run the headers and pictures it holds. They return nonzero on success;
// the entry turns failure into result 3.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"

struct decoder_instance;
struct decoder_tables;
struct mp4_state;

// A frame of at most 2 bytes that starts with 0x7F repeats the previous picture.
bool is_repeat_frame(const uint8_t* data, int32_t length);

// Reads the headers a frame may carry before its first picture: visual object
// sequence, visual object, video object layer, short video header, stuffing
// and group of pictures. Returns whether a video object layer was read.
bool read_stream_headers(bit_reader* br, mp4_state* st, decoder_tables* tables);

// Whether the picture size the stream announced (video object layer or short
// video header) is the instance's; streams that announced none match.
bool stream_size_matches(const mp4_state* st);

// The MPEG-4 driver of opcodes 5 and 12 (header_only for 12).
int mp4_decode_frame(decoder_instance* inst, const uint8_t* data, int32_t length, uint8_t* output, int32_t stride,
                     int32_t render, int32_t header_only);

// Opcode 15: reads the headers of a frame into a state of its own.
int mp4_parse_headers(bit_reader* br, mp4_state* st, decoder_tables* tables, const uint8_t* data, int32_t length);

// The codec version 311 driver.
int v311_decode_frame(decoder_instance* inst, const uint8_t* data, int32_t length, uint8_t* output, int32_t stride,
                      int32_t render);
