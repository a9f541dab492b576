// The decoder core's fuzz target: one input drives a fresh instance through a
// sequence of frames. The first five bytes choose the picture size (the low
// 10 bits of the big-endian words at 0 and 2), the output format, the render
// flag, the opcode-11 switches and the codec version (flag bits 6 and 7: 0
// gives 500, 1 gives 412, 2 gives 450, 3 gives 311, the versions the player
// uses); the top 6 bits of byte 2, when not 0, an output format code set
// through opcode 4 (code % 16), and the top 6 bits of byte 0 a
// post-processing level (scaled to 0-100; 0 leaves the default). The rest is
// a sequence of frames, each a 16-bit big-endian length and its bytes, handed
// to the core as an exact-size copy. Every call must answer 0, 2 or 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec_test {

// Returns false when a call answered anything but 0, 2 or 3.
bool fuzzOneInput(const uint8_t* data, size_t size);

// Builds an input of the target's format from settings and frames.
std::vector<uint8_t> fuzzInput(int width, int height, uint8_t flags, const std::vector<std::vector<uint8_t>>& frames);

// The session target: a whole life of an instance with every caller setting.
// Header (10 bytes): width, height and flags as above (the size bits only),
// then the output format
// code (byte % 16, through opcode 4: 0, 14 and 15 are unknown codes), the
// post-processing level (byte % 101), the extras, the noise level and the
// picture adjustment value. Extras: bits 0-1 the output stride (0, W + 1,
// W + 16, 2 W), bit 2 noise on, bit 3 picture adjustment (opcode 7, all three
// settings), bit 4 the caller's own buffers (opcodes 0 and 1), bit 5 every
// third frame through opcode 12 (headers only), bit 6 opcodes 13 and 14 after
// the frames, bit 7 the frame type overlay. Then records, each a 16-bit
// big-endian word: below 0x8000 a frame of that many bytes; 0x8000 | 0 a new
// init (5 bytes: width, height and flags; the settings of the header are
// applied again), | 1 opcode 16 (reset), | 2 a repeat frame, | 3 a second
// instance beside the first one (5 bytes as for | 0) that takes the frames
// that follow, under its own handle. Only the first four init records (| 0 and
// | 3) of an input are carried out; later ones are skipped. The output of each call holds exactly the
// bytes the core asks for (output_buffer_bytes), so any write past them shows.
bool fuzzSession(const uint8_t* data, size_t size);

struct SessionSettings {
    int width = 176;
    int height = 144;
    uint8_t flags = 0x04;
    uint8_t format = 3;
    uint8_t postprocessing = 0;
    uint8_t extras = 0;
    uint8_t noise = 0;
    uint8_t adjustment = 0;
};

// Builds a session input: the header of the settings, then the records as given
// (see sessionFrames and sessionInit).
std::vector<uint8_t> sessionInput(const SessionSettings& settings, const std::vector<std::vector<uint8_t>>& records);
// The records of frames.
std::vector<std::vector<uint8_t>> sessionFrames(const std::vector<std::vector<uint8_t>>& frames);
// The record of a new init (second: a second instance) with a size and flags.
std::vector<uint8_t> sessionInit(int width, int height, uint8_t flags, bool second = false);

}  // namespace codec_test
