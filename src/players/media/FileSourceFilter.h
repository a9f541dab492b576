#ifndef ZEMB_PLAYERS_MEDIA_FILESOURCEFILTER_H
#define ZEMB_PLAYERS_MEDIA_FILESOURCEFILTER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "players/media/SourceFilter.h"

// Bytes read in the place of the file's own from `at` on: a repaired view
// of a damaged file (AviLostStart) that leaves the file as it is.
struct SourcePatch {
    int64_t at = 0;
    std::string bytes;
};
using SourcePatches = std::shared_ptr<const std::vector<SourcePatch>>;

// A byte source over a file read by positioned reads (a seek only moves
// the position the next read starts at). The size is measured
// when the file is opened. A file that cannot be opened (or is a folder) is
// not reported: the source then delivers nothing.
//
// seekFromBeginning outside 0 to the size throws SourceFilterException
// "seekOutOfRange"; seekRelative to a target outside 0 to the size answers 0
// and changes nothing. A read error (not the end of the file) throws.
class FileSourceFilter : public SourceFilter {
public:
    FileSourceFilter();
    FileSourceFilter(Filter* inputFilter, int32_t maxBufferSize, bool bufferReads);
    ~FileSourceFilter() override;

    int64_t seekFromBeginning(int64_t position) override;
    int64_t seekRelative(int64_t offset) override;
    // A request above the file size is lowered to it, in the request itself.
    void readSource(ReadRequest& request) override;
    // The file's size as it was opened (0 without a file): the reads and
    // seeks keep within it, and the walks over a movie ask for it at every
    // look, so it is measured once.
    int64_t getSize() override;
    // Opens the file for reading ("rb"), closing one open before; starts at
    // its first byte without buffered bytes.
    void open(const std::string& fileName) override;
    void close() override;

    bool isOpen() const { return file_ != nullptr; }
    // Reads deliver the patches' bytes in the place of the file's, until the
    // next open or close; patches beyond the file's size are cut to it.
    void setPatches(SourcePatches patches);
    const SourcePatches& getPatches() const { return patches_; }

protected:
    int64_t nextSourceByte() override { return filePosition_; }

private:
    int64_t moveFileTo(int64_t position);
    void applyPatches(unsigned char* bytes, int64_t from, int64_t count) const;

    std::FILE* file_ = nullptr;
    int64_t filePosition_ = 0;
    int64_t fileSize_ = 0;
    SourcePatches patches_;
};

#endif
