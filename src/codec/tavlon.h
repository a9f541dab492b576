// The single entry of the video decoder core: tavlon(handle, opcode, param1,
// param2). Every service is one opcode; its arguments travel through two
// untyped parameters that point at the parameter blocks below (or carry a
// small integer as intptr_t). Results: 0 done, 2 refused, 3 no picture
// decoded; opcode VERSION answers the version number instead.
//
// The core keeps its instances in one process-wide list without a lock: all
// calls, for all instances, must come from one thread at a time.
#pragma once

#include <cstdint>

enum TavlonOpcode : int32_t {
    TAVLON_MEMORY_SIZES = 0,
    TAVLON_INIT = 1,
    TAVLON_RELEASE = 2,
    TAVLON_SET_POSTPROCESSING = 3,
    TAVLON_SET_OUTPUT_FORMAT = 4,
    TAVLON_DECODE = 5,
    TAVLON_SET_ADJUSTMENT = 7,
    TAVLON_VERSION = 8,
    TAVLON_OPTION = 11,
    TAVLON_DECODE_HEADERS = 12,
    TAVLON_CONVERT_YUV = 13,
    TAVLON_CONVERT_YVU = 14,
    TAVLON_PARSE_HEADERS = 15,
    TAVLON_RESET = 16,
    TAVLON_FRAME_INFO = 17,
    TAVLON_SET_NOISE = 18,
    // From the next frame on (a key picture) the stream reorders (param1
    // nonzero: B pictures come) or shows its pictures in the order it codes
    // them (param1 0), as the container says, where the headers the core was
    // given say otherwise (parts joined without coding again keep only the
    // first part's headers).
    TAVLON_REORDERS = 19,
};

enum TavlonResult : int32_t {
    TAVLON_OK = 0,
    TAVLON_REFUSED = 2,
    TAVLON_NO_PICTURE = 3,
};

constexpr int32_t TAVLON_VERSION_NUMBER = 20020322;
// The most calls by which a picture is shown late (TavlonFrameStatus::shown_late).
constexpr int32_t TAVLON_MAX_SHOWN_LATE = 7;
// The largest picture an instance is made for, in pixels each way.
constexpr int32_t TAVLON_MAX_PICTURE_SIDE = 4096;

// Output formats of opcode 4 and of TavlonInitParams::output_format.
enum TavlonOutputFormat : int32_t {
    TAVLON_FORMAT_YUY2 = 1,
    TAVLON_FORMAT_UYVY = 2,
    TAVLON_FORMAT_PLANAR_UV = 3,
    TAVLON_FORMAT_RGB32_BOTTOM_UP = 4,
    TAVLON_FORMAT_RGB32 = 5,
    TAVLON_FORMAT_RGB24_BOTTOM_UP = 6,
    TAVLON_FORMAT_RGB24 = 7,
    TAVLON_FORMAT_RGB555_BOTTOM_UP = 8,
    TAVLON_FORMAT_RGB555 = 9,
    TAVLON_FORMAT_RGB565_BOTTOM_UP = 10,
    TAVLON_FORMAT_RGB565 = 11,
    TAVLON_FORMAT_USER_PLANES = 12,
    TAVLON_FORMAT_PLANAR_VU = 13,
    TAVLON_FORMAT_ARGB_BOTTOM_UP = 14,
};

// Opcodes 0, 1 and 4. Buffers are the caller's (state non-null) or, when
// state is null, allocated by the core, which then ignores every buffer field.
struct TavlonInitParams {
    int32_t width;
    int32_t height;
    int32_t output_format;
    int32_t time_increment_resolution;  // used until a video object layer supplies one; outside 1..65535: 15
    int32_t codec_version;              // 311, 412, 450, 500, ... (0 for an unknown four-character code)
    int32_t build;
    int32_t reserved;
    int32_t bframe_buffering;           // nonzero: keep the second picture of a packed frame for the next call
    int32_t noise;                      // nonzero: noise adder on from the start
    void* reference_frame[3];           // TavlonMemorySizes::frame bytes each
    void* display_frame;                // TavlonMemorySizes::frame bytes
    void* state;                        // TavlonMemorySizes::state bytes
    void* tables;                       // TavlonMemorySizes::tables bytes
    void* bit_reader;                   // TavlonMemorySizes::bit_reader bytes
    void* instance;                     // TavlonMemorySizes::instance bytes
};

// Written by opcode 0: byte sizes of the eight buffers, in the order of the
// buffer fields of TavlonInitParams.
struct TavlonMemorySizes {
    uint32_t frame[4];
    uint32_t state;
    uint32_t tables;
    uint32_t bit_reader;
    uint32_t instance;
};

// Opcodes 5, 12, 13, 14 and 15.
struct TavlonFrame {
    void* output;              // the caller's output picture, or null
    const uint8_t* bitstream;  // the compressed frame
    int32_t length;            // its length in bytes
    int32_t render;            // nonzero: convert the decoded picture into the output
    int32_t stride;            // output row stride in pixels; 0: the picture width
};

// Written by opcodes 5 and 12 when param2 is not null.
struct TavlonFrameInfo {
    int32_t intra;             // 1 when the last picture header read was an I picture
    int32_t* quant_store;      // quantiser of macroblock (0, 0); rows of row_stride entries
    int32_t row_stride;
};

// Written by opcode 15 (zeroed first).
struct TavlonStreamInfo {
    int32_t width;
    int32_t height;
    int32_t reserved0;
    int32_t time_increment_resolution;
    int32_t codec_version;     // from user data, 263 after a short video header
    int32_t build;
    int32_t packed;            // 1 when user data flagged packed frames
    int32_t interlaced;        // 1 when the video object layer codes interlaced pictures (which are not decoded)
    int32_t reserved[9];
};

// Written by opcode 17 (zeroed first).
struct TavlonFrameStatus {
    int32_t stream_changed;    // 1: the call's frame began another stream (a layer header unlike the last one):
                               // what was learnt of the last one's B pictures and packing is forgotten
    int32_t packed;            // 1: the stream packs a reference and the B picture before it into one frame
    int32_t reference_held;    // 1: the newest reference waits to be shown; a repeat frame (0x7F) shows it
    int32_t picture_type;      // 0 I, 1 P, 2 B, 3 S
    int32_t shown_late;        // calls by which the picture the last call showed is late (0..TAVLON_MAX_SHOWN_LATE):
                               // its time is that of the call so many calls before
    int32_t pictures_decoded;
    int32_t vop_coded;
    int32_t reorders;          // 1: the stream shows its pictures in another order than it codes them
    int32_t picture_waiting;   // 1: a picture of the last frame waits to be shown; a repeat frame (0x7F) shows it,
                               // shown_late calls late (no frame counted), and the next other frame gives it up
    int32_t reference_waits;   // 1: the last call decoded a reference of a packed stream and answered 3, showing
                               // nothing: the B pictures before it come in frames of their own, then its
                               // placeholder shows it (no frame was refused)
};

// Written at the output address for output format 12: the decoder's own planes.
struct TavlonUserPlanes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int32_t y_stride;
    int32_t uv_stride;
};

int32_t tavlon(uint32_t handle, int32_t opcode, void* param1, void* param2);

// The core's notes (the post-processing level set, an instance released, a
// damaged block of the older variant): each a line of text with its line
// break. They go to standard output until a sink is set; the player hands
// them to its log, so that the terminal keeps what the user is told. Null
// sets standard output again. A sink may be called from any thread that
// calls the core.
using TavlonNoteSink = void (*)(const char* line);
void tavlon_set_note_sink(TavlonNoteSink sink);
