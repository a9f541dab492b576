// The process-wide table of inner loops of the decoder core. Every dispatched
// routine exists in a portable form (suffix _generic) and, where the processor
// allows, an SSE2 form (suffix _sse2), and some in SSSE3 and AVX2 forms as
// well (_ssse3, _avx2); the table names the forms in use and every caller
// goes through it, so the choice costs one indirect call.
//
// Slots that no routine fills yet are null; the code that owns a slot fills
// its forms in fill_portable_functions and fill_sse2_functions
// (cpu_dispatch.cpp) and in fill_ssse3_functions and fill_avx2_functions
// (cpu_forms_*.cpp), and adds the slot to the kernel harness
// (tests/codec/KernelHarness*Test.cpp).
#pragma once

#include <cstdint>

struct mp4_state;
struct picture_adjust;
struct noise_adder_state;
struct dering_maps;
struct GmcWarpParams;
struct frame_planes;
struct qpel_planes;

// Block copies of one pitch: (source, destination, pitch).
typedef void (*copy_fn)(const uint8_t* src, uint8_t* dst, int pitch);
// Block copies of two pitches: (source, destination, source pitch, destination pitch).
typedef void (*copy_to_fn)(const uint8_t* src, uint8_t* dst, int src_pitch, int dst_pitch);
// Averages of two predictions: (a, b, destination, pitch of a and b, destination pitch).
typedef void (*average_fn)(const uint8_t* a, const uint8_t* b, uint8_t* dst, int src_pitch, int dst_pitch);
typedef void (*emms_fn)();

// Transforms and transfers of 8x8 coefficient blocks (64 int16, raster order).
typedef void (*clearblock_fn)(int16_t* block);
typedef void (*idct_intra_fn)(int16_t* block, uint8_t* dst, int pitch);
typedef void (*idct_inter_fn)(int16_t* block);
typedef void (*transfer_fn)(const int16_t* block, uint8_t* dst, int pitch);

// Colour converters: (luma, luma stride, U, V, chroma stride, output, width,
// height (negative: rows upward), output stride in pixels, picture settings
// with the dither generator of the 16-bit formats).
typedef void (*yuv_converter_fn)(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v,
                                 int uv_stride, uint8_t* out, int width, int height, int out_stride,
                                 picture_adjust* adjust);

// Post-processing of one macroblock from source planes into destination planes.
typedef void (*postprocess_fn)(const frame_planes* src, int src_stride, const frame_planes* dst,
                               int dst_stride, int width, int height, const int32_t* quant_store,
                               int store_stride, int mask, const mp4_state* state, int mb_x, int mb_y);
typedef void (*deblock_filter_fn)(uint8_t* s0, int stride, int qp);
typedef void (*dering_prepare_fn)(dering_maps* maps, const uint8_t* plane, int width, int height, int stride,
                                  int qp, int bx, int by, int plane_index);
// The activities of the six blocks of macroblock (mx, my) of planes whose
// luma plane is width x height with the given stride (chroma: half of each).
typedef void (*dering_prepare_mb_fn)(dering_maps* maps, const frame_planes* planes, int luma_stride, int width,
                                     int height, int mx, int my);
typedef void (*dering_fn)(dering_maps* maps, uint8_t* plane, int width, int height, int stride, int qp, int bx,
                          int by, int plane_index, int intra, int mv_x, int mv_y, int render);
typedef void (*noise_set_fn)(noise_adder_state* noise, int level);
typedef void (*noise_go_fn)(noise_adder_state* noise, uint8_t* pixels, int x, int y);

// Global motion compensation.
typedef void (*affine_fn)(const mp4_state* state, const uint8_t* ref, uint8_t* dst, int pitch, int x, int y,
                          const GmcWarpParams* params);
typedef void (*accurate_fn)(const uint8_t* src, uint8_t* dst, int pitch, int fx, int fy, int rc);

// Quarter-sample 8-tap filters.
typedef void (*qpel_hor_fn)(const uint8_t* src, int rc, uint8_t* dst);
typedef void (*qpel_ver_fn)(const uint8_t* src, int rc, int pitch, uint8_t* dst);
// The quarter-sample prediction of one block (qpel.h, qpel_predict_block).
typedef void (*qpel_predict_fn)(const qpel_planes& work, const uint8_t* ref, int ref_pitch, uint8_t* dst,
                                int dst_pitch, int x, int y, int vx, int vy, int n, int rc, int ref_width,
                                int ref_height);

