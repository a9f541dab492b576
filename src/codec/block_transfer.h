// Where the blocks of a macroblock lie in the picture being reconstructed,
// and the addition of inter residuals to their prediction with the activity
// modulation of codec version 450.
//
// Callers have checked the macroblock position against the instance.
#pragma once

#include <cstdint>

struct decoder_instance;

// Block b of macroblock (mb_x, mb_y) in the picture being reconstructed
// (frame 0 for B pictures, else frame 2): b = 0..3 the luma blocks in raster
// order, 4 Cb, 5 Cr. *pitch receives the pitch of the block's plane.
uint8_t* get_block_address(const decoder_instance* inst, int b, int mb_x, int mb_y, int* pitch);

// Adds the transformed residual of block b to the prediction in the picture
// (transferIDCT_add of the table in use); for a codec-version-450 picture
// whose activity decision for this block said yes, the residual is weighted
// by the activity map first.
void add_inter_block(decoder_instance* inst, int16_t* block, int b, int mb_x, int mb_y);

// The activity decision of a coded inter block of a codec-version-450
// picture, made on its prediction (already in the picture) before the
// block's coefficients are read: 1 or 0. Reads one bit from the instance's
// bit reader when the prediction is active enough (0 means yes). Leaves the
// activity map in the state for add_inter_block.
int nonmp4_activity_decision(decoder_instance* inst, int b, int mb_x, int mb_y);
