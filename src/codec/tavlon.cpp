/*
 * Routes numbered operations with untyped parameters to decoder instances that callers know by a
 * handle. Init builds an instance, in the caller's buffers or on the heap, and appends it to a
 * global linked list; later calls look it up there and release unlinks it. Size queries, the
 * version number and header parsing work without an instance. Decoding takes the version 311 path
 * or the MPEG-4 path according to the bitstream version held in the instance's state. The list has
 * no lock, so calls that walk or change it must not overlap.
 */
#include "codec/tavlon.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "codec/decoder_state.h"
#include "codec/frame_driver.h"
#include "codec/output_format.h"
#include "codec/picture_loop.h"
#include "codec/tavlon_internal.h"

namespace {

// Head of the chain through decoder_instance::next, in order of creation.
decoder_instance* instance_list = nullptr;

// Null sends notes to stdout. Atomic, so the sink can be replaced while another thread writes a
// note.
std::atomic<TavlonNoteSink> note_sink{nullptr};

constexpr int32_t LAST_OPCODE = 19;
// Two selectors, one to set and one to read, for each of the five switches in set_option.
constexpr int32_t OPTION_SELECTORS = 10;

// Some operations carry a plain integer in a pointer parameter. The step through intptr_t is
// needed where pointers are wider than 32 bits; the upper bits are then dropped.
int32_t as_int(const void* p)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(p));
}

