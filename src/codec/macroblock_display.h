// Macroblock display: a picture reaches the caller's output while it is
// decoded. The macroblock loops call the display step held in
// mp4_state::mb_display for every finished macroblock (raster order); after
// the last one the frame driver calls the finishing step mp4_state::
// mb_display_finish when the picture is rendered.
//
// A display variant is a pair of these two steps. The variant without
// post-processing writes every macroblock at once; variants that filter
// block edges hold a macroblock back until its neighbours are filtered and
// write the rest in their finishing step. Variants plug in through
// display_variant_for_mask.
#pragma once

#include <cstdint>

#include "codec/decoder_state.h"

struct display_variant {
    mb_display_fn step;
    mb_display_finish_fn finish;
};

// The variant for a post-processing mask (bit 16 deringing, any other bit
// deblocking, 0 none).
display_variant display_variant_for_mask(int32_t mask);
// Stores the variant of the state's mask as the picture's display pair.
void choose_display_functions(mp4_state* state);

// Writes macroblock (mx, my) of the plane triple into the output: noise first
// when it is on, then by the output kind: the macroblock converter (packed
// formats), a copy of the planes (planar formats 3 and 13) or nothing (user
// planes). Does nothing unless the picture is rendered.
void MacroblockOutput(decoder_instance* inst, const frame_planes* planes, uint8_t* output, int stride, int mx,
                      int my);

void MacroblockDisplay_nopostproc(decoder_instance* inst, int mx, int my);
void MacroblockDisplayFinish_nopostproc(decoder_instance* inst, uint8_t* output, int stride);

// Writes the macroblocks that the display without post-processing still
// holds back (a picture that ends early).
void flush_pending_display(decoder_instance* inst);

// Deblocking (any nonzero mask without bit 16): a macroblock reaches the
// output when the macroblock to its right (mask 1) or below it (other masks)
// has been filtered; the finishing step writes what is left.
void MacroblockDisplay_deblock(decoder_instance* inst, int mx, int my);
void MacroblockDisplayFinish_deblock(decoder_instance* inst, uint8_t* output, int stride);
// Deringing (mask bit 16): deblocking and block activities while decoding;
// the finishing step derings the interior macroblocks and writes them all.
void MacroblockDisplay_dering(decoder_instance* inst, int mx, int my);
void MacroblockDisplayFinish_dering(decoder_instance* inst, uint8_t* output, int stride);

// The planes shown now: the interior of the display source frame.
const frame_planes* display_source_planes(const decoder_instance* inst);

// Copies macroblock (mx, my) of the display source into the display buffer,
// where noise and filters may change it.
void copy_to_display_buffer(decoder_instance* inst, int mx, int my);

// Shows frame 1 again: every macroblock's display step, then the finishing
// step. Nothing happens when render is 0.
void redisplay(decoder_instance* inst, uint8_t* output, int stride, int32_t render);
// Shows the B picture kept in frame 0 (decoded earlier without being shown).
void show_waiting_picture(decoder_instance* inst, uint8_t* output, int stride, int32_t render);

// The 32 x 8 patch of the picture type overlay at the start of the output.
void draw_frame_type_overlay(decoder_instance* inst, int32_t picture_type);
