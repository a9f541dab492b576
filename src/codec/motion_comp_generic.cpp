// Portable form of the overlapped motion compensation blend, and its weights
// (the OBMC weights of ISO/IEC 14496-2, H.263 Annex F), with the above/below
// and left/right weights kept as separate half-matrices.
#include "codec/motion_comp.h"

// clang-format off
const int32_t H_matrix[5][64] = {
    {   // own vector
        4, 5, 5, 5, 5, 5, 5, 4,
        5, 5, 5, 5, 5, 5, 5, 5,
        5, 5, 6, 6, 6, 6, 5, 5,
        5, 5, 6, 6, 6, 6, 5, 5,
        5, 5, 6, 6, 6, 6, 5, 5,
        5, 5, 6, 6, 6, 6, 5, 5,
        5, 5, 5, 5, 5, 5, 5, 5,
        4, 5, 5, 5, 5, 5, 5, 4,
    },
    {   // vector above
        2, 2, 2, 2, 2, 2, 2, 2,
        1, 1, 2, 2, 2, 2, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
    },
    {   // vector below
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 2, 2, 2, 2, 1, 1,
        2, 2, 2, 2, 2, 2, 2, 2,
    },
    {   // vector to the left
        2, 1, 1, 1, 0, 0, 0, 0,
        2, 2, 1, 1, 0, 0, 0, 0,
        2, 2, 1, 1, 0, 0, 0, 0,
        2, 2, 1, 1, 0, 0, 0, 0,
        2, 2, 1, 1, 0, 0, 0, 0,
        2, 2, 1, 1, 0, 0, 0, 0,
        2, 2, 1, 1, 0, 0, 0, 0,
        2, 1, 1, 1, 0, 0, 0, 0,
    },
    {   // vector to the right
        0, 0, 0, 0, 1, 1, 1, 2,
        0, 0, 0, 0, 1, 1, 2, 2,
        0, 0, 0, 0, 1, 1, 2, 2,
        0, 0, 0, 0, 1, 1, 2, 2,
        0, 0, 0, 0, 1, 1, 2, 2,
        0, 0, 0, 0, 1, 1, 2, 2,
        0, 0, 0, 0, 1, 1, 2, 2,
        0, 0, 0, 0, 1, 1, 1, 2,
    },
};
// clang-format on

void obmc_blend_block_generic(const uint8_t* predictions, uint8_t* dst, int pitch)
{
    const uint8_t* own = predictions;
    const uint8_t* above = predictions + 64;
    const uint8_t* below = predictions + 128;
    const uint8_t* left = predictions + 192;
    const uint8_t* right = predictions + 256;
    // The own, vertical-neighbour and horizontal-neighbour shares of every
    // sample; local to the call, so instances never share them.
    uint32_t q_block[64];
    uint32_t r_block[64];
    uint32_t s_block[64];
    for (int i = 0; i < 64; ++i) {
        q_block[i] = own[i] * static_cast<uint32_t>(H_matrix[0][i]);
        r_block[i] = above[i] * static_cast<uint32_t>(H_matrix[1][i]) + below[i] * static_cast<uint32_t>(H_matrix[2][i]);
        s_block[i] = left[i] * static_cast<uint32_t>(H_matrix[3][i]) + right[i] * static_cast<uint32_t>(H_matrix[4][i]);
    }
    // The weights add up to 8, so no value leaves 0..255.
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const int i = 8 * row + col;
            dst[col] = static_cast<uint8_t>((q_block[i] + r_block[i] + s_block[i] + 4) >> 3);
        }
        dst += pitch;
    }
}
