#include "codec/data_partitioning.h"

#include <algorithm>

#include "codec/block_layer.h"
#include "codec/decoder_state.h"
#include "codec/gmc.h"
#include "codec/macroblock_layer.h"
#include "codec/vlc_tables.h"

namespace {

// How far the reader may run beyond its data before the packet counts as damaged. For 100 bytes
// the limit is 800 + 64 = 864 consumed bits, and 865 fails.
constexpr int64_t SLACK_BITS = 64;

bool past_the_end(const bit_reader* br)
{
    return br_consumed(br) > static_cast<int64_t>(br->length) * 8 + SLACK_BITS;
}

// The intra-DC-VLC switch for a quantiser, as update_intra_dc_vlc decides it.
bool dc_vlc_for(const mp4_state* st, int32_t q)
{
    // A threshold of 0 always selects the DC code and 7 never does. Between them the quantiser
    // decides: with 3, it must be below 11 + 6 = 17.
    const int32_t thr = st->intra_dc_vlc_thr;
    return thr == 0 || (thr < 7 && q < 11 + 2 * thr);
}

// Keeps the quantiser within 1 to 31: 30 moved by 2 gives 31. It lets the header passes follow the
// quantiser without touching the state.
int32_t moved_quantiser(int32_t q, int32_t step)
{
    return std::min(31, std::max(1, q + step));
}

void read_dc_values(bit_reader* br, partition_macroblock* pm)
{
    for (int b = 0; b < 6; ++b) {
        pm->dc[b] = static_cast<int16_t>(read_intra_dc_differential(br, b));
    }
}

bool intra_macroblock_type(int32_t type)
{
    return type == MB_INTRA || type == MB_INTRA_Q;
}

// The blocks of an intra macroblock with the DC values of partition 1 or 2.
bool partitioned_intra_blocks(decoder_instance* inst, const partition_macroblock& pm)
{
    mp4_state* st = inst->state;
    st->ac_pred_flag = pm.ac_pred_flag;
    st->cbp = pm.cbp;
    if (st->vop_coding_type != I_VOP || st->video_packet_count > 0) {
        reset_neighbour_predictors(st);
    }
    // Block 0 is the highest of the six pattern bits and block 5 the lowest: 36 is 100100 in
    // binary, so blocks 0 and 3 are coded.
    for (int b = 0; b < 6; ++b) {
        const int coded = (pm.cbp >> (5 - b)) & 1;
        // The choice made here has to agree with dc_vlc_for in the header pass. Where that pass
        // read no DC values, pm.dc still holds whatever an earlier packet left in the record.
        if (!intra_block(inst, b, coded, st->use_intra_dc_vlc ? &pm.dc[b] : nullptr)) {
            return false;
        }
    }
    return true;
}

void next_macroblock(decoder_instance* inst, bool display)
{
    finish_macroblock(inst, display);
    // After a complete packet this leaves mb_num at the first macroblock of the next one, which is
    // where the next call starts.
    ++inst->state->mb_num;
}

}  // namespace

