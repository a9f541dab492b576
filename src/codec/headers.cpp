/*
 * Parses the headers of an MPEG-4 Part 2 video stream, and of its short header form, bit by bit
 * into the shared decoder state. Data flows from outer to inner layers: user data identifies the
 * encoder, the layer header fixes field widths and optional features, the picture header uses
 * these to read type, times, quantizer and sprite motion, and the packet header is checked against
 * the picture header. A layer header must therefore be read before the pictures that depend on it,
 * and a picture header before its packets. For sprite pictures with two or three warping points,
 * the trajectory is also turned into fixed-point warp records for luma and chroma.
 */
#include "codec/headers.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "codec/decoder_state.h"
#include "codec/vlc_tables.h"

namespace {

// Bytes kept from one user data header; apply_user_data_text looks no further than this either,
// even if given a longer text.
constexpr int USER_DATA_TEXT = 64;
constexpr int VOP_START_CODE_STEPS = 100;
// Applies whatever quant_precision says: a layer that declares more than 5 bits can carry larger
// values, and these are refused.
constexpr int32_t MAX_QUANTIZER = 31;
constexpr int32_t B_RESYNC_MARKER_MIN = 18;

// Consumes a marker bit and drops its value, so a 0 here does not reject the header; what matters
// is that the fields after it stay aligned.
void marker(bit_reader* br)
{
    br_get1(br);
}

// Counts leading 1 bits (modulo_time_base) up to the first 0, stopping at the
// end of the data.
int32_t count_ones(bit_reader* br)
{
    // The closing 0 is consumed too: bits 1 1 0 return 2 and leave the reader behind the 0.
    int32_t count = 0;
    while (br_get1(br)) {
        if (count < INT32_MAX) {
            ++count;
        }
        if (br_at_end(br)) {
            break;
        }
    }
    return count;
}

// base * resolution + increment with wrap-around instead of overflow.
int32_t picture_time(int32_t base, int32_t resolution, int32_t increment)
{
    // Unsigned arithmetic, because signed overflow is undefined in C++. Base 3, resolution 25 and
    // increment 7 give 82.
    uint32_t t = static_cast<uint32_t>(base) * static_cast<uint32_t>(resolution) + static_cast<uint32_t>(increment);
    return static_cast<int32_t>(t);
}

// First occurrence of needle within length bytes, or null. The length bounds the search, so text
// needs no terminating zero, but needle does.
const char* find_text(const char* text, int length, const char* needle)
{
    const int n = static_cast<int>(std::strlen(needle));
    for (int i = 0; i + n <= length; ++i) {
        if (std::memcmp(text + i, needle, static_cast<size_t>(n)) == 0) {
            return text + i;
        }
    }
    return nullptr;
}

// The decimal number at p: optional white space and sign, then digits; 0
// without digits; clamped to the 32-bit range.
int32_t parse_decimal(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Held at 2^31, one above the largest positive result: the next digit cannot overflow 64
        // bits however long the number is, and -2147483648 can still be produced. The positive
        // case is brought down to INT32_MAX after the sign is applied.
        if (value > INT32_MAX) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
        ++p;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// Reads up to 64 weights of 8 bits in scan order. A 0 ends the list early and the last weight then
// fills the rest: 8, 16, 0 gives 8 at the first scan position and 16 at the other 63. A full list
// of 64 has no closing 0. The matrix is written after the whole list is read, so a refused list
// leaves it as it was.
bool read_quant_matrix(bit_reader* br, int32_t* matrix, const int32_t* zigzag)
{
    int32_t values[64];
    int32_t last = 0;
    int i = 0;
    for (; i < 64; ++i) {
        int32_t v = static_cast<int32_t>(br_get(br, 8));
        if (v == 0) {
            break;
        }
        values[i] = v;
        last = v;
    }
    if (i == 0) {
        // A list must hold at least one weight; nothing to repeat.
        return false;
    }
    for (; i < 64; ++i) {
        values[i] = last;
    }
    for (i = 0; i < 64; ++i) {
        // Weight i belongs to scan position i; zigzag turns that into the index within the matrix.
        matrix[zigzag[i]] = values[i];
    }
    return true;
}

// Each group of flags is preceded by its disable bit, and is present when that bit is 0. The flags
// of an absent group are not cleared and keep their earlier values, so the disable bit has to be
// consulted before them. Methods other than 0 and 1 end the reading after the two method bits.
void read_complexity_estimation(bit_reader* br, complexity_estimation* e)
{
    e->estimation_method = static_cast<int32_t>(br_get(br, 2));
    if (e->estimation_method != 0 && e->estimation_method != 1) {
        return;
    }
    e->shape_complexity_estimation_disable = br_get1(br);
    if (!e->shape_complexity_estimation_disable) {
        e->opaque = br_get1(br);
        e->transparent = br_get1(br);
        e->intra_cae = br_get1(br);
        e->inter_cae = br_get1(br);
        e->no_update = br_get1(br);
        e->upsampling = br_get1(br);
    }
    e->texture_complexity_estimation_set_1_disable = br_get1(br);
    if (!e->texture_complexity_estimation_set_1_disable) {
        e->intra_blocks = br_get1(br);
        e->inter_blocks = br_get1(br);
        e->inter4v_blocks = br_get1(br);
        e->not_coded_blocks = br_get1(br);
    }
    // Present whether or not the groups around it are, so it stays outside the conditions.
    marker(br);
    e->texture_complexity_estimation_set_2_disable = br_get1(br);
    if (!e->texture_complexity_estimation_set_2_disable) {
        e->dct_coefs = br_get1(br);
        e->dct_lines = br_get1(br);
        e->vlc_symbols = br_get1(br);
        e->vlc_bits = br_get1(br);
    }
    e->motion_compensation_complexity_disable = br_get1(br);
    if (!e->motion_compensation_complexity_disable) {
        e->apm = br_get1(br);
        e->npm = br_get1(br);
        e->interpolate_mc_q = br_get1(br);
        e->forw_back_mc_q = br_get1(br);
        e->halfpel2 = br_get1(br);
        e->halfpel4 = br_get1(br);
    }
    marker(br);
    if (e->estimation_method == 1) {
        e->version2_complexity_estimation_disable = br_get1(br);
        if (!e->version2_complexity_estimation_disable) {
            e->sadct = br_get1(br);
            e->quarterpel = br_get1(br);
        }
    }
}

}  // namespace

// Decides two things that must agree: whether read_sprite_trajectory expects a marker between du
// and dv, and which formula compute_warping_parameters uses. Version and build come from user
// data, so that has to be applied before the first sprite picture is read.
bool early_sprite_build(const mp4_state* st)
{
    return st->codec_version == 500 && st->build >= 370 && st->build <= 413;
}

namespace {

// One trajectory component: a dmv_length code and a value of that many bits.
bool read_trajectory_component(bit_reader* br, int32_t* value)
{
    uint32_t length = tree_lookup_value(br, dmv_length_indices);
    // Refuses an unknown code and lengths above 14 before any value bits are read.
    if (length == TREE_INVALID_VALUE || length > 14) {
        return false;
    }
    if (length == 0) {
        *value = 0;
        return true;
    }
    // The top bit of the value gives the sign: 1 means the value as it stands, 0 means a negative
    // one, found by subtracting 2^length - 1. With length 3, bits 101 give 5 and bits 010 give 2 -
    // 7 = -5. Length 0 has no top bit, which is why it is handled above.
    int32_t v = static_cast<int32_t>(br_get(br, static_cast<int>(length)));
    *value = (v >> (length - 1)) ? v : v - ((1 << length) - 1);
    return true;
}

// a / b rounded half away from zero, b > 0.
int64_t divide_rounded(int64_t a, int64_t b)
{
    // Integer division truncates toward zero, so a negative a is negated, rounded and negated
    // back: 7 / 2 gives 4 and -7 / 2 gives -4.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// Smallest power of two that is at least v: 352 gives 512, 512 stays 512, and anything up to 1
// gives 1.
int64_t power_of_two_not_below(int64_t v)
{
    int64_t p = 1;
    while (p < v) {
        p <<= 1;
    }
    return p;
}

// Exponent of a power of two, 4096 giving 12. The callers pass products of powers of two, for
// which the result is exact.
int log2_exact(int64_t v)
{
    int n = 0;
    while ((int64_t{1} << n) < v) {
        ++n;
    }
    return n;
}

// Working form of GmcWarpParams in 64 bits, since the products of the warp computation can exceed
// the final fields until reduce has run. The members a to d and the rounding are scaled by
// 2^shift. rounding_in_offsets tells that the offsets are on that scale too, as for chroma, and
// must be halved along with the rest; luma offsets are not.
struct wide_warp {
    int64_t offset_x, offset_y, a, b, c, d, rounding_x, rounding_y;
    int32_t shift;
    bool rounding_in_offsets;
};

// Halves the record while all its members are even and the shift is above 0.
void reduce(wide_warp* w)
{
    auto even = [](int64_t v) { return (v & 1) == 0; };
    // Halving is done only while it is exact, so the ratio of each scaled member to 2^shift does
    // not change and no precision is lost. One odd member stops the loop for the whole record.
    while (w->shift > 0 && even(w->a) && even(w->b) && even(w->c) && even(w->d) && even(w->rounding_x) &&
           even(w->rounding_y) && (!w->rounding_in_offsets || (even(w->offset_x) && even(w->offset_y)))) {
        w->a /= 2;
        w->b /= 2;
        w->c /= 2;
        w->d /= 2;
        w->rounding_x /= 2;
        w->rounding_y /= 2;
        if (w->rounding_in_offsets) {
            w->offset_x /= 2;
            w->offset_y /= 2;
        }
        --w->shift;
    }
}

// Stores a record whose members fit their fields with room for the warp
// arithmetic; false otherwise.
bool store_warp(const wide_warp& w, GmcWarpParams* out)
{
    constexpr int64_t LIMIT = int64_t{1} << 30;
    auto fits16 = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    auto fits = [](int64_t v) { return v > -LIMIT && v < LIMIT; };
    // Checked before the first write: a record that does not fit leaves out untouched, and the
    // narrowing casts below lose nothing.
    if (!fits16(w.a) || !fits16(w.b) || !fits16(w.c) || !fits16(w.d) || !fits(w.offset_x) || !fits(w.offset_y) ||
        !fits(w.rounding_x) || !fits(w.rounding_y)) {
        return false;
    }
    out->a = static_cast<int16_t>(w.a);
    out->b = static_cast<int16_t>(w.b);
    out->c = static_cast<int16_t>(w.c);
    out->d = static_cast<int16_t>(w.d);
    out->offset_x = static_cast<int32_t>(w.offset_x);
    out->offset_y = static_cast<int32_t>(w.offset_y);
    out->rounding_x = static_cast<int32_t>(w.rounding_x);
    out->rounding_y = static_cast<int32_t>(w.rounding_y);
    out->shift = w.shift;
    return true;
}

}  // namespace

int time_increment_bits(int32_t resolution)
{
    int bits = 1;
    // The 64-bit shift keeps the comparison valid up to the largest resolution. Resolution 25
    // gives 5 bits since 32 is the first power not below it, 30000 gives 15, and 0 or 1 give 1.
    while (bits < 32 && (int64_t{1} << bits) < resolution) {
        ++bits;
    }
    return bits;
}

// Takes version, build and packing from the encoder's text. "Zemb503b1393p" gives codec_version
// 503, build 1393 and packed_mode 1. A text without the marker changes nothing in the state.
void apply_user_data_text(mp4_state* st, const char* text, int length)
{
    int n = 0;
    // The text ends at the first zero byte, at length or at 64 bytes, whichever comes first; the
    // searches below stay within these n bytes.
    while (n < length && n < USER_DATA_TEXT && text[n] != 0) {
        ++n;
    }
    const char* end = text + n;
    const char* marker_text = find_text(text, n, "Zemb");
    if (!marker_text) {
        return;
    }
    st->codec_version = parse_decimal(marker_text + 4, end);
    st->own_marker = 1;
    // Only a text with the marker speaks of packing: the encoder's other
    // user data (its name, its settings) that may follow leave it.
    st->packed_marker_seen = 0;
    // Starts from what was learned elsewhere about packing; a 'p' found further down overrides it.
    st->packed_mode = st->packed_learned;
    const char* build_text = find_text(text, n, "Build");
    if (build_text) {
        // The spelled-out form ends here, so neither the reference size nor a later 'p' is
        // considered for it.
        st->build = parse_decimal(build_text + 5, end);
        return;
    }
    if (st->codec_version >= 500) {
        // The reference size in whole macroblocks, 22 of them giving 352. It uses mb_width and
        // mb_height as they stand when the text is applied.
        st->ref_width = 16 * st->mb_width;
        st->ref_height = 16 * st->mb_height;
    }
    for (const char* p = text; p < end; ++p) {
        // The marker itself ends in 'b'. Without this test that letter would be taken for the
        // build letter, and the version behind it would be stored as the build.
        bool in_marker = p - text >= 3 && std::memcmp(p - 3, "Zemb", 4) == 0;
        if (*p == 'b' && !in_marker) {
            st->build = parse_decimal(p + 1, end);
            break;
        }
    }
    if (std::memchr(text, 'p', static_cast<size_t>(n))) {
        st->packed_marker_seen = 1;
        st->packed_mode = 1;
    }
}

int read_user_data(bit_reader* br, mp4_state* st)
{
    int count = 0;
    while (br_show(br, 32) == USER_DATA_START_CODE) {
        br_flush(br, 32);
        // Only the marker's text counts, wherever it stands in user data of
        // any length: the 64 bytes from its last "Zemb" on are kept.
        char text[USER_DATA_TEXT] = {};
        int kept = -1;
        uint32_t last4 = 0;
        // Three bytes 00 00 01 begin the next start code. They are left unread, so the outer loop
        // or the next header reader can see the whole code.
        while (br_show(br, 24) != 1 && !br_at_end(br)) {
            const char byte = static_cast<char>(br_get(br, 8));
            last4 = last4 << 8 | static_cast<uint8_t>(byte);
            // last4 is a sliding window over the last four bytes, so the marker is found at any
            // byte offset. Each new marker clears the buffer and starts it afresh, which makes the
            // last one win. Bytes before the first marker are dropped, and those beyond 64 are
            // consumed but not stored.
            if (last4 == 0x5A656D62) {  // "Zemb"
                std::memset(text, 0, sizeof text);
                std::memcpy(text, "Zemb", 4);
                kept = 4;
            } else if (kept >= 0 && kept < USER_DATA_TEXT) {
                text[kept++] = byte;
            }
        }
        if (kept >= 0) {
            // Unused bytes are zero and end a short text. A full buffer has no terminator, hence
            // the explicit size.
            apply_user_data_text(st, text, USER_DATA_TEXT);
        }
        ++st->user_data_read;
        ++count;
    }
    return count;
}

// The profile is consumed without being stored. User data is read here as well because it may
// directly follow this header.
int read_visual_object_sequence(bit_reader* br, mp4_state* st)
{
    if (br_show(br, 32) != VISUAL_OBJECT_SEQUENCE_START_CODE) {
        return 0;
    }
    br_flush(br, 32);
    br_get(br, 8);  // profile_and_level_indication
    read_user_data(br, st);
    return 1;
}

// Stores nothing: the fields are read just to move past them, and each optional group must be
// consumed exactly for the next header to be found. The video signal description is present for
// object types 1 and 2.
int read_visual_object(bit_reader* br, mp4_state*)
{
    if (br_show(br, 32) != VISUAL_OBJECT_START_CODE) {
        return 0;
    }
    br_flush(br, 32);
    if (br_get1(br)) {      // is_visual_object_identifier
        br_get(br, 4);      // visual_object_verid
        br_get(br, 3);      // visual_object_priority
    }
    uint32_t type = br_get(br, 4);
    if (type == 1 || type == 2) {
        if (br_get1(br)) {  // video_signal_type
            br_get(br, 3);  // video_format
            br_get1(br);    // video_range
            if (br_get1(br)) {
                br_get(br, 8);  // colour_primaries
                br_get(br, 8);  // transfer_characteristics
                br_get(br, 8);  // matrix_coefficients
            }
        }
    }
    return 1;
}

namespace {

// FNV-1a over the bytes that hold bits [from, to) of the frame: what a layer
// header says, to tell a header repeated at a key picture from another one.
uint64_t fingerprint_of(const bit_reader* br, int64_t from, int64_t to)
{
    uint64_t hash = 14695981039346656037ULL;
    // The start is rounded down and the end up to whole bytes, so the neighbouring bits in the
    // first and last byte count as well: bits 4 to 21 hash bytes 0, 1 and 2. The end is held to
    // the frame's length.
    const int64_t last = std::min<int64_t>((to + 7) >> 3, static_cast<int64_t>(br->length));
    for (int64_t i = std::max<int64_t>(from >> 3, 0); i < last; ++i) {
        hash = (hash ^ br->start[i]) * 1099511628211ULL;
    }
    return hash;
}

}  // namespace

// Reads the layer settings in stream order. Many fields exist only for certain shapes or versions,
// so each condition must match the stream: a wrong one shifts the rest of the header. Fields that
// are absent often keep their earlier value, while some, such as quarter_sample, get a default.
// Returns 0 when no layer start code is next or a loaded quantizer matrix is empty.
int read_video_object_layer(bit_reader* br, mp4_state* st, decoder_tables* tables)
{
    uint32_t code = br_show(br, 32);
    // The object start code is optional here. It is a range of codes since the low bits carry the
    // object number, which is not kept.
    if (code >= VIDEO_OBJECT_START_CODE_FIRST && code <= VIDEO_OBJECT_START_CODE_LAST) {
        br_flush(br, 32);
    }
    if (br_show(br, 28) != VIDEO_OBJECT_LAYER_START_CODE) {
        return 0;
    }
    // Taken before the start code is consumed, so the fingerprint covers the header from its first
    // bit.
    const int64_t layer_from = br_consumed(br);
    br_flush(br, 28);
    st->video_object_layer_id = br_get(br, 4);
    st->random_accessible_vol = br_get1(br);
    st->video_object_type_indication = br_get(br, 8);
    st->is_object_layer_identifier = br_get1(br);
    if (st->is_object_layer_identifier) {
        st->video_object_layer_verid = br_get(br, 4);
        st->video_object_layer_priority = br_get(br, 3);
    } else {
        // Without the identifier the layer counts as version 1, which decides below how wide
        // sprite_enable is and whether the quarter sample, newpred and reduced resolution fields
        // are present.
        st->video_object_layer_verid = 1;
    }
    st->aspect_ratio_info = br_get(br, 4);
    // The value 15 means that the pixel aspect ratio is written out as width and height.
    if (st->aspect_ratio_info == 15) {
        st->par_width = br_get(br, 8);
        st->par_height = br_get(br, 8);
    }
    st->vol_control_parameters = br_get1(br);
    if (st->vol_control_parameters) {
        st->chroma_format = br_get(br, 2);
        st->low_delay = br_get1(br);
        st->vbv_parameters = br_get1(br);
        if (st->vbv_parameters) {
            st->first_half_bit_rate = br_get(br, 15);
            marker(br);
            st->latter_half_bit_rate = br_get(br, 15);
            marker(br);
            st->first_half_vbv_buffer_size = br_get(br, 15);
            marker(br);
            st->latter_half_vbv_buffer_size = br_get(br, 3);
            st->first_half_vbv_occupancy = br_get(br, 11);
            marker(br);
            st->latter_half_vbv_occupancy = br_get(br, 15);
            marker(br);
        }
    }
    st->video_object_layer_shape = br_get(br, 2);
    if (st->video_object_layer_shape == 3 && st->video_object_layer_verid != 1) {
        st->video_object_layer_shape_extension = br_get(br, 4);
    }
    marker(br);
    st->vop_time_increment_resolution = br_get(br, 16);
    marker(br);
    st->fixed_vop_rate = br_get1(br);
    if (st->fixed_vop_rate) {
        // The width of this field follows from the resolution just read: for 25 it takes 5 bits.
        st->fixed_vop_time_increment = br_get(br, time_increment_bits(st->vop_time_increment_resolution));
    }
    st->vol_seen = 1;
    st->reparse_counter = -2;

    // A shape-only layer carries no size, texture or quantizer fields, so its header ends here,
    // with the same fingerprint, stuffing and user data steps as the full one.
    if (st->video_object_layer_shape == 2) {
        st->layer_fingerprint = fingerprint_of(br, layer_from, br_consumed(br));
        br_skip_stuffing(br);
        read_user_data(br, st);
        return 1;
    }
    // Only a rectangular layer states its size here; for other shapes the stored width and height
    // stay as they are.
    if (st->video_object_layer_shape == 0) {
        marker(br);
        st->video_object_layer_width = br_get(br, 13);
        marker(br);
        st->video_object_layer_height = br_get(br, 13);
        marker(br);
    }
    st->interlaced = br_get1(br);
    st->obmc_disable = br_get1(br);
    if (st->vop_time_increment_resolution == 0 || st->vop_time_increment_resolution == 1) {
        st->obmc_disable = 1;
    }
    // Version 1 has a single bit and can signal just 0 or 1; the value 2, global motion
    // compensation, needs the two bits of later versions.
    st->sprite_enable = st->video_object_layer_verid == 1 ? br_get1(br) : br_get(br, 2);
    if (st->sprite_enable == 1) {
        for (int i = 0; i < 4; ++i) {  // sprite width, height, left, top
            br_get(br, 13);
            marker(br);
        }
    }
    if (st->sprite_enable == 1 || st->sprite_enable == 2) {
        // Stored as read, up to 63; read_vop_header does the range check once a sprite picture
        // needs the points.
        st->no_of_sprite_warping_points = br_get(br, 6);
        st->sprite_warping_accuracy = br_get(br, 2);
        st->sprite_brightness_change = br_get1(br);
        if (st->sprite_enable == 1) {
            st->low_latency_sprite_enable = br_get1(br);
        }
    }
    if (st->video_object_layer_verid != 1 && st->video_object_layer_shape != 0) {
        st->sadct_disable = br_get1(br);
    }
    st->not_8_bit = br_get1(br);
    if (st->not_8_bit) {
        st->quant_precision = br_get(br, 4);
        st->bits_per_pixel = br_get(br, 4);
    } else {
        // The defaults for 8-bit video: a 5-bit quantizer, thus 0 to 31, of which the picture
        // header refuses 0.
        st->quant_precision = 5;
        st->bits_per_pixel = 8;
    }
    if (st->video_object_layer_shape == 3) {
        br_get(br, 3);  // no_gray_quant_update, composition_method, linear_composition
    }
    st->quant_type = br_get1(br);
    if (st->quant_type) {
        st->load_intra_quant_mat = br_get1(br);
        if (st->load_intra_quant_mat) {
            if (!read_quant_matrix(br, tables->intra_quant_matrix, tables->zig_zag_scan)) {
                return 0;
            }
        } else {
            // Restores the default instead of keeping the present contents, so weights loaded by
            // an earlier layer header do not carry over into this one.
            std::memcpy(tables->intra_quant_matrix, intra_quant_matrix_data, sizeof(tables->intra_quant_matrix));
        }
        st->load_nonintra_quant_mat = br_get1(br);
        if (st->load_nonintra_quant_mat) {
            if (!read_quant_matrix(br, tables->nonintra_quant_matrix, tables->zig_zag_scan)) {
                return 0;
            }
        } else {
            std::memcpy(tables->nonintra_quant_matrix, nonintra_quant_matrix_data,
                        sizeof(tables->nonintra_quant_matrix));
        }
    }
    st->quarter_sample = st->video_object_layer_verid != 1 ? br_get1(br) : 0;
    st->complexity_estimation_disable = br_get1(br);
    if (!st->complexity_estimation_disable) {
        read_complexity_estimation(br, &st->estimation);
    }
    st->resync_marker_disable = br_get1(br);
    st->data_partitioned = br_get1(br);
    st->reversible_vlc = st->data_partitioned ? br_get1(br) : 0;
    if (st->video_object_layer_verid != 1) {
        st->newpred_enable = br_get1(br);
        if (st->newpred_enable) {
            st->requested_upstream_message_type = br_get(br, 2);
            st->newpred_segment_type = br_get1(br);
        }
        st->reduced_resolution_vop_enable = br_get1(br);
    }
    st->scalability = br_get1(br);
    // Taken before the stuffing and the user data are read, so a different text in later bytes
    // does not make a repeated layer header look new.
    st->layer_fingerprint = fingerprint_of(br, layer_from, br_consumed(br));
    br_skip_stuffing(br);
    read_user_data(br, st);
    return 1;
}

// Stores the time code and flags but leaves the time bases alone, so picture times keep counting
// from the last reference picture.
int read_group_of_vop(bit_reader* br, mp4_state* st)
{
    if (br_show(br, 32) != GROUP_OF_VOP_START_CODE) {
        return 0;
    }
    br_flush(br, 32);
    st->time_code = br_get(br, 18);
    st->closed_gov = br_get1(br);
    st->broken_link = br_get1(br);
    // Encoders write their user data after this header too.
    br_skip_stuffing(br);
    read_user_data(br, st);
    return 1;
}

int skip_stuffing_start_code(bit_reader* br)
{
    if (br_show(br, 32) != STUFFING_START_CODE) {
        return 0;
    }
    br_flush(br, 32);
    // Stops in front of the next start code prefix, or at the end of the data, and leaves the
    // prefix for the next reader.
    while (br_show(br, 24) != 1 && !br_at_end(br)) {
        br_flush(br, 8);
    }
    return 1;
}

bool find_vop_start_code(bit_reader* br)
{
    br_next_start_code(br);
    for (int step = 0; step < VOP_START_CODE_STEPS; ++step) {
        if (br_show(br, 32) == VOP_START_CODE) {
            return true;
        }
        br_flush(br, 1);
        br_next_start_code(br);
    }
    // The loop tests before it moves, so the position reached by its last step still needs this
    // test.
    return br_show(br, 32) == VOP_START_CODE;
}

// A prefix code in which more leading 1 bits select a wider range. The first three forms have a
// sign bit, 1 for positive, and cover magnitudes 1 to 16, 17 to 48 and 49 to 112; the fourth
// covers 113 to 624 and is positive only. In the first form, value bits 0011 give 3 + 1 = 4 with
// sign 1 and 3 - 16 = -13 with sign 0. Zero cannot be expressed in these forms.
int32_t read_brightness_change_factor(bit_reader* br)
{
    if (br_get1(br) == 0) {
        int32_t sign = br_get1(br);
        int32_t v = br_get(br, 4);
        return sign ? v + 1 : v - 16;
    }
    if (br_get1(br) == 0) {
        int32_t sign = br_get1(br);
        int32_t v = br_get(br, 5);
        return sign ? v + 17 : v - 48;
    }
    if (br_get1(br) == 0) {
        int32_t sign = br_get1(br);
        int32_t v = br_get(br, 6);
        return sign ? v + 49 : v - 112;
    }
    if (br_get1(br) == 0) {
        return static_cast<int32_t>(br_get(br, 9)) + 113;
    }
    br_get1(br);
    return static_cast<int32_t>(br_get(br, 10)) + 625;
}

int read_sprite_trajectory(bit_reader* br, mp4_state* st)
{
    const int32_t points = st->no_of_sprite_warping_points;
    if (points < 0 || points > 4) {
        return 0;
    }
    for (int32_t i = 0; i < points; ++i) {
        if (!read_trajectory_component(br, &st->sprite_du[i])) {
            return 0;
        }
        // Must match what the encoder wrote, since one bit too many or too few shifts everything
        // after it. The marker behind dv is present in both forms.
        if (!early_sprite_build(st)) {
            marker(br);
        }
        if (!read_trajectory_component(br, &st->sprite_dv[i])) {
            return 0;
        }
        marker(br);
    }
    return 1;
}

// Turns the trajectory into an affine map from picture to sprite positions. The corner points are
// extrapolated to a virtual picture whose sides are powers of two, so that the divisors become
// shifts. Needs width, height, accuracy and the trajectory in the state, and accepts 2 or 3
// points.
bool compute_warping_parameters(mp4_state* st)
{
    const int32_t points = st->no_of_sprite_warping_points;
    const int64_t W = st->width;
    const int64_t H = st->height;
    if ((points != 2 && points != 3) || W < 1 || H < 1) {
        return false;
    }
    // rho is the number of sprite steps per pixel, 2 for accuracy 0 up to 16 for accuracy 3; r
    // brings such steps to sixteenths of a pixel.
    const int64_t rho = int64_t{2} << st->sprite_warping_accuracy;
    const int64_t r = 16 / rho;
    const int64_t Wp = power_of_two_not_below(W);
    const int64_t Hp = power_of_two_not_below(H);
    const int64_t du[3] = {st->sprite_du[0], st->sprite_du[1], st->sprite_du[2]};
    const int64_t v[3] = {st->sprite_dv[0], st->sprite_dv[1], st->sprite_dv[2]};

    int64_t i0, j0, i1, j1, i2, j2;
    if (early_sprite_build(st)) {
        i0 = du[0];
        j0 = v[0];
        i1 = du[0] + du[1] + rho * W;
        j1 = v[0] + v[1];
        i2 = du[0] + du[2];
        j2 = v[0] + v[2] + rho * H;
    } else {
        // The trajectory counts half pixels, so half converts it to steps of 1/rho. At accuracy 0,
        // rho is 2 and half is 1, and both branches give the same points; at higher accuracies
        // they differ.
        const int64_t half = rho / 2;
        i0 = half * du[0];
        j0 = half * v[0];
        i1 = half * (2 * W + du[0] + du[1]);
        j1 = half * (v[0] + v[1]);
        i2 = half * (du[0] + du[2]);
        j2 = half * (2 * H + v[0] + v[2]);
    }
    // The line through the mapped corners at x = 0 and x = W, evaluated at x = Wp in sixteenths of
    // a pixel. The unmoved position 16 * Wp is taken out before the division and added back, so
    // rounding acts on the displacement. With W = 352, accuracy 0 and no motion, Wp is 512, i1 is
    // 704 and the result is 8192.
    const int64_t i1v = 16 * Wp + divide_rounded((W - Wp) * (r * i0) + Wp * (r * i1) - 16 * W * Wp, W);
    const int64_t j1v = divide_rounded((W - Wp) * (r * j0) + Wp * (r * j1), W);

    wide_warp luma{};
    wide_warp chroma{};
    if (points == 2) {
        // Two points fix shift, rotation and one common scale. The second axis is the first turned
        // by a right angle, hence k1 twice and k2 = -k3.
        const int64_t k1 = i1v - r * i0;
        const int64_t k2 = r * j0 - j1v;
        const int64_t k3 = j1v - r * j0;
        luma = {i0, j0, k1, k2, k3, k1, 0, 0, log2_exact(Wp * r), false};
        chroma = {0, 0, k1, k2, k3, k1, 0, 0, log2_exact(4 * Wp * r), true};
        const int64_t scale = 2 * Wp * r;
        const int64_t bias = 16 * Wp;
        chroma.rounding_x = chroma.rounding_y = chroma.shift > 0 ? int64_t{1} << (chroma.shift - 1) : 0;
        // Chroma offsets are put on the scale of the divisor with the rounding already included,
        // which is why the record is marked true above. scale is half of the chroma divisor.
        chroma.offset_x = scale * i0 - bias + chroma.rounding_x;
        chroma.offset_y = scale * j0 - bias + chroma.rounding_y;
    } else {
        const int64_t i2v = divide_rounded((H - Hp) * (r * i0) + Hp * (r * i2), H);
        const int64_t j2v = 16 * Hp + divide_rounded((H - Hp) * (r * j0) + Hp * (r * j2) - 16 * H * Hp, H);
        // With three points the axes are independent. Multiplying the x column by Hp and the y
        // column by Wp gives both the common divisor Wp * Hp * r.
        const int64_t a = Hp * (i1v - r * i0);
        const int64_t b = Wp * (i2v - r * i0);
        const int64_t c = Hp * (j1v - r * j0);
        const int64_t d = Wp * (j2v - r * j0);
        luma = {i0, j0, a, b, c, d, 0, 0, log2_exact(Wp * Hp * r), false};
        chroma = {0, 0, a, b, c, d, 0, 0, log2_exact(4 * Wp * Hp * r), true};
        const int64_t scale = 2 * Wp * Hp * r;
        const int64_t bias = 16 * Wp * Hp;
        chroma.rounding_x = chroma.rounding_y = chroma.shift > 0 ? int64_t{1} << (chroma.shift - 1) : 0;
        chroma.offset_x = scale * i0 - bias + chroma.rounding_x;
        chroma.offset_y = scale * j0 - bias + chroma.rounding_y;
    }
    // Half the divisor, to round to nearest. The shift is 0 for two points, width 1 and accuracy
    // 3, where shifting by shift - 1 would be undefined.
    luma.rounding_x = luma.rounding_y = luma.shift > 0 ? int64_t{1} << (luma.shift - 1) : 0;
    // Needed before the 16-bit check. For three points, 352x288, accuracy 0 and no motion, a
    // starts at 4194304 with shift 21; twenty halvings leave 4 with shift 1, still 2 half pixels
    // per pixel.
    reduce(&luma);
    reduce(&chroma);
    GmcWarpParams l{};
    GmcWarpParams c{};
    if (!store_warp(luma, &l) || !store_warp(chroma, &c)) {
        return false;
    }
    // Both records are replaced together, so a failure in either keeps the previous pair.
    st->gmc_luma = l;
    st->gmc_chroma = c;
    return true;
}

// Fields go into the state as they are read, in stream order. Needs the layer fields, and the
// picture size if warping points are used. A return of 1 can also mean a picture without content,
// so callers have to look at vop_coded.
int read_vop_header(bit_reader* br, mp4_state* st)
{
    if (!find_vop_start_code(br)) {
        return 0;
    }
    br_flush(br, 32);
    const int32_t type = static_cast<int32_t>(br_get(br, 2));
    st->vop_coding_type = type;
    if (type != B_VOP) {
        st->last_non_b_type = type;
    }
    const int32_t resolution = st->vop_time_increment_resolution;
    if (type != B_VOP) {
        // Saves the previous base before it advances: B pictures come later in the stream than the
        // reference they precede in time, and count from the older base.
        st->time_base_older = st->time_base_newest;
        st->time_base_newest = static_cast<int32_t>(static_cast<uint32_t>(st->time_base_newest) +
                                                    static_cast<uint32_t>(count_ones(br)));
    }
    int32_t b_base = 0;
    if (type == B_VOP) {
        b_base = static_cast<int32_t>(static_cast<uint32_t>(st->time_base_older) +
                                      static_cast<uint32_t>(count_ones(br)));
    }
    marker(br);
    st->vop_time_increment = static_cast<int32_t>(br_get(br, time_increment_bits(resolution)));
    marker(br);
    if (type != B_VOP) {
        const int32_t time = picture_time(st->time_base_newest, resolution, st->vop_time_increment);
        st->time_older = st->time_newest;
        st->time_newest = time;
        // trd is the distance between the two references and trb that from the older one to the B
        // picture. With base 0 and references at increments 0 and 3, trd is 3; a B picture at
        // increment 1 then has trb 1. The unsigned subtraction stays right when times wrap around.
        st->trd = static_cast<int32_t>(static_cast<uint32_t>(st->time_newest) - static_cast<uint32_t>(st->time_older));
    } else {
        const int32_t time = picture_time(b_base, resolution, st->vop_time_increment);
        st->trb = static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(st->time_older));
    }

