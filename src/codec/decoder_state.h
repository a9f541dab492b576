// Records of one decoder instance: the instance with its frame addresses, the
// decoder state mp4_state, the per-instance copy of the constant tables and
// the bit reader, together with init and release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/function_table.h"
#include "codec/tavlon.h"
#include "codec/vlc_tables.h"

struct decoder_instance;

// The largest picture an instance accepts, in pixels each way.
constexpr int32_t MAX_PICTURE_SIZE = TAVLON_MAX_PICTURE_SIDE;
// Macroblocks of one data-partitioned video packet.
constexpr int32_t MAX_PACKET_MACROBLOCKS = 2560;
// Bytes kept of the second picture of a packed frame.
constexpr int32_t KEPT_PICTURE_BYTES = 32768;
// The most calls by which a packed stream shows its pictures late.
constexpr int32_t MAX_PACKED_DELAY = TAVLON_MAX_SHOWN_LATE;
// Columns of the noise adder's column memory.
constexpr int32_t NOISE_COLUMNS = MAX_PICTURE_SIZE;
constexpr int32_t CODEC_VERSION_311 = 311;
constexpr int32_t CODEC_VERSION_SHORT_HEADER = 263;

enum vop_type : int32_t {
    I_VOP = 0,
    P_VOP = 1,
    B_VOP = 2,
    S_VOP = 3,
};

// A plane triple: luma, U, V.
struct frame_planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

struct coef_event {
    int32_t last;
    int32_t run;
    int32_t level;
};

// Global motion warp of luma or chroma samples.
struct GmcWarpParams {
    int32_t offset_x;
    int32_t offset_y;
    int16_t a, b, c, d;
    int32_t rounding_x;
    int32_t rounding_y;
    int32_t shift;
};

// Picture settings of the colour converters (replicated fields for SIMD forms).
struct picture_adjust {
    alignas(8) int8_t brightness_bytes[8];
    int16_t contrast_words[4];
    int16_t saturation_words[4];
    int32_t brightness;   // -127..127, neutral 0
    int32_t contrast;     // factor 0..510 in 1/256, neutral 256
    int32_t saturation;   // factor 0..510 in 1/256, neutral 256
    int32_t random_state; // the dither generator of this instance's conversions
};

struct noise_adder_state {
    int32_t stride;
    int32_t area_width;
    int32_t area_height;
    int32_t level;
    uint8_t generator_bytes[32][16];  // byte j of generator k at [j][k]
    int32_t positions[16];
    int32_t prime;
    uint8_t row_memory[16];
    uint8_t column_memory[NOISE_COLUMNS];
};

// Per-8x8-block maps of deringing, allocated for the picture size.
struct dering_maps {
    uint32_t* luma_activity;     // ((W + 15) / 8) x ((H + 15) / 8)
    uint32_t* u_activity;        // ((W + 15) / 16) x ((H + 15) / 16)
    uint32_t* v_activity;
    uint8_t* age_current;        // like luma_activity
    uint8_t* age_previous;
    int32_t luma_blocks;         // entries of the luma maps
    int32_t chroma_blocks;       // entries of each chroma map
};

// The output format selection of opcode 4.
struct output_selection {
    yuv_converter_fn whole_picture;
    yuv_converter_fn macroblock;
    yuv_converter_fn edge;
    int32_t format;
    int32_t kind;            // bytes per pixel; 0 planar; -1 user planes
    int32_t row_direction;   // +1 top-down, -1 bottom-up
    int32_t dithered;        // 1: each converter call draws a fresh dither offset
};

// Fields of define_vop_complexity_estimation_header().
struct complexity_estimation {
    int32_t estimation_method;
    int32_t shape_complexity_estimation_disable;
    int32_t opaque, transparent, intra_cae, inter_cae, no_update, upsampling;
    int32_t texture_complexity_estimation_set_1_disable;
    int32_t intra_blocks, inter_blocks, inter4v_blocks, not_coded_blocks;
    int32_t texture_complexity_estimation_set_2_disable;
    int32_t dct_coefs, dct_lines, vlc_symbols, vlc_bits;
    int32_t motion_compensation_complexity_disable;
    int32_t apm, npm, interpolate_mc_q, forw_back_mc_q, halfpel2, halfpel4;
    int32_t version2_complexity_estimation_disable;
    int32_t sadct, quarterpel;
};

// One macroblock of a data-partitioned video packet.
struct partition_macroblock {
    int32_t mcbpc;
    int32_t mb_type;
    int32_t cbpc;
    int32_t ac_pred_flag;
    int32_t cbpy;
    int32_t dquant;
    int32_t cbp;
    int32_t not_coded;
    int32_t gmc;
    int16_t dc[6];
};

