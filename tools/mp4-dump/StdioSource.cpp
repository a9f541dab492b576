/*
 * Serves a file's bytes through one stdio stream: a read starts where the last read or seek left
 * it, and with no file open a read returns 0 bytes and a seek -1.
 */
#include "StdioSource.h"

#include <sys/stat.h>

#include "players/media/ReadRequest.h"

StdioSource::~StdioSource() {
    if (file_ != nullptr) std::fclose(file_);
}

bool StdioSource::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) return false;
    struct stat status;
    // On Linux fopen also opens a directory for reading, so the type is checked too.
    if (fstat(fileno(file_), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size_ = static_cast<uint64_t>(status.st_size);
    return true;
}

void StdioSource::read(ReadRequest& request) {
    const int32_t wanted = request.getRequestedSize();
    size_t got = 0;
    if (file_ != nullptr && wanted > 0 && request.getBuffer() != nullptr) {
        got = std::fread(request.getBuffer(), 1, static_cast<size_t>(wanted), file_);
    }
    // End of file and a read error both show only as a short count: 100 wanted with 30 left
    // returns 30, then 0.
    request.setReturnedSize(static_cast<int32_t>(got));
}

int64_t StdioSource::seekFromBeginning(int64_t position) {
    if (file_ == nullptr || fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) return -1;
    return position;
}

int64_t StdioSource::seekRelative(int64_t offset) {
    if (file_ == nullptr || fseeko(file_, static_cast<off_t>(offset), SEEK_CUR) != 0) return -1;
    // The new absolute position, not the offset: 8 on from 100 returns 108.
    return static_cast<int64_t>(ftello(file_));
}
