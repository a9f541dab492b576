#ifndef ZEMB_PLAYERS_MEDIA_AVIEXTENDEDINDEX_H
#define ZEMB_PLAYERS_MEDIA_AVIEXTENDEDINDEX_H

#include <cstdint>
#include <string>
#include <vector>

#include "players/media/AviByteBlock.h"
#include "players/media/AviRiffParts.h"
#include "players/media/HeaderChunk.h"

// One data chunk as an index names it: the file position of its header,
// its payload size and its index flags (16: a key frame).
struct AviIndexedChunk {
    int64_t position;
    int32_t size;
    uint32_t flags;
};

// The chunks of the played video stream and sound stream in one RIFF part,
// each list in file order.
struct AviPartChunks {
    std::vector<AviIndexedChunk> pictures;
    std::vector<AviIndexedChunk> sounds;
};

// The frame index of an AVI file of the extended format as its standard
// index chunks ("ix00", "ix01", ...) give it, part by part: each stream's
// super index ("indx" in its stream header list) names them, and each of
// them names the chunks of its stream in one stretch of the file.
//
// Everything read is checked before it is used. A standard index chunk is
// taken when it lies within the file after the standard index of its
// stream taken before it (so no byte is read twice, however many the super
// index names), is an index of its stream's chunks, counts
// no more entries than its bytes hold, names only chunks inside the movie
// data of a part, after the chunk before and not overlapping it, and holds,
// for its first, middle and last entry, a chunk header of the stream's kind
// and of the entry's size. One that fails a check taints the part it lies
// in, and the one after it is looked for past it; where the stream's
// indexes taken before and after it name chunks of one part, that part is
// tainted too (the chunks between may be the failed one's). A part is indexed by them when nothing taints it and, for each
// stream, the chunks they name there are all it holds (a look at the chunk
// headers before the first one named and after the last one: a count that
// was cut leaves chunks out), and no chunk of one stream overlaps one of
// the other. Any other part (its index damaged or past the end of a file
// cut short) is read by its chunks instead.
class AviExtendedIndex {
public:
    // Reads the file through `read`; its movie data are `parts`.
    AviExtendedIndex(AviByteReader read, int64_t fileSize, std::vector<AviMoviPart> parts);

    // The entries of a super index ("indx" payload of `size` bytes): as many
    // as it says are in use and its bytes hold; none when it is no index of
    // standard index chunks.
    static std::vector<AviSuperIndexEntry> superIndexEntries(const unsigned char* payload, int64_t size);

    // Reads the standard index chunks of the header's played video stream
    // and sound stream.
    void read(HeaderChunk& header);
    // Whether they index part `part` whole.
    bool indexes(size_t part) const { return damage_[part] < 0; }
    // The chunks they name in part `part`.
    const AviPartChunks& chunksOf(size_t part) const { return chunks_[part]; }
    // Why they do not index part `part`, in words; empty when they do.
    const std::string& damageOf(size_t part) const;

private:
    // A stream's kind and which of its chunks are played.
    struct Stream {
        bool video;
        AviPlayedStreams played;
    };

    void readStream(const std::vector<AviSuperIndexEntry>& superIndex, const Stream& stream);
    // Reads one standard index chunk into `taken`, its chunks after `last`
    // (the stream's chunk taken before them, or null); the reason when it is
    // damaged, else empty and in `end` where the index chunk ends.
    std::string readStandardIndex(const AviSuperIndexEntry& reference, const Stream& stream,
                                  const AviIndexedChunk* last, std::vector<AviIndexedChunk>* taken, int64_t* end);
    // Takes `count` entries of 8 bytes whose offsets count from `base`,
    // after `last`; false when one names a chunk outside the movie data of
    // a part, or one that starts before the end of the chunk before it.
    bool takeEntries(const unsigned char* bytes, int64_t count, int64_t base, const AviIndexedChunk* last,
                     std::vector<AviIndexedChunk>* taken);
    // Whether the chunk headers at a few of the entries are of the stream's
    // kind and of the entry's size.
    bool chunksStandWhereNamed(const std::vector<AviIndexedChunk>& entries, bool video);
    // Marks every part in which the stream has chunks that its standard
    // indexes leave out.
    void checkCoverage(const Stream& stream);
    // The position of a chunk of the stream in [from, to) of the part's
    // movie data that ends at `end`, looked for among the chunk headers from
    // `from` on (a few of them, ending at an index chunk); -1 when none is
    // met.
    int64_t streamChunkBetween(int64_t from, int64_t to, int64_t end, const Stream& stream);
    // Marks every part in which a picture and a sound chunk overlap.
    void checkStreamsApart();
    // The part whose movie data hold the bytes [position, position + size);
    // -1 for none.
    int32_t partHolding(int64_t position, int64_t size) const;
    // Taints the part, keeping the first reason met.
    void taint(int32_t part, const std::string& why);
    // Taints every part that is not tainted yet.
    void taintAll(const std::string& why);
    static std::string partName(size_t part, size_t parts);
    // Copies the few bytes at `position` (a header), from a block of the
    // file read for many such looks; false when the file does not hold them.
    bool look(int64_t position, unsigned char* bytes, int64_t count);

    AviByteReader read_;
    int64_t fileSize_;
    AviByteBlock looks_;
    std::vector<AviMoviPart> parts_;
    std::vector<AviPartChunks> chunks_;
    // For each part, the reason in `reasons_` why it is not indexed; -1 for
    // none. (A hostile file of thousands of parts shares a few reasons.)
    std::vector<int32_t> damage_;
    std::vector<std::string> reasons_;
};

#endif