    st->vop_coded = br_get1(br);
    // An empty picture ends here as accepted. Its type and times are already recorded, which later
    // pictures rely on, while the quantizer and the fcodes keep their earlier values.
    if (!st->vop_coded) {
        br_get1(br);
        br_next_start_code(br);
        return 1;
    }
    // The rounding bit is present just for P pictures and for S pictures with global motion
    // compensation; other pictures use 0.
    if (type == P_VOP || (type == S_VOP && st->sprite_enable == 2)) {
        st->vop_rounding_type = br_get1(br);
    } else {
        st->vop_rounding_type = 0;
    }
    if (st->video_object_layer_shape != 0) {
        return 0;
    }
    st->intra_dc_vlc_thr = br_get(br, 3);
    if (st->interlaced) {
        return 0;
    }
    const bool sprite_picture = type == S_VOP && st->sprite_enable != 0;
    if (sprite_picture) {
        // Stricter than read_sprite_trajectory, which takes 4 points: the warp computation handles
        // no more than 3.
        if (st->no_of_sprite_warping_points > 3) {
            return 0;
        }
        if (st->no_of_sprite_warping_points > 0 && !read_sprite_trajectory(br, st)) {
            return 0;
        }
        if (st->sprite_brightness_change) {
            st->brightness_change_factor = read_brightness_change_factor(br);
        }
    }
    const int32_t quantizer = static_cast<int32_t>(br_get(br, st->quant_precision));
    if (quantizer < 1 || quantizer > MAX_QUANTIZER) {
        return 0;
    }
    st->quantizer = quantizer;
    st->use_intra_dc_vlc = st->intra_dc_vlc_thr == 0;
    if (type != I_VOP) {
        st->vop_fcode_forward = br_get(br, 3);
        // An fcode of 0 is not a legal motion range, and the marker lengths below count on at
        // least 1.
        if (st->vop_fcode_forward == 0) {
            return 0;
        }
    }
    if (type == B_VOP) {
        st->vop_fcode_backward = br_get(br, 3);
        if (st->vop_fcode_backward == 0) {
            return 0;
        }
    }
    if (type == I_VOP) {
        st->resync_marker_length = 17;
    } else if (type == B_VOP) {
        // B-picture markers have at least 18 bits (17 zeros and a one), also
        // when both fcodes are 1: that is what the encoders write.
        const int32_t f = std::max(st->vop_fcode_forward, st->vop_fcode_backward);
        // Fcodes 1 and 3 give 19 bits, while 1 and 1 would give 17 and are raised to 18.
        st->resync_marker_length = std::max(16 + f, B_RESYNC_MARKER_MIN);
    } else {
        // With fcodes 1 to 7 this gives 17 to 23 bits, the range that read_video_packet_header
        // accepts.
        st->resync_marker_length = 16 + st->vop_fcode_forward;
    }
    // With fewer than two points the warp records are left as they are.
    if (sprite_picture && st->no_of_sprite_warping_points >= 2 && !compute_warping_parameters(st)) {
        return 0;
    }
    return 1;
}

// Reads the header behind a resync marker. Needs the marker length, type and fcodes of the current
// picture header, and the macroblock count and number width of the picture. The position is set at
// the very end, so a refused packet does not move it.
int read_video_packet_header(bit_reader* br, mp4_state* st)
{
    // Stuffing before a marker has at least one bit, so one is consumed before the alignment; from
    // an aligned position this skips a whole byte.
    br_get1(br);
    br_next_start_code(br);
    const int length = st->resync_marker_length;
    // A marker is a run of zeros closed by a one, so its bits read as a number equal 1 whatever
    // the length.
    if (length < 17 || length > 23 || br_show(br, length) != 1) {
        return 0;
    }
    br_flush(br, length);
    const int32_t number = static_cast<int32_t>(br_get(br, st->mb_number_bits));
    if (number >= st->mb_count) {
        return 0;
    }
    if (st->video_object_layer_shape != 2) {
        const int32_t quantizer = static_cast<int32_t>(br_get(br, st->quant_precision));
        if (quantizer < 1 || quantizer > MAX_QUANTIZER) {
            return 0;
        }
        st->quantizer = quantizer;
    }
    if (br_get1(br)) {  // header_extension_code: copies that leave the time state alone
        count_ones(br);
        marker(br);
        br_get(br, time_increment_bits(st->vop_time_increment_resolution));
        marker(br);
        // Type and fcodes must repeat the picture header, otherwise the packet is refused. The
        // intra DC threshold is treated differently: a new value is adopted.
        if (static_cast<int32_t>(br_get(br, 2)) != st->vop_coding_type) {
            return 0;
        }
        const int32_t thr = static_cast<int32_t>(br_get(br, 3));
        if (thr != st->intra_dc_vlc_thr) {
            st->intra_dc_vlc_thr = thr;
            st->use_intra_dc_vlc = thr == 0;
        }
        // The order of the operands matters: the three bits are consumed only for picture types
        // that carry them.
        if (st->vop_coding_type != I_VOP && static_cast<int32_t>(br_get(br, 3)) != st->vop_fcode_forward) {
            return 0;
        }
        if (st->vop_coding_type == B_VOP && static_cast<int32_t>(br_get(br, 3)) != st->vop_fcode_backward) {
            return 0;
        }
    }
    st->mb_num = number;
    // Raster order: number 45 in a picture 22 macroblocks wide is column 1, row 2. A width of 0
    // gives 0 instead of a division by zero.
    st->mb_x = st->mb_width > 0 ? number % st->mb_width : 0;
    st->mb_y = st->mb_width > 0 ? number / st->mb_width : 0;
    return 1;
}

// Reads a short header into locals and stores the picture fields once it is accepted; a refusal
// changes just short_video_header. On success it also sets fields that the layer and picture
// headers would otherwise supply, so values from an earlier layer do not remain in them.
int read_short_video_header(bit_reader* br, mp4_state* st)
{
    const uint32_t marker_value = br_show(br, SHORT_VIDEO_MARKER_BITS);
    // An end marker is consumed, while an unknown value stays unread for another reader; both
    // switch short header mode off.
    if (marker_value == SHORT_VIDEO_END_MARKER) {
        br_flush(br, SHORT_VIDEO_MARKER_BITS);
        st->short_video_header = 0;
        return 0;
    }
    if (marker_value != SHORT_VIDEO_START_MARKER) {
        st->short_video_header = 0;
        return 0;
    }
    br_flush(br, SHORT_VIDEO_MARKER_BITS);
    const int32_t temporal_reference = br_get(br, 8);
    marker(br);
    br_get1(br);  // zero_bit
    const int32_t split_screen = br_get1(br);
    const int32_t document_camera = br_get1(br);
    const int32_t freeze_release = br_get1(br);
    const int32_t source_format = br_get(br, 3);
    // Width, height, macroblocks per GOB and GOBs per picture, indexed by source_format. In the
    // two largest sizes a GOB spans several rows: 704 pixels are 44 macroblocks, so 88 make two
    // rows, and 352 at width 1408 make four.
    static const int32_t sizes[6][4] = {
        {0, 0, 0, 0}, {128, 96, 8, 6}, {176, 144, 11, 9}, {352, 288, 22, 18}, {704, 576, 88, 18}, {1408, 1152, 352, 18},
    };
    if (source_format < 1 || source_format > 5) {
        // The frame holds no picture this decoder can read.
        st->short_video_header = 0;
        return 0;
    }
    const int32_t type = br_get1(br);
    br_get(br, 4);  // four_reserved_zero_bits
    const int32_t quantizer = br_get(br, 5);
    // Five bits cannot exceed 31, so just 0 has to be refused.
    if (quantizer < 1) {
        st->short_video_header = 0;
        return 0;
    }
    br_get1(br);  // zero_bit
    // Each 1 bit announces one more byte of supplemental data, and a 0 ends the list. The end test
    // stops the loop on data cut off inside it.
    while (br_get1(br)) {  // pei, psupp
        br_get(br, 8);
        if (br_at_end(br)) {
            break;
        }
    }
    st->short_video_header = 1;
    st->codec_version = CODEC_VERSION_SHORT_HEADER;
    st->temporal_reference = temporal_reference;
    st->split_screen_indicator = split_screen;
    st->document_camera_indicator = document_camera;
    st->full_picture_freeze_release = freeze_release;
    st->source_format = source_format;
    st->video_object_layer_width = sizes[source_format][0];
    st->video_object_layer_height = sizes[source_format][1];
    st->num_mb_in_gob = sizes[source_format][2];
    st->num_gobs_in_vop = sizes[source_format][3];
    st->vop_coding_type = type;
    st->last_non_b_type = type;
    st->quantizer = quantizer;
    st->video_object_layer_shape = 0;
    st->obmc_disable = 1;
    st->quant_type = 0;
    // Makes resync_ahead answer false before it looks at the data.
    st->resync_marker_disable = 1;
    st->data_partitioned = 0;
    st->reversible_vlc = 0;
    st->vop_rounding_type = 0;
    // The short header has no fcode field, so the smallest motion range is set.
    st->vop_fcode_forward = 1;
    st->vop_coded = 1;
    st->interlaced = 0;
    st->complexity_estimation_disable = 1;
    st->scalability = 0;
    st->not_8_bit = 0;
    st->bits_per_pixel = 8;
    return 1;
}

// Looks ahead through a const reader. The marker length comes from the last full picture header,
// so one must have been read; a length outside 1 to 23 counts as no marker.
bool resync_ahead(const bit_reader* br, const mp4_state* st)
{
    if (st->resync_marker_disable) {
        return false;
    }
    const int length = st->resync_marker_length;
    if (length < 1 || length > 23) {
        return false;
    }
    return br_marker_ahead(br, length, st->short_video_header != 0) == 1;
}
