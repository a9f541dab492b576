#ifndef ZEMB_PLAYERS_MEDIA_AVIHEADERPARSER_H
#define ZEMB_PLAYERS_MEDIA_AVIHEADERPARSER_H

#include <cstdint>

class HeaderChunk;

// Reads the streams of an AVI file out of the bytes of its header chunk.
// It looks only at the bytes the chunk holds: a chunk or list that claims
// more than that ends the walk, and a stream header or format cut short
// reads its missing fields as 0.
class AviHeaderParser {
public:
    // Walks the RIFF structure from the start of the chunk's buffer (its
    // payload size is the count of bytes read) up to the "movi" FourCC. When
    // it meets the movi list, the chunk's payload size becomes the position
    // after that FourCC less 8 (so its total size is the movi data start),
    // its movi size is set and the "hdrl" list met before is parsed. Without
    // a movi list the chunk keeps its size and holds no streams. True when
    // the walk met the movi list. Otherwise `needed`, when given, receives
    // how many bytes from the start the walk needs to go on: those up to the
    // end of the next list header. A movi list header that is damaged
    // (zeros, or a data chunk in its place after the header list) is met at
    // the first data chunk after it, with a movi size of 0 (unknown).
    bool parseRiff(HeaderChunk& header, int64_t* needed = nullptr) const;
    // Replaces the chunk's stream records by those of the "hdrl" list bytes.
    // A video stream's frame rate is its stream header's rate over its
    // scale; where those give none a movie can have (none at all, more than
    // 1000 a second or less than one a day), the main header's picture time
    // where it gives one, else 25 (a rate or scale of 0, or more than 1000
    // a second), or the stream header's own (pictures more than a day
    // apart, which the play model refuses).
    void parseHeaderList(const unsigned char* bytes, int64_t length, HeaderChunk& header) const;

private:
    // A list header: FourCC, size and list type.
    static constexpr int64_t kListHeader = 12;

    // The form type of a RIFF form whose type stands at `at`.
    void stepOverFormType(const unsigned char* data, int64_t at) const;
    // Where the header list whose contents start at `start` ends, its size
    // saying `statedEnd`, within the `n` bytes held; the position less than
    // 0 (negated) up to which bytes must be held to tell.
    int64_t headerListEnd(const unsigned char* data, int64_t start, int64_t statedEnd, int64_t n) const;
    void logHeaderListEnd(int64_t start, int64_t statedEnd, int64_t end, const char* where) const;
    // Logs a chunk after the header list whose size leads to the movi list
    // but whose name is no padding's (a renamed "JUNK").
    void tellRenamedPadding(const unsigned char* fourCC, int64_t at) const;
    // After the header list, at byte `at` of the `n` bytes held: when a
    // damaged name, a data chunk or a chunk that claims more than the bytes
    // held stands there, and an intact movi list header lies among the bytes
    // from `paddingFrom` (the payload of the chunk stepped over last) on
    // (before the first data chunk, after a damaged name), the size of the
    // padding before it was damaged: the movi list is taken there, and the
    // header list is parsed; false when that is not so.
    bool takeMisplacedMoviList(HeaderChunk& header, int64_t at, int64_t n, int64_t paddingFrom,
                               const unsigned char* headerList, int64_t headerListLength) const;
    // After the header list, at byte `at` of the `n` bytes held: when a
    // damaged name or a data chunk stands there, the movie data is taken to
    // start at the first data chunk from there on (its size unknown), and
    // the header list is parsed; false when that is not so.
    bool takeDamagedMoviList(HeaderChunk& header, int64_t at, int64_t n, const unsigned char* headerList,
                             int64_t headerListLength) const;
    // `number` is the stream's number among all stream headers.
    void parseStreamHeader(const unsigned char* bytes, int64_t length, int64_t at, int32_t number,
                           HeaderChunk& header, int* kind) const;
    // The stream format at `at` ends at `length`, where the walk takes it to
    // end.
    void parseStreamFormat(const unsigned char* bytes, int64_t length, int64_t at, HeaderChunk& header,
                           int kind) const;
    // Where the chunk at `at` of a stream list that ends at `streamListEnd`
    // (-1 outside one) ends: where its size says, unless that is damaged;
    // then where `ownSize`, the size its contents give (-1: none), says,
    // else at the list's end where that is sound.
    int64_t chunkEnd(const unsigned char* bytes, int64_t length, int64_t at, int64_t streamListEnd,
                     int64_t ownSize = -1) const;
    // The extended format's chunks: a stream's super index ("indx", of the
    // stream of that kind read last) and the extended header ("dmlh").
    void parseExtendedChunk(const unsigned char* bytes, int64_t length, int64_t at, HeaderChunk& header,
                            int kind) const;
};

#endif
