#ifndef ZEMB_PLAYERS_MEDIA_AVIEXTENDEDINDEX_H
#define ZEMB_PLAYERS_MEDIA_AVIEXTENDEDINDEX_H

#include <cstdint>
#include <string>
#include <vector>

#include "players/media/AviRiffParts.h"
#include "players/media/HeaderChunk.h"

class IndexAVI;

// The frame index of an AVI file of the extended format, read from its
// standard index chunks ("ix00", "ix01", ...): each stream's super index
// ("indx" in its stream header list) names them, and each of them names
// the chunks of its stream in one stretch of the file, in every RIFF part.
//
// Everything read is checked before it is used, and the index is taken
// only when all of it holds: a super index of standard index chunks; each
// standard index chunk within the file, of the stream's kind, its entry
// count within its bytes; each chunk it names inside the movie data of a
// RIFF part, after the one before it and not overlapping it; for a few of
// them in each standard index chunk, a chunk header of the stream's kind
// and of the entry's size at that place; and a picture named in every
// part. Otherwise nothing is taken and getDamage says what failed: the
// movie's chunks are then read instead.
class AviExtendedIndex {
public:
    // Reads the file through `read`; its movie data are `parts`.
    AviExtendedIndex(AviByteReader read, int64_t fileSize, std::vector<AviMoviPart> parts);

    // The entries of a super index ("indx" payload of `size` bytes): as many
    // as it says are in use and its bytes hold; none when it is no index of
    // standard index chunks.
    static std::vector<AviSuperIndexEntry> superIndexEntries(const unsigned char* payload, int64_t size);

    // Replaces the entries of the index by those of the played video stream
    // and sound stream of the header; false, with the index unchanged, when
    // the standard index chunks are missing or damaged.
    bool fill(HeaderChunk& header, IndexAVI& index);
    // What made the last fill fail, in words; empty when it did not.
    const std::string& getDamage() const { return damage_; }

private:
    struct Entry {
        int64_t position;
        int32_t size;
        bool key;
    };

    // Every chunk the standard index chunks of one stream name, in file order.
    bool readStream(const std::vector<AviSuperIndexEntry>& superIndex, const AviPlayedStreams& played, bool video,
                    std::vector<Entry>* entries);
    bool readStandardIndex(const AviSuperIndexEntry& reference, const AviPlayedStreams& played, bool video,
                           std::vector<Entry>* entries);
    // Takes `count` entries of 8 bytes whose offsets count from `base`.
    bool takeEntries(const unsigned char* bytes, int64_t count, int64_t base, std::vector<Entry>* entries);
    // Whether the chunk headers at a few of the entries from `first` on are
    // of the stream's kind and of the entry's size.
    bool chunksStandWhereNamed(const std::vector<Entry>& entries, size_t first, bool video);
    // The part whose movie data hold the chunk; -1 for none.
    int32_t partHolding(int64_t position, int64_t size) const;
    bool fail(const std::string& why);

    AviByteReader read_;
    int64_t fileSize_;
    std::vector<AviMoviPart> parts_;
    std::string damage_;
};

#endif
