#ifndef ZEMB_PLAYERS_MEDIA_AVIINTEGRITYCHECK_H
#define ZEMB_PLAYERS_MEDIA_AVIINTEGRITYCHECK_H

#include <cstdint>
#include <memory>
#include <string>

class AVIChunk;

// Checks that an AVI file can be played: a readable header and index, and
// single video frames that read back at their index entries.
class AviIntegrityCheck {
public:
    virtual ~AviIntegrityCheck() = default;
    // Returns normally when the file has a header chunk and an index chunk,
    // with the file open and the index filled; throws AviException otherwise.
    virtual void checkFile(const std::string& fileName) = 0;
    // The chunk of a video frame of the file checked last, without its
    // buffer (which is back in the pool); throws AviException when it
    // cannot be read at its entry.
    virtual std::unique_ptr<AVIChunk> readFrame(int32_t frame) = 0;
};

#endif
