// The fuzz target of the MP4 box reader and the sample tables. It reads one
// input of arbitrary bytes as an MP4 file twice (from a source that answers
// whole reads and from one that answers in pieces of 7 bytes), writes the
// tree out as the dump tool does and asks every track for its attributes.
// Then it opens the input as the player does, through the atom filter, and
// reads the samples of every track through the play and trick-play track
// readers. It answers false when the reading breaks an invariant: a box or
// descriptor outside its parent or the file, a parent link that is wrong,
// two readings that differ, a sample table whose rows point outside it, a
// reader that delivers bytes other than the file's at the sample's place, a
// unit without its zero padding, or an exception from a reader of a table
// that was accepted. Last it opens the input with the MP4 media models and
// plays it to the end, after moves and by key samples both ways; the play
// model may refuse the input at open, and once open a move must deliver the
// picture moved to. All this again with the input's tracks repeated, so
// that the rows of many tracks meet the file's row budget. An exception
// other than the program's own ends the run by itself. The libFuzzer
// driver is tools/mp4-fuzz; its findings go to tools/mp4-fuzz/seeds, which
// the FuzzSeeds test runs with the generated clips.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mp4_fuzz {

bool boxReader(const uint8_t* data, size_t size);

}  // namespace mp4_fuzz
