// Block addresses and the addition of inter residuals.

#include "codec/block_transfer.h"

#include "codec/bit_reader.h"
#include "codec/decoder_state.h"
#include "codec/nonmp4_modulation.h"

// Finds where an 8x8 block lies in the picture being reconstructed and adds its inter residual
// there. For a modulated block, nonmp4_activity_decision has to run before add_inter_block,
// because it builds the activity map from the prediction that the addition overwrites. Block 3 of
// macroblock (2, 1) starts at luma column 40, row 24.
uint8_t* get_block_address(const decoder_instance* inst, int b, int mb_x, int mb_y, int* pitch)
{
    const mp4_state* st = inst->state;
    const frame_planes& picture = inst->interior[st->vop_coding_type == B_VOP ? 0 : 2];
    if (b < 4) {
        *pitch = st->luma_stride;
        const ptrdiff_t row = 16 * static_cast<ptrdiff_t>(mb_y) + 8 * (b >> 1);
        return picture.y + 16 * mb_x + 8 * (b & 1) + row * st->luma_stride;
    }
    *pitch = st->chroma_stride;
    uint8_t* plane = b == 4 ? picture.u : picture.v;
    return plane + 8 * mb_x + 8 * static_cast<ptrdiff_t>(mb_y) * st->chroma_stride;
}

void add_inter_block(decoder_instance* inst, int16_t* block, int b, int mb_x, int mb_y)
{
    int pitch = 0;
    uint8_t* dst = get_block_address(inst, b, mb_x, mb_y, &pitch);
    mp4_state* st = inst->state;
    // The weighting works on the block before the transform consumes it, so it cannot move below
    // the call.
    if (st->version_450 && st->modulation_decision) {
        nonmp4_dual_modulation(block, st->activity_map, st->quantizer);
    }
    funcs.transferIDCT_add(block, dst, pitch);
}

int nonmp4_activity_decision(decoder_instance* inst, int b, int mb_x, int mb_y)
{
    int pitch = 0;
    const uint8_t* prediction = get_block_address(inst, b, mb_x, mb_y, &pitch);
    // This path leaves the bit reader where it was; a bit is consumed only after the map was
    // built.
    if (!nonmp4_activity_map_build(prediction, pitch, inst->state->activity_map)) {
        return 0;
    }
    return br_get1(inst->reader) == 0 ? 1 : 0;
}
