/*
 * Sets up and tears down a decoder instance: the picture geometry, four frames, the lookup tables
 * and the arrays kept per macroblock or block. decoder_init obtains the main buffers or takes the
 * caller's, zeroes the records, derives the strides, allocates the arrays, and then installs the
 * kernels and the output format. The order matters, since each stage reads fields set by the one
 * before. decoder_release undoes this, also after an array allocation has failed. The two exchange
 * functions swap pointers between pictures, so no samples are copied.
 */
#include "codec/decoder_state.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "codec/cpu_dispatch.h"
#include "codec/output_format.h"

namespace {

constexpr uintptr_t FRAME_ALIGNMENT = 32;

// Rounds the size up to whole alignment units, so 100 bytes at alignment 32 become 128. A size of
// zero returns null, which callers treat as a failed allocation. posix_memalign does not accept an
// alignment below the pointer size, hence the adjustment.
void* allocate_zeroed(size_t size, size_t alignment)
{
    void* p = nullptr;
    size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (rounded == 0 || posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, rounded) != 0) {
        return nullptr;
    }
    std::memset(p, 0, rounded);
    return p;
}

// The four frames of an instance in one zeroed block. Decoding writes every
// page of it, so it is asked for in huge pages where the system offers them
// (transparent huge pages on request): a few page faults in place of one for
// every 4 KB.
constexpr size_t HUGE_PAGE = size_t{2} << 20;