// Overlapped motion compensation: five 8x8 predictions (pitch 8) weighted into
// one block of the picture.
typedef void (*obmc_blend_fn)(const uint8_t* predictions, uint8_t* dst, int pitch);

struct function_table {
    // Block copy and half-sample averaging, one pitch.
    copy_fn CopyBlock;
    copy_fn CopyBlockHor;
    copy_fn CopyBlockVer;
    copy_fn CopyBlockHorVer;
    copy_fn CopyBlockHorRound;
    copy_fn CopyBlockVerRound;
    copy_fn CopyBlockHorVerRound;
    copy_fn CopyMBlock;
    copy_fn CopyMBlock_nt;
    copy_fn CopyMBlockHor;
    copy_fn CopyMBlockVer;
    copy_fn CopyMBlockHorVer;
    copy_fn CopyMBlockHorRound;
    copy_fn CopyMBlockVerRound;
    copy_fn CopyMBlockHorVerRound;

    // Block copy and half-sample averaging, two pitches.
    copy_to_fn CopyBlockTo;
    copy_to_fn CopyBlockHorTo;
    copy_to_fn CopyBlockVerTo;
    copy_to_fn CopyBlockHorVerTo;
    copy_to_fn CopyBlockHorRoundTo;
    copy_to_fn CopyBlockVerRoundTo;
    copy_to_fn CopyBlockHorVerRoundTo;
    copy_to_fn CopyMBlockTo;
    copy_to_fn CopyMBlockHorTo;
    copy_to_fn CopyMBlockVerTo;
    copy_to_fn CopyMBlockHorVerTo;
    copy_to_fn CopyMBlockHorRoundTo;
    copy_to_fn CopyMBlockVerRoundTo;
    copy_to_fn CopyMBlockHorVerRoundTo;
    // The two-pitch kernels by (N == 16) * 8 + rc * 4 + vertical half * 2 +
    // horizontal half; the full-sample entries of both rc name the copy.
    copy_to_fn interpolate_to[16];
    // (a + b + 1) >> 1 of two predictions: bidirectional B macroblocks.
    average_fn AverageBlockTo;
    average_fn AverageMBlockTo;

    emms_fn do_emms;

    // Inverse transforms and block transfer.
    clearblock_fn clearblock;
    idct_intra_fn idct_intra;
    idct_inter_fn idct_inter;
    idct_inter_fn idct_inter_311;
    transfer_fn transferIDCT_add;
    transfer_fn transferIDCT_copy;

    // Colour conversion: whole pictures and 16-column macroblock forms (null: none).
    yuv_converter_fn YV12toRGB32;
    yuv_converter_fn YV12toRGB555;
    yuv_converter_fn YV12toRGB565;
    yuv_converter_fn YV12toRGB24;
    yuv_converter_fn YV12toYUY2;
    yuv_converter_fn YV12toUYVY;
    yuv_converter_fn YV12toARGB;
    yuv_converter_fn YV12toYUY2_mb;
    yuv_converter_fn YV12toRGB24_mb;
    yuv_converter_fn YV12toRGB32_mb;

    // Post-processing and noise.
    postprocess_fn postprocess;
    deblock_filter_fn deblock_horiz_default_filter;
    dering_prepare_fn dering_prepare;
    dering_prepare_mb_fn dering_prepare_mb;
    dering_fn dering;
    noise_set_fn noise_adder_set;
    noise_go_fn noise_adder_go;

    // Global motion compensation and quarter-sample filters.
    affine_fn recon_comp_block_affine;
    affine_fn recon_comp_mblock_affine;
    accurate_fn recon_comp_accurate_internal;
    qpel_hor_fn qpel_filtering_8tap_hor;
    qpel_ver_fn qpel_filtering_8tap_ver;
    qpel_predict_fn qpel_predict;

    // Overlapped motion compensation.
    obmc_blend_fn obmc_blend_block;
};

// The table in use, filled by InstallCpuVariants (cpu_dispatch.h).
extern function_table funcs;