// Codec version 311 picture values.
struct v311_picture {
    int32_t picture_type;
    int32_t rounding;
    int32_t rounding_alternation;   // 1 after set-up
    int32_t skip_flag;
    int32_t slice_value;            // 24: two slices; stays from the last I picture
    int32_t intra_luma_set;         // coefficient sets: 0, 1, 2 for sets 0, 10, 11
    int32_t intra_chroma_set;
    int32_t inter_set;
    int32_t dc_table;
    int32_t mv_table;
    int32_t dc_default_luma;        // quantised DC of the borders and reset neighbours
    int32_t dc_default_chroma;
    copy_fn kernels[8];             // motion compensation by 4 * (16x16) + vertical half * 2 + horizontal half
};

typedef void (*mb_display_fn)(decoder_instance* inst, int mb_x, int mb_y);
typedef void (*mb_display_finish_fn)(decoder_instance* inst, uint8_t* output, int stride);
typedef int (*vld_fn)(coef_event* event, bit_reader* br, const struct decoder_tables* tables);

struct mp4_state {
    // --- header values as read ---------------------------------------
    // video object layer
    int32_t video_object_layer_id;
    int32_t random_accessible_vol;
    int32_t video_object_type_indication;
    int32_t is_object_layer_identifier;
    int32_t video_object_layer_verid;
    int32_t video_object_layer_priority;
    int32_t aspect_ratio_info;
    int32_t par_width;
    int32_t par_height;
    int32_t vol_control_parameters;
    int32_t chroma_format;
    int32_t low_delay;
    int32_t vbv_parameters;
    int32_t first_half_bit_rate;
    int32_t latter_half_bit_rate;
    int32_t first_half_vbv_buffer_size;
    int32_t latter_half_vbv_buffer_size;
    int32_t first_half_vbv_occupancy;
    int32_t latter_half_vbv_occupancy;
    int32_t video_object_layer_shape;
    int32_t video_object_layer_shape_extension;
    int32_t vop_time_increment_resolution;
    int32_t fixed_vop_rate;
    int32_t fixed_vop_time_increment;
    int32_t video_object_layer_width;     // stream size (VOL or short header)
    int32_t video_object_layer_height;
    int32_t interlaced;
    int32_t obmc_disable;
    int32_t sprite_enable;
    int32_t no_of_sprite_warping_points;
    int32_t sprite_warping_accuracy;
    int32_t sprite_brightness_change;
    int32_t low_latency_sprite_enable;
    int32_t sadct_disable;
    int32_t not_8_bit;
    int32_t quant_precision;
    int32_t bits_per_pixel;
    int32_t quant_type;
    int32_t load_intra_quant_mat;
    int32_t load_nonintra_quant_mat;
    int32_t quarter_sample;
    int32_t complexity_estimation_disable;
    complexity_estimation estimation;
    int32_t resync_marker_disable;
    int32_t data_partitioned;
    int32_t reversible_vlc;
    int32_t newpred_enable;
    int32_t requested_upstream_message_type;
    int32_t newpred_segment_type;
    int32_t reduced_resolution_vop_enable;
    int32_t scalability;
    int32_t vol_seen;                     // a video object layer header was read
    uint64_t layer_fingerprint;           // of the last video object layer header's bits (FNV-1a of its bytes)
    int32_t stream_changed;               // this call's layer header differs from the last one: another stream
    // short video header
    int32_t short_video_header;           // short-header mode on
    int32_t temporal_reference;
    int32_t split_screen_indicator;
    int32_t document_camera_indicator;
    int32_t full_picture_freeze_release;
    int32_t source_format;
    int32_t num_mb_in_gob;
    int32_t num_gobs_in_vop;
    int32_t gob_frame_id;
    // group of pictures
    int32_t time_code;
    int32_t closed_gov;
    int32_t broken_link;
    // picture header
    int32_t vop_coding_type;
    int32_t last_non_b_type;              // type of the last non-B picture header
    int32_t vop_time_increment;
    int32_t vop_coded;
    int32_t vop_rounding_type;
    int32_t intra_dc_vlc_thr;
    int32_t quantizer;                    // the running quantiser
    int32_t vop_fcode_forward;
    int32_t vop_fcode_backward;
    int32_t brightness_change_factor;
    // times
    int32_t time_base_newest;             // base count of the newest reference
    int32_t time_base_older;
    int32_t time_newest;
    int32_t time_older;
    int32_t trd;
    int32_t trb;
    // sprite trajectory and warping
    int32_t sprite_du[4];
    int32_t sprite_dv[4];
    GmcWarpParams gmc_luma;
    GmcWarpParams gmc_chroma;