// A null pointer passes, since 0 is a multiple of every alignment, so presence has to be tested
// separately.
bool aligned_for(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

int32_t memory_sizes(const TavlonInitParams* p, TavlonMemorySizes* sizes)
{
    if (!p || !sizes || !picture_size_supported(p->width, p->height)) {
        return TAVLON_REFUSED;
    }
    const int64_t frame = frame_buffer_size(p->width, p->height);
    // The fields are 32 bits wide. Without this test the cast below would cut a larger size and
    // report too small a buffer.
    if (frame > UINT32_MAX) {
        return TAVLON_REFUSED;
    }
    for (uint32_t& f : sizes->frame) {
        f = static_cast<uint32_t>(frame);
    }
    sizes->state = sizeof(mp4_state);
    sizes->tables = sizeof(decoder_tables);
    sizes->bit_reader = sizeof(bit_reader);
    sizes->instance = sizeof(decoder_instance);
    return TAVLON_OK;
}

// The caller's buffers must all be there and suit the records placed in them.
bool caller_buffers_usable(const TavlonInitParams* p)
{
    for (void* frame : p->reference_frame) {
        if (!frame) {
            return false;
        }
    }
    // p->state is not tested for null because init_instance calls this only when it is set.
    return p->display_frame && p->tables && p->bit_reader && p->instance &&
           aligned_for(p->state, alignof(mp4_state)) && aligned_for(p->tables, alignof(decoder_tables)) &&
           aligned_for(p->bit_reader, alignof(bit_reader)) && aligned_for(p->instance, alignof(decoder_instance));
}

// A non-null p->state means that the caller supplies the memory, and then the other buffers are
// required too. With a null state the instance record comes from the heap and any other buffers in
// p are ignored. The instance joins the list only after decoder_init has succeeded, so a refused
// init leaves nothing to be found.
int32_t init_instance(uint32_t handle, const TavlonInitParams* p)
{
    if (!p || !picture_size_supported(p->width, p->height)) {
        return TAVLON_REFUSED;
    }
    const bool caller = p->state != nullptr;
    if (caller && !caller_buffers_usable(p)) {
        return TAVLON_REFUSED;
    }
    decoder_instance* inst;
    if (caller) {
        inst = new (p->instance) decoder_instance{};
    } else {
        inst = new (std::nothrow) decoder_instance{};
        if (!inst) {
            return TAVLON_REFUSED;
        }
    }
    instance_settings s{};
    s.width = p->width;
    s.height = p->height;
    s.output_format = p->output_format;
    s.time_increment_resolution = p->time_increment_resolution;
    s.codec_version = p->codec_version;
    s.build = p->build;
    s.bframe_buffering = p->bframe_buffering;
    s.noise_on = p->noise;
    if (caller) {
        // Slots 0 to 2 take the reference frames and slot 3 the display frame.
        for (int f = 0; f < 3; ++f) {
            s.frames[f] = p->reference_frame[f];
        }
        s.frames[3] = p->display_frame;
        s.state = p->state;
        s.tables = p->tables;
        s.reader = p->bit_reader;
    }
    if (!decoder_init(inst, s)) {
        // A record placed in the caller's memory must not be deleted; only one from the heap is.
        if (!caller) {
            delete inst;
        }
        return TAVLON_REFUSED;
    }
    inst->handle = handle;
    inst->next = nullptr;
    // Appending at the tail keeps the order of creation. If a handle is used twice, the older
    // instance answers until it is released, since lookups start at the head.
    decoder_instance** tail = &instance_list;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = inst;
    return TAVLON_OK;
}

int32_t release_instance(uint32_t handle)
{
    tavlon_note("dct: %f ms (%d calls)\n", 0.0, 0);
    // link points at the pointer that leads to the current record, either the list head or some
    // next field, so removing the first instance needs no case of its own.
    decoder_instance** link = &instance_list;
    while (*link && (*link)->handle != handle) {
        link = &(*link)->next;
    }
    decoder_instance* inst = *link;
    if (!inst) {
        return TAVLON_REFUSED;
    }
    *link = inst->next;
    // Read before decoder_release, because inst->state cannot be relied on afterwards.
    const bool core_record = !inst->state->caller_owns_buffers;
    decoder_release(inst);
    if (core_record) {
        delete inst;
    }
    return TAVLON_OK;
}

int32_t set_postprocessing(decoder_instance* inst, const int32_t* level_word)
{
    const int32_t level = *level_word;
    if (level < 0 || level > 100) {
        return TAVLON_REFUSED;
    }
    mp4_state* st = inst->state;
    if (level == 0) {
        st->postproc_on = 0;
        st->postproc_mask = 0;
        return TAVLON_OK;
    }
    static const int32_t masks[] = {1, 3, 7, 15, 31};
    st->postproc_on = 1;
    // Levels 1 to 50 choose a mask by tens: 10 gives index 0 and mask 1, 11 gives index 1 and mask
    // 3, 50 gives index 4 and mask 31. From 51 on all six bits are set. The range test above keeps
    // the index within the table.
    st->postproc_mask = level > 50 ? 63 : masks[(level - 1) / 10];
    return TAVLON_OK;
}

void fill_frame_info(const decoder_instance* inst, TavlonFrameInfo* info)
{
    const mp4_state* st = inst->state;
    const bool v311 = st->bitstream_version == CODEC_VERSION_311;
    info->intra = (v311 ? st->v311.picture_type : st->vop_coding_type) == I_VOP ? 1 : 0;
    // Points into the decoder's own storage, not at a copy, so the caller must not use it after
    // the instance is released.
    info->quant_store = st->quant_store + mb_index(st, 0, 0);
    // A width of 352 gives 22 + 2 = 24 outside version 311.
    info->row_stride = v311 ? st->mb_width + 1 : st->width / 16 + 2;
}

// Settles which output may be used before either decoder sees it, then decodes, and fills info
// only after success; on any other answer info is left untouched.
int32_t decode(decoder_instance* inst, const TavlonFrame* frame, TavlonFrameInfo* info, bool header_only)
{
    mp4_state* st = inst->state;
    st->version_450 = 0;
    uint8_t* output = static_cast<uint8_t*>(frame->output);
    // Without an output there is nothing to draw into; an output whose
    // stride or format would be written past its end is refused. A call that
    // does not render may still show a picture (packed frames with the
    // buffering switch): it never gets such an output.
    const int32_t render = frame->render && output ? 1 : 0;
    if (output && output_buffer_bytes(st, frame->stride) < 0) {
        if (render) {
            return TAVLON_REFUSED;
        }
        // Nothing is to be rendered, so the call goes on without an output instead of failing.
        output = nullptr;
    }
    // The four-character code chose the bitstream at init. A version that
    // user data announces later names the encoder, whose quirks the MPEG-4
    // path follows; one this core does not know is no reason to refuse
    // pictures that are MPEG-4 all the same.
    const int32_t version = st->bitstream_version;
    if (version == CODEC_VERSION_311) {
        if (!v311_decode_frame(inst, frame->bitstream, frame->length, output, frame->stride, render)) {
            return TAVLON_NO_PICTURE;
        }
    } else {
        if (version != CODEC_VERSION_SHORT_HEADER && (version < 400 || version > 501)) {
            return TAVLON_REFUSED;
        }
        // Cleared at the top of the function, so it is 1 only on this path. It follows
        // codec_version, while the path itself is chosen by bitstream_version.
        st->version_450 = st->codec_version == 450 ? 1 : 0;
        if (!mp4_decode_frame(inst, frame->bitstream, frame->length, output, frame->stride, render,
                              header_only ? 1 : 0)) {
            return TAVLON_NO_PICTURE;
        }
    }
    if (info) {
        fill_frame_info(inst, info);
    }
    // MMX code shares its registers with the x87 unit, and emms frees them for floating-point code
    // that runs later. The table entry may be null, hence the test.
    if (version != CODEC_VERSION_311 && funcs.do_emms) {
        funcs.do_emms();
    }
    return TAVLON_OK;
}

// Reads the stream headers into temporary records, so no instance is needed. info is cleared
// before parsing and filled only on success; with TAVLON_NO_PICTURE it holds zeros.
int32_t parse_headers(const TavlonFrame* frame, TavlonStreamInfo* info)
{
    if (!frame || !info) {
        return TAVLON_REFUSED;
    }
    std::memset(info, 0, sizeof(*info));
    // A negative length counts as empty, and only empty data may come with a null bitstream.
    const int32_t length = frame->length > 0 ? frame->length : 0;
    if (length > 0 && !frame->bitstream) {
        return TAVLON_REFUSED;
    }
    // calloc hands the parser zeroed records. free accepts null, so the single cleanup at the end
    // also serves when only some of the allocations succeeded.
    mp4_state* st = static_cast<mp4_state*>(std::calloc(1, sizeof(mp4_state)));
    decoder_tables* tables = static_cast<decoder_tables*>(std::calloc(1, sizeof(decoder_tables)));
    bit_reader* br = static_cast<bit_reader*>(std::calloc(1, sizeof(bit_reader)));
    int32_t result = TAVLON_REFUSED;
    if (st && tables && br) {
        decoder_tables_init(tables);
        if (mp4_parse_headers(br, st, tables, frame->bitstream, length)) {
            info->width = st->video_object_layer_width;
            info->height = st->video_object_layer_height;
            info->time_increment_resolution = st->vop_time_increment_resolution;
            info->codec_version = st->codec_version;
            info->build = st->build;
            info->packed = st->packed_mode ? 1 : 0;
            info->interlaced = st->interlaced ? 1 : 0;
            result = TAVLON_OK;
        } else {
            result = TAVLON_NO_PICTURE;
        }
    }
    std::free(st);
    std::free(tables);
    std::free(br);
    return result;
}

// Opcodes 13 and 14 answer 2 after their work as well.
int32_t convert(decoder_instance* inst, const TavlonFrame* frame, uint8_t* planes, bool v_first)
{
    mp4_state* st = inst->state;
    if (!frame || !planes || !frame->output) {
        return TAVLON_REFUSED;
    }
    // The planes lie one after another: full-size luma, then two chroma planes of a quarter of
    // that area each. For 352x288 the area is 101376, the first chroma plane starts there and the
    // second at 126720. With v_first the two change roles.
    const int64_t area = static_cast<int64_t>(st->width) * st->height;
    const uint8_t* u = planes + area;
    const uint8_t* v = planes + area * 5 / 4;
    if (v_first) {
        std::swap(u, v);
    }
    convert_caller_picture(st, planes, u, v, static_cast<uint8_t*>(frame->output), frame->stride);
    return TAVLON_REFUSED;
}

int32_t set_option(decoder_instance* inst, int32_t selector, void* value)
{
    // An unknown selector is accepted and changes nothing.
    if (selector < 0 || selector >= OPTION_SELECTORS) {
        return TAVLON_OK;
    }
    mp4_state* st = inst->state;
    int32_t* switches[5] = {&st->inter_residual_on, &st->mc_on, &st->bpicture_prediction_on,
                            &st->mb_type_display_on, &st->frame_type_overlay_on};
    // Selectors 2k and 2k + 1 share switch k: 4 sets bpicture_prediction_on and 5 reads it. The
    // order of the array is therefore part of the interface.
    int32_t* target = switches[selector / 2];
    // When setting, value is the number itself; when reading, it points to the int32_t that
    // receives the switch.
    if (selector % 2 == 0) {
        *target = as_int(value);
    } else if (value) {
        *static_cast<int32_t*>(value) = *target;
    } else {
        return TAVLON_REFUSED;
    }
    return TAVLON_OK;
}

int32_t frame_status(const decoder_instance* inst, TavlonFrameStatus* status)
{
    if (!status) {
        return TAVLON_REFUSED;
    }
    std::memset(status, 0, sizeof(*status));
    status->picture_type = inst->state->vop_coding_type;
    status->shown_late = inst->state->shown_late;
    // At the end of the stream only the caller can have the held reference
    // shown: a packed stream shows it with the placeholder that follows its
    // B pictures, but may end before that placeholder.
    const mp4_state* st = inst->state;
    // Held means that a reference has arrived since the last reset and the newest one has not been
    // shown. TAVLON_RESET zeroes the count, so nothing is held right after it.
    status->reference_held = st->references_since_reset > 0 && !st->newest_reference_shown;
    status->packed = st->packed_mode ? 1 : 0;
    status->pictures_decoded = inst->state->picture_counter;
    status->vop_coded = inst->state->vop_coded;
    status->reorders = stream_reorders(st) ? 1 : 0;
    status->stream_changed = st->stream_changed;
    status->picture_waiting = st->picture_waiting;
    status->reference_waits = st->reference_waits;
    // The record is complete here, although the answer equals the one for a null status.
    return TAVLON_REFUSED;
}

}  // namespace

