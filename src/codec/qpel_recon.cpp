// Quarter-sample prediction of one block of a decoder instance.

#include "codec/decoder_state.h"
#include "codec/function_table.h"
#include "codec/qpel.h"

// Hands one quarter-sample block to the predictor in the function table and lends it four working
// planes from the decoder state, so calls on the same instance share those planes.
static_assert(sizeof(mp4_state::qpel_f) >= QPEL_PLANE_PITCH * QPEL_PLANE_PITCH &&
        sizeof(mp4_state::qpel_h) >= QPEL_PLANE_PITCH * QPEL_PLANE_PITCH &&
        sizeof(mp4_state::qpel_v) >= QPEL_PLANE_PITCH * QPEL_PLANE_PITCH &&
        sizeof(mp4_state::qpel_c) >= QPEL_PLANE_PITCH * QPEL_PLANE_PITCH,
    "the working planes hold a pitch-24 square");

void recon_comp_qpel(decoder_instance* inst, const uint8_t* ref, uint8_t* dst, int src_pitch, int dst_pitch, int x,
    int y, int vx, int vy, int n, qpel_destination destination)
{
    mp4_state* st = inst->state;
    // Here dst arrives as the origin of the plane and moves to the block: x 16, y 8 and pitch 100
    // add 816. Otherwise it is used as passed.
    if (destination == QPEL_INTO_PICTURE) {
        dst += x + static_cast<ptrdiff_t>(y) * dst_pitch;
    }
    const qpel_planes work{st->qpel_f, st->qpel_h, st->qpel_v, st->qpel_c};
    funcs.qpel_predict(work, ref, src_pitch, dst, dst_pitch, x, y, vx, vy, n, st->vop_rounding_type, st->ref_width,
        st->ref_height);
}