bool decode_partitioned_i_packet(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const decoder_tables* t = inst->tables;
    const int32_t start = st->mb_num;
    int32_t q = st->quantizer;
    int count = 0;

    while (br_show(br, DC_MARKER_BITS) != DC_MARKER) {
        // Checked before the record is touched, so count stays inside both the partition array and
        // the picture. Stuffing does not raise count, so the test on the reader is what ends a
        // long run of it.
        if (count >= MAX_PACKET_MACROBLOCKS || start + count >= st->mb_count || past_the_end(br)) {
            return false;
        }
        if (br_show(br, MCBPC_STUFFING_BITS) == 1) {
            br_flush(br, MCBPC_STUFFING_BITS);
            continue;
        }
        partition_macroblock& pm = st->partition[count];
        pm.mcbpc = read_mcbpc_intra(br, t);
        if (pm.mcbpc == VLC_INVALID || !intra_macroblock_type(pm.mcbpc & 7)) {
            return false;
        }
        // The low three bits hold the type and bits 4 and 5 the chroma pattern: 52 gives type 4
        // and cbpc 3.
        pm.mb_type = pm.mcbpc & 7;
        pm.cbpc = (pm.mcbpc >> 4) & 3;
        pm.dquant = 0;
        if (pm.mb_type == MB_INTRA_Q) {
            pm.dquant = t->DQtab[br_get(br, 2)];
            // Followed in a local variable because the DC switch just below depends on the
            // quantiser of this macroblock, while st->quantizer still belongs to the start of the
            // packet.
            q = moved_quantiser(q, pm.dquant);
        }
        if (dc_vlc_for(st, q)) {
            read_dc_values(br, &pm);
        }
        ++count;
    }
    br_flush(br, DC_MARKER_BITS);

    for (int i = 0; i < count; ++i) {
        partition_macroblock& pm = st->partition[i];
        pm.ac_pred_flag = static_cast<int32_t>(br_get1(br));
        pm.cbpy = read_cbpy(br, t);
        if (pm.cbpy == VLC_INVALID) {
            return false;
        }
        // Four luma bits above two chroma bits: cbpy 9 and cbpc 2 give 38, binary 100110, so
        // blocks 0, 3 and 4 are coded.
        pm.cbp = pm.cbpy * 4 + pm.cbpc;
    }

    for (int i = 0; i < count; ++i) {
        const partition_macroblock& pm = st->partition[i];
        st->mb_type = pm.mb_type;
        st->mode_map[mode_index(st, st->mb_x, st->mb_y)] = pm.mb_type;
        st->not_coded_map[mb_index(st, st->mb_x, st->mb_y)] = 0;
        if (pm.mb_type == MB_INTRA_Q) {
            // Replays on the state the steps the first pass followed in q, in the same order, so
            // the blocks of each macroblock are decoded with its own quantiser.
            apply_dquant(st, pm.dquant);
        }
        if (!partitioned_intra_blocks(inst, pm)) {
            return false;
        }
        next_macroblock(inst, true);
    }
    return true;
}

