// The picture loop: the macroblocks of one coded picture whose header has
// been read, in one run, video packet by video packet, or partition by
// partition; then the border extension of the new reference, the length
// check, the display finishing step and the exchange of reference roles.
#pragma once

#include <cstdint>

struct bit_reader;
struct decoder_instance;
struct mp4_state;

enum picture_loop_result : int {
    PICTURE_DONE = 0,
    PICTURE_REPARSE = -1,     // the length check asks the driver for a re-parse
    PICTURE_REFUSED = -2,     // a picture kind this core does not decode yet; nothing changed
};

int picture_loop(decoder_instance* inst, uint8_t* output, int stride, int32_t render);

// Whether the picture loop decodes pictures of the header just read.
bool picture_supported(const mp4_state* st);

// Whether the B picture just read, packed with the reference after it,
// predicts from the older reference the decoder holds: it is the first B
// picture after that reference, so it lies at most half way between the
// two. Between the key frames of fast forward, or after a seek, the older
// reference is another picture, long before.
bool packed_b_predictable(const mp4_state* st);

// Calls by which a packed stream shows a picture late: as far as the
// encoder holds every picture back, and one more from a reference that
// waits for B pictures in frames of their own up to its placeholder, which
// shows it (that reference's call showed nothing).
int32_t packed_lateness(const mp4_state* st);

// Whether the stream shows its pictures in another order than it codes
// them: its layer header says low delay is off, a B picture came, or it
// packs its frames.
bool stream_reorders(const mp4_state* st);
// The container says the stream has B pictures from the next frame on (a key
// picture), or has none, where its headers said otherwise: that key picture
// waits for its B pictures as every reference of such a stream does, or
// shows itself at once.
void reorder_from_here(mp4_state* st, bool reorders);

// Chooses the frame whose interior the display steps show for the picture
// just read (packed mode, B pictures, references waiting for the B pictures
// before them).
void choose_display_source(mp4_state* st);

// Positions before macroblock number n become unavailable for prediction:
// the whole row above and the current row left of n.
void mark_unavailable(mp4_state* st, int32_t n);

// The vectors of an I picture's macroblocks are 0: B pictures take them as
// the co-located vectors of direct mode.
void clear_colocated_vectors(mp4_state* st);

// Repeats the edge samples of frame f's macroblock-aligned picture area into
// its 16 (luma) and 8 (chroma) sample border.
void extend_reference_edges(decoder_instance* inst, int frame);

// The length check of a frame: while the width of the time increment is
// still a guess (no video object layer header yet), a frame whose bits
// differ from its length by more than tolerance_bits asks for a re-parse
// with the next narrower width. Sets the state's resolution accordingly.
bool length_asks_reparse(mp4_state* st, const bit_reader* br, int64_t tolerance_bits);

// The check after a decoded picture, within 32 bits.
bool picture_length_asks_reparse(mp4_state* st, const bit_reader* br);

// The plain macroblock loop from the current macroblock on: until a start
// code or resync marker is ahead, or the macroblock count is reached.
void plain_macroblock_loop(decoder_instance* inst);
