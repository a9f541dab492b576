// The decoder core's fuzz target: one input drives a fresh instance through a
// sequence of frames. The first bytes choose the picture size, the output
// format, the render flag, the opcode-11 switches and the codec version (311
// when flag bits 6 and 7 are both set, else 500); the rest is a sequence
// of frames, each a 16-bit big-endian length and its bytes, handed to the
// core as an exact-size copy. Every call must answer 0, 2 or 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec_test {

// Returns false when a call answered anything but 0, 2 or 3.
bool fuzzOneInput(const uint8_t* data, size_t size);

// Builds an input of the target's format from settings and frames.
std::vector<uint8_t> fuzzInput(int width, int height, uint8_t flags, const std::vector<std::vector<uint8_t>>& frames);

}  // namespace codec_test