bool decode_partitioned_p_packet(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    bit_reader* br = inst->reader;
    const decoder_tables* t = inst->tables;
    const int32_t start = st->mb_num;
    const bool gmc = gmc_picture(st);
    int count = 0;

    while (br_show(br, MOTION_MARKER_BITS) != MOTION_MARKER) {
        const int32_t n = start + count;
        if (count >= MAX_PACKET_MACROBLOCKS || n >= st->mb_count || past_the_end(br)) {
            return false;
        }
        // The position comes from n because st->mb_x and st->mb_y stay at the packet's start
        // during this pass. With 22 macroblocks to a row, n = 47 is column 3 of row 2.
        const int mx = n % st->mb_width;
        const int my = n / st->mb_width;
        const int mi = mode_index(st, mx, my);
        partition_macroblock& pm = st->partition[count];
        pm.not_coded = static_cast<int32_t>(br_get1(br));
        st->not_coded_map[mb_index(st, mx, my)] = pm.not_coded;
        pm.gmc = 0;
        if (pm.not_coded) {
            pm.mb_type = -1;
            if (gmc) {
                pm.gmc = 1;
                gmc_store_mb_vector(inst, mx, my);
            } else {
                set_macroblock_vectors(st, mx, my, 0, 0);
            }
            st->mode_map[mi] = -1;
            ++count;
            continue;
        }
        pm.mcbpc = read_mcbpc_inter(br, t);
        // The not-coded bit before the stuffing has been consumed as well. count stays, so the
        // next round overwrites this record and its map entry.
        if (pm.mcbpc == MCBPC_STUFFING) {
            continue;
        }
        pm.mb_type = pm.mcbpc & 7;
        if (pm.mcbpc == VLC_INVALID || pm.mb_type > MB_INTRA_Q) {
            return false;
        }
        pm.cbpc = (pm.mcbpc >> 4) & 3;
        st->mode_map[mi] = pm.mb_type;
        // Other types carry no such bit and keep the 0 set above.
        if (gmc && (pm.mb_type == MB_INTER || pm.mb_type == MB_INTER_Q)) {
            pm.gmc = static_cast<int32_t>(br_get1(br));
        }
        if (intra_macroblock_type(pm.mb_type)) {
            // MPEG-4 predicts vectors from neighbouring macroblocks, so one without a vector of
            // its own must still store a value before the next is decoded.
            set_macroblock_vectors(st, mx, my, 0, 0);
        } else if (pm.gmc) {
            gmc_store_mb_vector(inst, mx, my);
        } else if (pm.mb_type == MB_INTER4V) {
            for (int k = 0; k < 4; ++k) {
                if (!decode_vector(br, st, t, mx, my, k)) {
                    return false;
                }
            }
        } else if (!decode_vector(br, st, t, mx, my, -1)) {
            return false;
        }
        ++count;
    }
    br_flush(br, MOTION_MARKER_BITS);

    int32_t q = st->quantizer;
    for (int i = 0; i < count; ++i) {
        partition_macroblock& pm = st->partition[i];
        // Set before the skip, because the last pass tests dquant on every record. DQtab has no
        // zero entry, so zero reliably means no change.
        pm.dquant = 0;
        if (pm.not_coded) {
            continue;
        }
        const bool intra = intra_macroblock_type(pm.mb_type);
        pm.ac_pred_flag = intra ? static_cast<int32_t>(br_get1(br)) : 0;
        pm.cbpy = read_cbpy(br, t);
        if (pm.cbpy == VLC_INVALID) {
            return false;
        }
        if (!intra) {
            // Inter macroblocks use the same code with the opposite meaning: a table value of 0
            // stands for 15, all four luma blocks coded.
            pm.cbpy = 15 - pm.cbpy;
        }
        pm.cbp = pm.cbpy * 4 + pm.cbpc;
        if (pm.mb_type == MB_INTER_Q || pm.mb_type == MB_INTRA_Q) {
            pm.dquant = t->DQtab[br_get(br, 2)];
            q = moved_quantiser(q, pm.dquant);
        }
        // Comes after the quantiser step, since the new value decides whether DC values are
        // present.
        if (intra && dc_vlc_for(st, q)) {
            read_dc_values(br, &pm);
        }
    }

    const bool show = !st->packed_mode;
    for (int i = 0; i < count; ++i) {
        const partition_macroblock& pm = st->partition[i];
        const int mx = st->mb_x;
        const int my = st->mb_y;
        st->mb_type = pm.mb_type;
        if (pm.dquant) {
            apply_dquant(st, pm.dquant);
        }
        // The not-coded cases go first: the second pass skipped these records, so their cbp is
        // left over from earlier use and must not reach the residual loop.
        if (pm.not_coded && pm.gmc) {
            recon_comp_gmc_mblock(inst, mx, my);
        } else if (pm.not_coded) {
            predict_not_coded_macroblock(inst, mx, my);
        } else if (intra_macroblock_type(pm.mb_type)) {
            if (!partitioned_intra_blocks(inst, pm)) {
                return false;
            }
        } else {
            if (pm.gmc) {
                recon_comp_gmc_mblock(inst, mx, my);
            } else {
                predict_inter_macroblock(inst, mx, my, pm.mb_type);
            }
            // The prediction has to be in place before this loop, which adds the residual to it. A
            // block whose pattern bit is clear is not decoded at all.
            for (int b = 0; b < 6; ++b) {
                if (((pm.cbp >> (5 - b)) & 1) && !inter_block_add(inst, b, true)) {
                    return false;
                }
            }
        }
        next_macroblock(inst, show);
    }
    return true;
}