    // --- derived picture values ----------------------------------------
    int32_t width;                        // W and H given at init
    int32_t height;
    int32_t mb_width;
    int32_t mb_height;
    int32_t mb_count;
    int32_t mb_number_bits;
    int32_t ref_width;                    // reference area of motion compensation
    int32_t ref_height;
    int32_t luma_stride;
    int32_t luma_rows;
    int32_t chroma_stride;
    int32_t chroma_rows;
    int32_t luma_plane_size;
    int32_t chroma_plane_size;
    int32_t mb_stride;                    // W / 16 + 2: not-coded map, quantiser store
    int32_t mode_stride;                  // mb_stride + 1: mode map, vector arrays
    int32_t dc_stride;                    // 2 * (W / 16 + 1) + 1: luma DC and AC grid
    int32_t dc_chroma_stride;             // W / 16 + 2: chroma DC and AC grid
    int32_t resync_marker_length;

    // --- position ----------------------------------------------------------
    int32_t mb_x;
    int32_t mb_y;
    int32_t mb_num;
    int32_t video_packet_count;
    int32_t gob_number;

    // --- current macroblock ----------------------------------------------
    int32_t not_coded;
    int32_t mcbpc;
    int32_t mb_type;
    int32_t cbpc;
    int32_t ac_pred_flag;
    int32_t cbpy;
    int32_t dquant;
    int32_t cbp;
    int32_t mcsel;
    int32_t use_intra_dc_vlc;             // the intra-DC-VLC switch
    int32_t dc_scaler;
    int32_t predict_dir;                  // 1 from above, 0 from the left
    int32_t modb;
    int32_t b_mb_type;
    int32_t cbpb;
    int32_t dbquant;
    int32_t b_pred_fwd_x;
    int32_t b_pred_fwd_y;
    int32_t b_pred_bwd_x;
    int32_t b_pred_bwd_y;

    // --- per-macroblock arrays (allocated, with borders) --------------------
    // Macroblock (mx, my) is at (my + 1) * stride + mx + 1 of each array.
    int32_t* mode_map;                    // mode_stride; -2 unavailable, -1 not coded
    int32_t* not_coded_map;               // mb_stride
    int32_t* quant_store;                 // mb_stride
    int16_t* cbp_map_311;                 // mb_stride
    int32_t* mv_x[4];                     // mode_stride, blocks 0..3
    int32_t* mv_y[4];
    int32_t* fwd_x;                       // mode_stride, B macroblocks
    int32_t* fwd_y;
    int32_t* bwd_x;
    int32_t* bwd_y;
    // Intra predictors. Luma block (bx, by) at (by + 1) * dc_stride + bx + 1,
    // chroma macroblock (mx, my) at (my + 1) * dc_chroma_stride + mx + 1.
    // AC entries hold 16 values: 0..6 the first row (coefficients 1..7),
    // 8..14 the first column (coefficients 8, 16, ..., 56).
    int16_t* dc_lum;
    int16_t* dc_u;
    int16_t* dc_v;
    int16_t* ac_lum;
    int16_t* ac_u;
    int16_t* ac_v;
    dering_maps dering;

    // --- data-partitioned video packet ---------------------------------
    int32_t partition_error;
    partition_macroblock partition[MAX_PACKET_MACROBLOCKS];

    // --- prediction buffers of B macroblocks (16-byte stride) ---------------
    alignas(16) uint8_t pred_fwd_y[256];
    alignas(16) uint8_t pred_fwd_u[256];
    alignas(16) uint8_t pred_fwd_v[256];
    alignas(16) uint8_t pred_bwd_y[256];
    alignas(16) uint8_t pred_bwd_u[256];
    alignas(16) uint8_t pred_bwd_v[256];

    // --- quarter-sample working planes (pitch 24 suffices for every plane) ---
    alignas(16) uint8_t qpel_f[24 * 24];
    alignas(16) uint8_t qpel_h[24 * 24];
    alignas(16) uint8_t qpel_v[24 * 24];
    alignas(16) uint8_t qpel_c[24 * 24];

