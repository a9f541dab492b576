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

// A movie's header and then `count` empty chunks of one kind ("01wb" or
// "00dc"), with or without its index; after empty pictures come three short
// sound chunks. The reader of the other kind passes the empty chunks all at
// once, and they wait for theirs: the files that once took hundreds of MB.
std::string emptyChunksMovie(const std::string& fourCC, int count, bool indexed);

// A named input of a fuzz target, for its seed corpus and its seeds test.
struct Seed {
    std::string name;
    std::string input;
};

// The target's empty-chunk seeds: sound, sound with its index, pictures.
std::vector<Seed> emptyChunkSeeds();

// Files of the extended format of `parts` small hostile parts each
// (riff_test::manyPartsMovie): a picture chunk that claims 4 GB in each,
// empty parts, damaged form headers, forms and movi lists of size 0. Their
// open once grew with the square of the parts.
std::vector<std::string> manyPartsMovies(int parts);

// The target's seeds of them, 20,000 parts each.
std::vector<Seed> manyPartSeeds();

}  // namespace avi_fuzz
