// Stream headers of ISO/IEC 14496-2 video: visual object sequence, visual
// object, user data, video object layer, group of pictures, picture (VOP)
// header with sprite trajectory, video packet header and short video header.
//
// Each reader takes the bit reader and the state and returns nonzero when it
// found and accepted its header. A header whose fields lie outside what the
// decoder can work with is refused (0) rather than stored.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"

struct mp4_state;
struct decoder_tables;

// Bits of vop_time_increment for a resolution: ceil(log2(resolution)), at
// least 1 (also for resolutions below 2, negative ones included).
int time_increment_bits(int32_t resolution);

// Reads the user data header (when its start code is next) and every one that
// follows. Returns the number read.
int read_user_data(bit_reader* br, mp4_state* st);
// Applies the text of one user data header (at most 64 bytes).
void apply_user_data_text(mp4_state* st, const char* text, int length);

int read_visual_object_sequence(bit_reader* br, mp4_state* st);
int read_visual_object(bit_reader* br, mp4_state* st);
int read_video_object_layer(bit_reader* br, mp4_state* st, decoder_tables* tables);
int read_group_of_vop(bit_reader* br, mp4_state* st);
int read_vop_header(bit_reader* br, mp4_state* st);
int read_video_packet_header(bit_reader* br, mp4_state* st);
int read_short_video_header(bit_reader* br, mp4_state* st);
// Skips a stuffing start code and its bytes when one is next.
int skip_stuffing_start_code(bit_reader* br);

// Consumes bits until a picture start code is next: the bits to the byte
// boundary, then up to 100 steps of one bit and the next boundary.
bool find_vop_start_code(bit_reader* br);

// The sprite trajectory and the brightness change factor of S pictures.
int read_sprite_trajectory(bit_reader* br, mp4_state* st);
int32_t read_brightness_change_factor(bit_reader* br);
// Streams of codec version 500 with builds 370 to 413 write the sprite
// trajectory without the marker between du and dv and without scaling.
bool early_sprite_build(const mp4_state* st);
// The two warp records from 2 or 3 warping points; false when they do not fit.
bool compute_warping_parameters(mp4_state* st);

// Whether a resync marker follows the stuffing at the read position.
bool resync_ahead(const bit_reader* br, const mp4_state* st);