    // --- packed frames and display order ----------------------------------
    int32_t packed_marker_seen;
    int32_t packed_mode;
    int32_t packed_learned;               // a packed frame came: the stream packs, whatever its user data says
    int32_t packed_delay;                 // calls by which a packed stream shows its pictures late
    int32_t packed_group_size;            // B pictures of the group of the last packed frame
    int32_t packed_picture_time;          // one picture's time in time increments, learnt from packed frames
    int32_t bframe_buffering;             // the buffering switch of init
    int32_t kept_flag;
    int32_t kept_length;
    int32_t picture_index;
    int32_t prev_picture_type;            // type of the previous decoded picture
    int32_t newest_reference_type;        // type of the picture in frame 1
    int32_t b_seen;                       // the stream reorders: a B picture came, kept over resets
    int32_t references_since_reset;       // reference pictures decoded since the last reset, up to 2
    int32_t newest_reference_shown;       // the picture in frame 1 has been shown already
    int32_t shown_late;                   // calls by which the picture this call shows is late in display order
    int32_t picture_waiting;              // the B picture in frame 0 waits to be shown by a repeat frame
    int32_t reference_waits;              // this call decoded a reference and showed nothing: B pictures in
                                          // frames of their own come before it, then its placeholder
    int32_t reference_waiting;            // such a reference is not shown yet: the pictures up to its
                                          // placeholder come a call later than the packing delay says
    int32_t keep_b_picture;               // the B picture being decoded is kept in frame 0, not shown now
    int32_t display_source;               // frame whose interior is shown: 0, 1 or 2
    alignas(16) uint8_t kept_picture[KEPT_PICTURE_BYTES];

    // --- output --------------------------------------------------------------
    output_selection output_format;
    uint8_t* output;                      // the caller's picture of the current call
    int32_t output_stride;
    uint8_t* output_last;                 // output drawn last, null for none
    int32_t output_unchanged;
    int32_t render;
    mb_display_fn mb_display;
    mb_display_finish_fn mb_display_finish;
    // Macroblocks shown but not yet written: display_pending_count columns
    // from display_pending_first on in row display_pending_row (count 0:
    // none). The display without post-processing writes a run of finished
    // macroblocks at once.
    int32_t display_pending_row;
    int32_t display_pending_first;
    int32_t display_pending_count;
    int32_t postproc_on;
    int32_t postproc_mask;
    int32_t simd_available;               // SIMD forms installed (prefetch, deringing)
    int32_t has_3dnow;

    // --- per-picture choices -------------------------------------------------
    copy_fn copy_block_hor;
    copy_fn copy_block_ver;
    copy_fn copy_block_horver;
    copy_fn copy_mblock_hor;
    copy_fn copy_mblock_ver;
    copy_fn copy_mblock_horver;
    vld_fn vld_intra;
    vld_fn vld_inter;
    int32_t chroma_rule;                  // chroma_vector_rule of the picture

    // --- codec version and bookkeeping ------------------------------------
    int32_t codec_version;                // the encoder's version: init's, then what user data says
    int32_t bitstream_version;            // init's version, which alone chooses the bitstream (311 or MPEG-4)
    int32_t build;
    int32_t own_marker;                   // the stream's user data carry the decoder's own marker
    uint32_t user_data_read;              // user data read so far, counted with wrap-around
    int32_t version_450;
    int32_t modulation_decision;
    alignas(16) uint16_t activity_map[64];
    int32_t reparse_counter;
    int32_t picture_counter;
    int32_t caller_owns_buffers;
    v311_picture v311;

    // --- settings and switches ------------------------------------------
    picture_adjust adjust;
    noise_adder_state noise;
    int32_t noise_on;
    int32_t inter_residual_on;
    int32_t mc_on;
    int32_t bpicture_prediction_on;
    int32_t mb_type_display_on;
    int32_t frame_type_overlay_on;
};

// Copied per instance so that every table the bit-level decoding touches lies
// in one block beside the state.
struct decoder_tables {
    int32_t zig_zag_scan[64];
    int32_t alternate_vertical_scan[64];
    int32_t alternate_horizontal_scan[64];
    int32_t intra_quant_matrix[64];       // natural order
    int32_t nonintra_quant_matrix[64];
    uint32_t msk[33];                     // entry n = 2^n - 1
    uint8_t clip_storage[1024];           // indices -384..639 clamped to 0..255
    const uint8_t* clip;                  // entry 0 of clip_storage
    int16_t clip16_storage[1024];         // indices -512..511 clamped to -255..255
    const int16_t* clip16;                // entry 0 of clip16_storage
    int32_t roundtab[16];
    int32_t DQtab[4];
    vlc_pair MCBPCtabIntra[32];
    vlc_pair MCBPCtabInter[256];
    vlc_pair CBPYtab[48];
    vlc_pair MVtab0[14];
    vlc_pair MVtab1[96];
    vlc_pair MVtab2[124];
    vlc_pair tableB16_1[112];
    vlc_pair tableB16_2[96];
    vlc_pair tableB16_3[120];
    vlc_pair tableB17_1[112];
    vlc_pair tableB17_2[96];
    vlc_pair tableB17_3[120];
    int32_t lmax[2][2][64];               // [intra 0, inter 1][last][run]
    int32_t rmax[2][2][64];               // [intra 0, inter 1][last][level]
};