uint8_t* allocate_frames(size_t frame_bytes)
{
    const size_t total = 4 * frame_bytes;
    // A block smaller than one huge page could not use one, so it takes the ordinary path.
    if (total < HUGE_PAGE) {
        return static_cast<uint8_t*>(allocate_zeroed(total, FRAME_ALIGNMENT));
    }
    // Size and alignment are both whole huge pages, so no page is shared with other data: 5 MB is
    // rounded up to 6 MB.
    const size_t rounded = (total + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* p = nullptr;
    if (posix_memalign(&p, HUGE_PAGE, rounded) != 0) {
        return nullptr;
    }
#if defined(MADV_HUGEPAGE)
    // Has to come before the memset, which touches the pages for the first time and so decides how
    // they are backed. It is only a hint, so its result is ignored and the memory works either
    // way.
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    std::memset(p, 0, rounded);
    return static_cast<uint8_t*>(p);
}

// The alignment is at least 16 bytes whatever the element type, enough for aligned SSE access.
template <typename T>
T* allocate_array(int64_t count)
{
    return static_cast<T*>(allocate_zeroed(static_cast<size_t>(count) * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
}

template <typename T>
void fill(T* array, int64_t count, T value)
{
    for (int64_t i = 0; i < count; ++i) {
        array[i] = value;
    }
}

// Moves up to the next multiple of 32 and leaves an aligned address alone: 0x1005 becomes 0x1020.
// The result may lie up to 31 bytes into the buffer, so it must not be passed to free.
uint8_t* align_up(void* p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<uint8_t*>((a + FRAME_ALIGNMENT - 1) & ~(FRAME_ALIGNMENT - 1));
}

// Rows of each per-macroblock array: a border row above, the macroblock rows
// and a spare row below.
int64_t mb_rows(const mp4_state* st)
{
    return st->mb_height + 2;
}

// Works on a partly allocated state, because free accepts null. The pointers are cleared
// afterwards, so a second call does nothing; resetting the dering record also clears its block
// counts.
void free_arrays(mp4_state* st)
{
    std::free(st->mode_map);
    std::free(st->not_coded_map);
    std::free(st->quant_store);
    std::free(st->cbp_map_311);
    for (int k = 0; k < 4; ++k) {
        std::free(st->mv_x[k]);
        std::free(st->mv_y[k]);
        st->mv_x[k] = st->mv_y[k] = nullptr;
    }
    std::free(st->fwd_x);
    std::free(st->fwd_y);
    std::free(st->bwd_x);
    std::free(st->bwd_y);
    std::free(st->dc_lum);
    std::free(st->dc_u);
    std::free(st->dc_v);
    std::free(st->ac_lum);
    std::free(st->ac_u);
    std::free(st->ac_v);
    std::free(st->dering.luma_activity);
    std::free(st->dering.u_activity);
    std::free(st->dering.v_activity);
    std::free(st->dering.age_current);
    std::free(st->dering.age_previous);
    st->mode_map = st->not_coded_map = st->quant_store = nullptr;
    st->cbp_map_311 = nullptr;
    st->fwd_x = st->fwd_y = st->bwd_x = st->bwd_y = nullptr;
    st->dc_lum = st->dc_u = st->dc_v = st->ac_lum = st->ac_u = st->ac_v = nullptr;
    st->dering = dering_maps{};
}

// Needs the picture size, macroblock counts and strides already set in the state. Every array is
// requested before success is tested, so one free_arrays call covers all failures.
bool allocate_arrays(mp4_state* st)
{
    const int64_t rows = mb_rows(st);
    const int64_t mode_entries = rows * st->mode_stride;
    const int64_t mb_entries = rows * st->mb_stride;
    // Luma has two block rows per macroblock plus two extra rows: a height of 18 macroblocks gives
    // 38 rows.
    const int64_t dc_entries = (2 * st->mb_height + 2) * static_cast<int64_t>(st->dc_stride);
    const int64_t dc_chroma_entries = rows * st->dc_chroma_stride;

    st->mode_map = allocate_array<int32_t>(mode_entries);
    st->not_coded_map = allocate_array<int32_t>(mb_entries);
    st->quant_store = allocate_array<int32_t>(mb_entries);
    st->cbp_map_311 = allocate_array<int16_t>(mb_entries);
    bool ok = st->mode_map && st->not_coded_map && st->quant_store && st->cbp_map_311;
    for (int k = 0; k < 4; ++k) {
        st->mv_x[k] = allocate_array<int32_t>(mode_entries);
        st->mv_y[k] = allocate_array<int32_t>(mode_entries);
        ok = ok && st->mv_x[k] && st->mv_y[k];
    }
    st->fwd_x = allocate_array<int32_t>(mode_entries);
    st->fwd_y = allocate_array<int32_t>(mode_entries);
    st->bwd_x = allocate_array<int32_t>(mode_entries);
    st->bwd_y = allocate_array<int32_t>(mode_entries);
    st->dc_lum = allocate_array<int16_t>(dc_entries);
    st->dc_u = allocate_array<int16_t>(dc_chroma_entries);
    st->dc_v = allocate_array<int16_t>(dc_chroma_entries);
    // Sixteen values for each block position of the matching DC array. They stay at the zero that
    // the allocation gave them.
    st->ac_lum = allocate_array<int16_t>(dc_entries * 16);
    st->ac_u = allocate_array<int16_t>(dc_chroma_entries * 16);
    st->ac_v = allocate_array<int16_t>(dc_chroma_entries * 16);
    ok = ok && st->fwd_x && st->fwd_y && st->bwd_x && st->bwd_y && st->dc_lum && st->dc_u && st->dc_v &&
         st->ac_lum && st->ac_u && st->ac_v;

    dering_maps& d = st->dering;
    // For 720x576 this is 735 / 8 = 91 by 591 / 8 = 73, or 6643 blocks. Even a 1x1 picture gives 2
    // by 2 luma blocks and one chroma block, so none of these arrays has size zero.
    d.luma_blocks = ((st->width + 15) / 8) * ((st->height + 15) / 8);
    d.chroma_blocks = ((st->width + 15) / 16) * ((st->height + 15) / 16);
    d.luma_activity = allocate_array<uint32_t>(d.luma_blocks);
    d.u_activity = allocate_array<uint32_t>(d.chroma_blocks);
    d.v_activity = allocate_array<uint32_t>(d.chroma_blocks);
    d.age_current = allocate_array<uint8_t>(d.luma_blocks);
    d.age_previous = allocate_array<uint8_t>(d.luma_blocks);
    ok = ok && d.luma_activity && d.u_activity && d.v_activity && d.age_current && d.age_previous;
    if (!ok) {
        free_arrays(st);
        return false;
    }

    // Positions outside the picture are unavailable for prediction (-2);
    // inside, every macroblock starts as not coded (-1).
    fill<int32_t>(st->mode_map, mode_entries, -1);
    for (int64_t row = 0; row < rows; ++row) {
        for (int32_t col = 0; col < st->mode_stride; ++col) {
            // Picture macroblocks occupy rows 1 to mb_height and columns 1 to mb_width. With a
            // picture 352 wide, mode_stride is 25, so columns 0, 23 and 24 are border.
            bool border = row == 0 || row > st->mb_height || col == 0 || col > st->mb_width;
            if (border) {
                st->mode_map[row * st->mode_stride + col] = -2;
            }
        }
    }
    fill<int32_t>(st->not_coded_map, mb_entries, -1);
    // 1024 is the DC predictor MPEG-4 uses where no neighbour is available: the mid level 128
    // times the DC gain of 8.
    fill<int16_t>(st->dc_lum, dc_entries, 1024);
    fill<int16_t>(st->dc_u, dc_chroma_entries, 1024);
    fill<int16_t>(st->dc_v, dc_chroma_entries, 1024);
    return true;
}

// Each frame holds its Y, U and V planes one after another. origin points at the first sample of a
// plane with its border, and interior at the first sample of the picture itself.
void set_frame_addresses(decoder_instance* inst, const mp4_state* st)
{
    const int64_t luma = st->luma_plane_size;
    const int64_t chroma = st->chroma_plane_size;
    for (int f = 0; f < 3; ++f) {
        uint8_t* base = inst->frame_block[f] ? align_up(inst->frame_block[f]) : nullptr;
        frame_planes& o = inst->origin[f];
        o.y = base;
        o.u = base + luma;
        o.v = base + luma + chroma;
        frame_planes& in = inst->interior[f];
        // Skips 16 border rows and 16 border columns. With a stride of 384 the picture begins 16 *
        // 384 + 16 = 6160 bytes into the plane.
        in.y = o.y + 16 * st->luma_stride + 16;
        in.u = o.u + 8 * st->chroma_stride + 8;
        in.v = o.v + 8 * st->chroma_stride + 8;
    }
    uint8_t* display = align_up(inst->frame_block[3]);
    inst->display.y = display;
    inst->display.u = display + luma;
    // The chroma planes are exactly a quarter of luma, so this is the same layout as the other
    // frames: 122880 bytes of luma put V at 153600, which is 122880 + 30720.
    inst->display.v = display + luma * 5 / 4;
}

void noise_adder_init(noise_adder_state* noise, int32_t stride, int32_t area_width, int32_t area_height)
{
    noise->stride = stride;
    noise->area_width = area_width;
    noise->area_height = area_height;
    std::memset(noise->column_memory, 0, sizeof(noise->column_memory));
}

}  // namespace

// compute_geometry and decoder_init do not repeat this test, so a size has to pass it before it is
// given to them.
bool picture_size_supported(int32_t width, int32_t height)
{
    return width >= 1 && height >= 1 && width <= MAX_PICTURE_SIZE && height <= MAX_PICTURE_SIZE;
}

// Partial macroblocks count as whole ones: 350x240 gives 22 by 15, or 330 macroblocks.
picture_geometry compute_geometry(int32_t width, int32_t height)
{
    picture_geometry g{};
    g.mb_width = (width + 15) / 16;
    g.mb_height = (height + 15) / 16;
    g.mb_count = g.mb_width * g.mb_height;
    // Finds the smallest number of bits that can number all macroblocks: 330 needs 9, as 256 is
    // too few and 512 is enough. A single macroblock needs 0 bits.
    while (g.mb_count >= 2 && (int64_t{1} << g.mb_number_bits) < g.mb_count) {
        ++g.mb_number_bits;
    }
    // Adds a border of 16 luma samples on each side, so 22 macroblocks give 352 + 32 = 384. The
    // result is even, so the chroma halves are exact.
    g.luma_stride = 16 * g.mb_width + 32;
    g.luma_rows = 16 * g.mb_height + 32;
    g.chroma_stride = g.luma_stride / 2;
    g.chroma_rows = g.luma_rows / 2;
    // Widened before the multiplication, so the product is formed in 64 bits.
    g.luma_plane_size = static_cast<int64_t>(g.luma_stride) * g.luma_rows;
    g.chroma_plane_size = static_cast<int64_t>(g.chroma_stride) * g.chroma_rows;
    return g;
}

// The extra 1024 bytes leave room for align_up to move the start of a buffer that is not aligned.
int64_t frame_buffer_size(int32_t width, int32_t height)
{
    picture_geometry g = compute_geometry(width, height);
    return g.luma_plane_size + 2 * g.chroma_plane_size + 1024;
}

void decoder_tables_init(decoder_tables* t)
{
    std::memcpy(t->zig_zag_scan, zig_zag_scan_data, sizeof(t->zig_zag_scan));
    std::memcpy(t->alternate_vertical_scan, alternate_vertical_scan_data, sizeof(t->alternate_vertical_scan));
    std::memcpy(t->alternate_horizontal_scan, alternate_horizontal_scan_data, sizeof(t->alternate_horizontal_scan));
    std::memcpy(t->intra_quant_matrix, intra_quant_matrix_data, sizeof(t->intra_quant_matrix));
    std::memcpy(t->nonintra_quant_matrix, nonintra_quant_matrix_data, sizeof(t->nonintra_quant_matrix));
    for (int n = 0; n <= 32; ++n) {
        // Mask of the n lowest bits, 31 for n = 5. The case of 32 is separate because shifting a
        // 32-bit value by its full width is undefined.
        t->msk[n] = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    }
    for (int i = -384; i < 640; ++i) {
        t->clip_storage[i + 384] = static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
    }
    // Points at the entry for zero, so indexes from -384 to 639 are valid: clip[-3] is 0 and
    // clip[300] is 255. It points into the record itself, so a byte copy of the tables would still
    // refer to the original.
    t->clip = t->clip_storage + 384;
    for (int i = -512; i < 512; ++i) {
        t->clip16_storage[i + 512] = static_cast<int16_t>(i < -255 ? -255 : (i > 255 ? 255 : i));
    }
    // Same scheme for signed values: indexes from -512 to 511, results limited to -255 to 255.
    t->clip16 = t->clip16_storage + 512;
    static const int32_t roundtab[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    std::memcpy(t->roundtab, roundtab, sizeof(roundtab));
    // Indexed by the two-bit code from the stream: 0 and 1 lower the quantiser by 1 and 2, 2 and 3
    // raise it by 1 and 2.
    static const int32_t dq[4] = {-1, -2, 1, 2};
    std::memcpy(t->DQtab, dq, sizeof(dq));
    std::memcpy(t->MCBPCtabIntra, MCBPCtabIntra_data, sizeof(t->MCBPCtabIntra));
    std::memcpy(t->MCBPCtabInter, MCBPCtabInter_data, sizeof(t->MCBPCtabInter));
    std::memcpy(t->CBPYtab, CBPYtab_data, sizeof(t->CBPYtab));
    std::memcpy(t->MVtab0, MVtab0_data, sizeof(t->MVtab0));
    std::memcpy(t->MVtab1, MVtab1_data, sizeof(t->MVtab1));
    std::memcpy(t->MVtab2, MVtab2_data, sizeof(t->MVtab2));
    std::memcpy(t->tableB16_1, tableB16_1_data, sizeof(t->tableB16_1));
    std::memcpy(t->tableB16_2, tableB16_2_data, sizeof(t->tableB16_2));
    std::memcpy(t->tableB16_3, tableB16_3_data, sizeof(t->tableB16_3));
    std::memcpy(t->tableB17_1, tableB17_1_data, sizeof(t->tableB17_1));
    std::memcpy(t->tableB17_2, tableB17_2_data, sizeof(t->tableB17_2));
    std::memcpy(t->tableB17_3, tableB17_3_data, sizeof(t->tableB17_3));
    std::memcpy(t->lmax, mpeg4_lmax, sizeof(t->lmax));
    std::memcpy(t->rmax, mpeg4_rmax, sizeof(t->rmax));
}

// Versions 1 to 499, except CODEC_VERSION_311, use the exact picture size; the others use whole
// macroblocks, so a width of 350 becomes 352. Reads codec_version, the size and the macroblock
// counts, which must be set first.
void set_reference_area(mp4_state* st)
{
    const int32_t v = st->codec_version;
    if (v >= 1 && v <= 499 && v != CODEC_VERSION_311) {
        st->ref_width = st->width;
        st->ref_height = st->height;
    } else {
        st->ref_width = 16 * st->mb_width;
        st->ref_height = 16 * st->mb_height;
    }
}

bool decoder_init(decoder_instance* inst, const instance_settings& s)
{
    const picture_geometry g = compute_geometry(s.width, s.height);
    // The state pointer alone decides: if it is given, the frames, tables and reader are taken
    // from the caller too.
    const bool caller_buffers = s.state != nullptr;
    mp4_state* st;
    decoder_tables* tables;
    bit_reader* reader;
    if (caller_buffers) {
        for (int f = 0; f < 4; ++f) {
            inst->frame_block[f] = static_cast<uint8_t*>(s.frames[f]);
        }
        st = static_cast<mp4_state*>(s.state);
        tables = static_cast<decoder_tables*>(s.tables);
        reader = static_cast<bit_reader*>(s.reader);
    } else {
        // Frame f at f times the frame size (a multiple of the alignment)
        // from the start of the block; the release frees the block through
        // frame 0.
        const size_t plane_bytes = static_cast<size_t>(g.luma_plane_size + 2 * g.chroma_plane_size);
        // Rounded up so that every frame starts on an aligned address. align_up then leaves these
        // addresses unchanged, and no spare room is needed.
        const size_t frame_bytes = (plane_bytes + FRAME_ALIGNMENT - 1) / FRAME_ALIGNMENT * FRAME_ALIGNMENT;
        uint8_t* block = allocate_frames(frame_bytes);
        for (int f = 0; f < 4; ++f) {
            inst->frame_block[f] = block ? block + f * frame_bytes : nullptr;
        }
        st = static_cast<mp4_state*>(allocate_zeroed(sizeof(mp4_state), alignof(mp4_state)));
        tables = static_cast<decoder_tables*>(allocate_zeroed(sizeof(decoder_tables), alignof(decoder_tables)));
        reader = static_cast<bit_reader*>(allocate_zeroed(sizeof(bit_reader), alignof(bit_reader)));
        // All requests are made before this one test. Freeing those that succeeded is enough,
        // since free ignores null.
        if (!block || !st || !tables || !reader) {
            std::free(block);
            for (int f = 0; f < 4; ++f) {
                inst->frame_block[f] = nullptr;
            }
            std::free(st);
            std::free(tables);
            std::free(reader);
            return false;
        }
        // Black pictures until the first one is decoded.
        for (int f = 0; f < 4; ++f) {
            // Zero luma with chroma at its neutral value of 128 is black. Frames supplied by the
            // caller are not painted.
            std::memset(inst->frame_block[f] + g.luma_plane_size, 128, static_cast<size_t>(2 * g.chroma_plane_size));
        }
    }
    // The records are plain data; start them from zero even when the caller
    // forgot to, so no field holds garbage.
    std::memset(static_cast<void*>(st), 0, sizeof(mp4_state));
    std::memset(static_cast<void*>(tables), 0, sizeof(decoder_tables));
    std::memset(static_cast<void*>(reader), 0, sizeof(bit_reader));
    // Attached before the arrays are allocated, because decoder_release finds what it has to free
    // through these pointers.
    inst->state = st;
    inst->tables = tables;
    inst->reader = reader;

    // decoder_release reads this to know whether the frames and records are its own to free, so it
    // must be set before anything below can fail.
    st->caller_owns_buffers = caller_buffers ? 1 : 0;
    st->codec_version = s.codec_version;
    st->bitstream_version = s.codec_version;
    st->build = s.build;
    st->postproc_on = 0;
    st->postproc_mask = 0;
    st->width = s.width;
    st->height = s.height;
    st->quant_precision = 5;
    st->bits_per_pixel = 8;
    st->quant_type = 0;
    // A resolution outside 1 to 65535 is replaced by 15.
    st->vop_time_increment_resolution =
        (s.time_increment_resolution >= 1 && s.time_increment_resolution <= 65535) ? s.time_increment_resolution : 15;
    st->reparse_counter = 16;
    st->complexity_estimation_disable = 1;
    st->output_last = nullptr;
    st->inter_residual_on = 1;
    st->mc_on = 1;
    st->bpicture_prediction_on = 1;
    st->mb_type_display_on = 0;
    st->frame_type_overlay_on = 0;
    st->noise_on = s.noise_on ? 1 : 0;
    st->v311.rounding_alternation = 1;
    st->display_source = 1;

    st->picture_counter = 0;
    st->mb_width = g.mb_width;
    st->mb_height = g.mb_height;
    st->mb_count = g.mb_count;
    st->mb_number_bits = g.mb_number_bits;
    st->luma_stride = g.luma_stride;
    st->luma_rows = g.luma_rows;
    st->chroma_stride = g.chroma_stride;
    st->chroma_rows = g.chroma_rows;
    st->luma_plane_size = static_cast<int32_t>(g.luma_plane_size);
    st->chroma_plane_size = static_cast<int32_t>(g.chroma_plane_size);
    // The division rounds down, and the added columns make up for it. A width of 350 gives 21 + 2
    // = 23 here and 24 for mode_stride, which holds a border column, 22 macroblocks and another
    // border column.
    st->mb_stride = s.width / 16 + 2;
    st->mode_stride = st->mb_stride + 1;
    st->dc_stride = 2 * (s.width / 16 + 1) + 1;
    st->dc_chroma_stride = s.width / 16 + 2;
    set_reference_area(st);
    // On failure the arrays have already been freed and cleared, so the release frees the
    // remaining buffers and detaches the records.
    if (!allocate_arrays(st)) {
        decoder_release(inst);
        return false;
    }

    decoder_tables_init(tables);
    set_frame_addresses(inst, st);

    int32_t simd = 0;
    int32_t three_d_now = 0;
    // Comes before choose_halfpel_copies and the noise set-up, which both read funcs.
    InstallCpuVariants(&simd, &three_d_now);
    st->simd_available = simd;
    st->has_3dnow = three_d_now;
    choose_halfpel_copies(st, 0);

    noise_adder_init(&st->noise, st->luma_stride, 16, 16);
    st->noise.level = 4;
    if (funcs.noise_adder_set) {
        funcs.noise_adder_set(&st->noise, 4);
    }

    select_output_format(st, s.output_format);
    picture_adjust_init(&st->adjust);
    st->kept_flag = 0;
    st->kept_length = 0;
    st->bframe_buffering = s.bframe_buffering ? 1 : 0;
    return true;
}

// An instance without a state is left alone, so a second release does nothing. The arrays are
// freed in either case, as decoder_init allocates them itself even when the caller supplies the
// other buffers. They go first because their pointers live in the state.
void decoder_release(decoder_instance* inst)
{
    mp4_state* st = inst->state;
    if (!st) {
        return;
    }
    free_arrays(st);
    if (!st->caller_owns_buffers) {
        std::free(inst->frame_block[0]);  // the block of all four frames
        std::free(inst->tables);
        std::free(inst->reader);
        std::free(st);
    }
    for (int f = 0; f < 4; ++f) {
        inst->frame_block[f] = nullptr;
    }
    inst->state = nullptr;
    inst->tables = nullptr;
    inst->reader = nullptr;
}

// Both address sets must change together, or the border and the picture would belong to different
// frames. frame_block keeps its order, because the release frees the memory through its first
// entry.
void exchange_reference_frames(decoder_instance* inst)
{
    std::swap(inst->interior[1], inst->interior[2]);
    std::swap(inst->origin[1], inst->origin[2]);
}

// The current map becomes the previous one and the old previous map is reused, with its contents
// unchanged. Both stay reachable from the state, so free_arrays releases them in either order.
void exchange_postproc_maps(mp4_state* st)
{
    std::swap(st->dering.age_current, st->dering.age_previous);
}