// Null comes back only for an empty list. When no handle matches, the walk stops at the last
// instance and returns that one.
decoder_instance* tavlon_find_instance(uint32_t handle)
{
    decoder_instance* inst = instance_list;
    if (!inst) {
        return nullptr;
    }
    while (inst->handle != handle && inst->next) {
        inst = inst->next;
    }
    return inst;
}

// Start of a walk over all instances through next; null when there are none.
decoder_instance* tavlon_first_instance()
{
    return instance_list;
}

// Handle 0 is refused for every opcode, even those that ignore the handle. The first switch takes
// the opcodes that need no instance or do their own checks before looking one up; the second runs
// only with an instance found. An opcode above 19 also needs LAST_OPCODE raised.
int32_t tavlon(uint32_t handle, int32_t opcode, void* param1, void* param2)
{
    if (handle == 0 || opcode < 0 || opcode > LAST_OPCODE) {
        return TAVLON_REFUSED;
    }
    switch (opcode) {
    case TAVLON_MEMORY_SIZES:
        return memory_sizes(static_cast<const TavlonInitParams*>(param1), static_cast<TavlonMemorySizes*>(param2));
    case TAVLON_INIT:
        return init_instance(handle, static_cast<const TavlonInitParams*>(param1));
    case TAVLON_RELEASE:
        return release_instance(handle);
    case TAVLON_VERSION:
        return TAVLON_VERSION_NUMBER;
    case TAVLON_PARSE_HEADERS:
        return parse_headers(static_cast<const TavlonFrame*>(param1), static_cast<TavlonStreamInfo*>(param2));
    case TAVLON_SET_POSTPROCESSING: {
        const int32_t* level = static_cast<const int32_t*>(param1);
        if (!level) {
            return TAVLON_REFUSED;
        }
        tavlon_note("pp %d\n", *level);
        decoder_instance* inst = tavlon_find_instance(handle);
        return inst ? set_postprocessing(inst, level) : TAVLON_REFUSED;
    }
    case TAVLON_DECODE:
    case TAVLON_DECODE_HEADERS: {
        const TavlonFrame* frame = static_cast<const TavlonFrame*>(param1);
        if (!frame) {
            return TAVLON_REFUSED;
        }
        // Tested before the lookup, so an empty frame answers TAVLON_OK for any nonzero handle and
        // decodes nothing.
        if (frame->length < 1) {
            return TAVLON_OK;
        }
        decoder_instance* inst = tavlon_find_instance(handle);
        if (!inst || !frame->bitstream) {
            return TAVLON_REFUSED;
        }
        return decode(inst, frame, static_cast<TavlonFrameInfo*>(param2), opcode == TAVLON_DECODE_HEADERS);
    }
    default:
        break;
    }

    decoder_instance* inst = tavlon_find_instance(handle);
    if (!inst) {
        return TAVLON_REFUSED;
    }
    mp4_state* st = inst->state;
    switch (opcode) {
    case TAVLON_SET_OUTPUT_FORMAT: {
        const TavlonInitParams* p = static_cast<const TavlonInitParams*>(param1);
        if (!p) {
            return TAVLON_REFUSED;
        }
        select_output_format(st, p->output_format);
        return TAVLON_OK;
    }
    case TAVLON_SET_ADJUSTMENT:
        st->output_last = nullptr;
        // Both parameters are integers carried in the pointers, so null simply means 0.
        picture_adjust_set(&st->adjust, as_int(param1), as_int(param2));
        return TAVLON_OK;
    case TAVLON_OPTION:
        return set_option(inst, as_int(param1), param2);
    case TAVLON_CONVERT_YUV:
    case TAVLON_CONVERT_YVU:
        return convert(inst, static_cast<const TavlonFrame*>(param1), static_cast<uint8_t*>(param2),
                       opcode == TAVLON_CONVERT_YVU);
    case TAVLON_RESET:
        // What the stream is (whether it reorders) stays; the references do
        // not: after a seek they belong to another time.
        st->references_since_reset = 0;
        st->newest_reference_shown = 0;
        st->picture_waiting = 0;
        st->reference_waiting = 0;
        return TAVLON_REFUSED;
    case TAVLON_FRAME_INFO:
        return frame_status(inst, static_cast<TavlonFrameStatus*>(param2));
    case TAVLON_REORDERS:
        reorder_from_here(st, as_int(param1) != 0);
        return TAVLON_OK;
    case TAVLON_SET_NOISE:
        // param2 is only a flag and param1 carries the level. Switching off keeps the stored
        // level; when the table has no noise_adder_set, the level is still stored.
        st->noise_on = param2 ? 1 : 0;
        if (st->noise_on) {
            st->noise.level = as_int(param1);
            if (funcs.noise_adder_set) {
                funcs.noise_adder_set(&st->noise, as_int(param1));
            }
        }
        return TAVLON_OK;
    default:
        return TAVLON_REFUSED;
    }
}

void tavlon_set_note_sink(TavlonNoteSink sink)
{
    note_sink.store(sink);
}

// vsnprintf cuts a note to 255 characters plus the terminator. A sink gets a pointer into this
// stack frame, so it must copy whatever it wants to keep after returning.
void tavlon_note(const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // Loaded once, so the pointer tested is the pointer called even if the sink is replaced in
    // between.
    const TavlonNoteSink sink = note_sink.load();
    if (sink) {
        sink(line);
    } else {
        std::fputs(line, stdout);
    }
}
