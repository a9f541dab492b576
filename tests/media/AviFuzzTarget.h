// The fuzz target of the AVI reader: the chain the play model reads a
// movie through (byte source, chunk filter, index filter, frame index) and
// the sound timing, over one input of arbitrary bytes. The first byte
// chooses how the source reads (block size, buffered reads) and whether the
// chunk filter jumps to the index; the rest is the file. The target answers
// false when it finds the reader's answer inconsistent (a chunk whose
// payload lies outside its buffer, an alignment outside the audio entries);
// a crash or an exception other than the program's own ends the run by
// itself. The libFuzzer driver lives in tools/avi-fuzz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace avi_fuzz {

bool aviReader(const uint8_t* data, size_t size);

// The input of the target: the mode byte and the file.
std::string input(uint8_t mode, const std::string& file);

// Files no encoder writes, made by the tests' RIFF writer: every kind of
// chunk the reader knows, odd sizes, damaged and lying indexes, truncation.
std::vector<std::string> malformedCorpus();

}  // namespace avi_fuzz
