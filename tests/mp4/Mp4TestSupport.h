// Reading box trees in the MP4 tests, and the generated test clips.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mp4/Mpeg4Atom.h"

class Mpeg4AtomFactory;

namespace mp4_test {

struct TreeRead {
    std::unique_ptr<RootAtom> root;
    // Everything the reader and the boxes wrote to their log stream.
    std::string log;
    // The exception that ended the reading, if one did.
    bool failed = false;
    std::string errorType;
    std::string errorId;
    std::string errorMessage;
};

// Reads bytes as a whole file (maxRead > 0: the source answers in pieces of
// at most that many bytes; `configure` may change the reader's limits). The
// root keeps what was read before a failure.
TreeRead readTree(const std::string& bytes, int32_t maxRead = 0,
                  const std::function<void(Mpeg4AtomFactory&)>& configure = {});

// The path of a clip of tests/fixtures/make-mp4.sh, made first when it is
// missing; empty (with a message) when it could not be made.
std::string clipPath(const std::string& name);
std::string readFile(const std::string& path);

// The log without the trace line that every "stsz" with entries writes.
std::string withoutSizeTrace(const std::string& log);

// One entry of an edit list: a media time of -1 is an empty edit.
struct EditEntry {
    uint64_t duration = 0;
    int64_t mediaTime = 0;
};

// A clip (boxes of 32-bit sizes) with the edit list of its track-th track
// (from 0) replaced by one of that version and those entries: the boxes
// around it grow or shrink to match, and chunk offsets past it move along.
std::string withEditList(const std::string& file, size_t track, uint8_t version,
                         const std::vector<EditEntry>& entries);

// The bytes of the index-th box of that type in file order (from 0; the
// walk goes into every box that holds boxes, the sample description and its
// MPEG-4 sample entries included); empty when there is none.
std::string boxOf(const std::string& file, const std::string& type, size_t index = 0);
// The file (boxes of 32-bit sizes) with that box replaced by `replacement`:
// the boxes around it grow or shrink to match, and chunk offsets past it
// move along. The file unchanged when it has no such box.
std::string withBox(const std::string& file, const std::string& type, size_t index, const std::string& replacement);

// The file with the size field of that box written over, or its bytes
// after its header all zero (the boxes around it unchanged, as damage
// leaves them). The file unchanged when it has no such box.
std::string withBoxSize(const std::string& file, const std::string& type, size_t index, uint32_t size);
std::string withZeroedBox(const std::string& file, const std::string& type, size_t index);
// The file with the bytes after that box's header changed by `damage`, which
// keeps their number (the boxes around it unchanged). The file unchanged
// when it has no such box.
std::string withDamagedPayload(const std::string& file, const std::string& type, size_t index,
                               const std::function<void(std::string& payload)>& damage);
// A file whose movie box comes first, with its movie box moved after the
// boxes that follow it (as a writer without "faststart" leaves it), its
// chunk offsets moved along.
std::string withMovieBoxLast(const std::string& file);

// Damage to the index-th samples-to-chunk table ("stsc") that keeps its
// size: its bytes after the header zeroed (no entries), its entries zeroed
// with their count kept, the first entry's samples per chunk 0 or doubled,
// or the first chunks out of order (the third entry's first chunk 1, or
// with fewer entries the first entry's 2).
enum class ChunkRunsDamage { zeroed, entriesZeroed, noSamplesPerChunk, moreSamplesPerChunk, firstChunksOutOfOrder };
std::string withChunkRunsDamaged(const std::string& file, size_t index, ChunkRunsDamage damage);

// The file with the duration of the track-th media header ("mdhd", from 0)
// written over: a version-1 header (64-bit times) takes the version-0 one's
// place, its other fields kept.
std::string withMediaDuration(const std::string& file, size_t track, uint64_t duration);

// The first box of that type anywhere below the root, or null.
Mpeg4Box* find(const Mpeg4Box& root, const std::string& type);

// The pictures ffmpeg decodes from a file's first video stream (ffprobe's
// count); 0 where it decodes none.
size_t ffmpegPictures(const std::string& path);
// The big-endian 32-bit number at `at`.
uint32_t wordAt(const std::string& bytes, size_t at);

}  // namespace mp4_test