struct decoder_instance {
    uint32_t handle;
    frame_planes origin[3];               // first byte of each bordered plane
    frame_planes interior[3];             // first picture sample of each plane
    frame_planes display;
    mp4_state* state;
    decoder_tables* tables;
    bit_reader* reader;
    decoder_instance* next;
    uint8_t* frame_block[4];              // buffers of frames 0..2 and the display frame
};

// What opcode 1 hands to init.
struct instance_settings {
    int32_t width;
    int32_t height;
    int32_t output_format;
    int32_t time_increment_resolution;
    int32_t codec_version;
    int32_t build;
    int32_t bframe_buffering;
    int32_t noise_on;
    // Caller buffers (all null: the core allocates them).
    void* frames[4];
    void* state;
    void* tables;
    void* reader;
};

// Picture geometry of a width and height, as init lays it out.
struct picture_geometry {
    int32_t mb_width;
    int32_t mb_height;
    int32_t mb_count;
    int32_t mb_number_bits;
    int32_t luma_stride;
    int32_t luma_rows;
    int32_t chroma_stride;
    int32_t chroma_rows;
    int64_t luma_plane_size;
    int64_t chroma_plane_size;
};

// Whether a width and height lie in 1..MAX_PICTURE_SIZE.
bool picture_size_supported(int32_t width, int32_t height);
picture_geometry compute_geometry(int32_t width, int32_t height);
// Byte size of each caller frame buffer: luma + 2 chroma planes + 1024 bytes of slack.
int64_t frame_buffer_size(int32_t width, int32_t height);

// Fills the constant tables (scans, default matrices, clip tables, codes).
void decoder_tables_init(decoder_tables* tables);

// Sets up an instance record: the buffers (the caller's or allocated), the
// state, tables, arrays and function table. Returns false, with everything
// it allocated released, when an allocation fails.
bool decoder_init(decoder_instance* inst, const instance_settings& settings);
// Frees what init allocated; the record itself when the core allocated it is
// freed by the caller of release (see tavlon.cpp).
void decoder_release(decoder_instance* inst);

// Swaps the roles of frames 1 and 2 after a decoded I, P or S picture.
void exchange_reference_frames(decoder_instance* inst);
// Swaps the current and previous per-block post-processing maps.
void exchange_postproc_maps(mp4_state* state);
// The reference area by codec version: exact size for 1..499 except 311,
// the macroblock-aligned size otherwise.
void set_reference_area(mp4_state* state);

// Indices into the per-macroblock arrays.
inline int32_t mb_index(const mp4_state* st, int32_t mb_x, int32_t mb_y)
{
    return (mb_y + 1) * st->mb_stride + mb_x + 1;
}
inline int32_t mode_index(const mp4_state* st, int32_t mb_x, int32_t mb_y)
{
    return (mb_y + 1) * st->mode_stride + mb_x + 1;
}

// Positions come from the bitstream: the macroblock layers check them before
// anything is read or written there.
inline bool macroblock_inside(const mp4_state* st, int mb_x, int mb_y)
{
    return mb_x >= 0 && mb_x < st->mb_width && mb_y >= 0 && mb_y < st->mb_height;
}
// Whether an n x n block at (x, y) lies inside the macroblock-aligned picture.
inline bool block_inside(const mp4_state* st, int x, int y, int n, bool chroma)
{
    const int w = chroma ? 8 * st->mb_width : 16 * st->mb_width;
    const int h = chroma ? 8 * st->mb_height : 16 * st->mb_height;
    return x >= 0 && y >= 0 && x <= w - n && y <= h - n;
}

// The sample at (x, y) of a plane addressed by its first picture sample.
inline uint8_t* plane_at(uint8_t* plane, int x, int y, int pitch)
{
    return plane + x + static_cast<ptrdiff_t>(y) * pitch;
}
inline const uint8_t* plane_at(const uint8_t* plane, int x, int y, int pitch)
{
    return plane + x + static_cast<ptrdiff_t>(y) * pitch;
}
