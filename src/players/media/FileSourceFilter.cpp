/*
 * Delivers a file's bytes to the media chain with positioned reads, keeping its own position and
 * the size measured at opening. Opening closes the previous file first; a read lowers an oversized
 * request, fills the request's buffer, lays any patches over the bytes and only then advances the
 * position. Seeks try to stay inside buffered bytes, and otherwise move the position and drop the
 * buffer.
 */
#include "players/media/FileSourceFilter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "framework/ZembException.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilterException.h"
#include "players/media/MediaException.h"

FileSourceFilter::FileSourceFilter() { setClassType("FileSourceFilter"); }

FileSourceFilter::FileSourceFilter(Filter* inputFilter, int32_t maxBufferSize, bool bufferReads)
    : SourceFilter(inputFilter, maxBufferSize, bufferReads) {
    setClassType("FileSourceFilter");
}

FileSourceFilter::~FileSourceFilter() { close(); }

void FileSourceFilter::open(const std::string& fileName) {
    // Closing first means that a failed open leaves the source empty, not still reading the
    // earlier file.
    close();
    // The "e" sets close-on-exec, so a started program does not inherit the descriptor.
    std::FILE* file = std::fopen(fileName.c_str(), "rbe");
    if (file == nullptr) return;
    struct stat status {};
    // Opening a folder for reading can succeed on Linux, so the kind is checked here.
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return;
    }
    file_ = file;
    fileSize_ = static_cast<int64_t>(status.st_size);
}

void FileSourceFilter::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    filePosition_ = 0;
    fileSize_ = 0;
    patches_.reset();
    dropBuffer();
}

void FileSourceFilter::setPatches(SourcePatches patches) {
    patches_ = std::move(patches);
    // Bytes read before from the file's own are read again.
    dropBuffer();
}

void FileSourceFilter::applyPatches(unsigned char* bytes, int64_t from, int64_t count) const {
    if (patches_ == nullptr) return;
    for (const SourcePatch& patch : *patches_) {
        // Only the overlap of patch and read is copied. A read of 50 bytes from 100 and a 20-byte
        // patch at 140 give start 140 and end 150: 10 bytes go to offset 40. Where patches
        // overlap, the later one in the list wins.
        const int64_t start = std::max(from, patch.at);
        const int64_t end = std::min(from + count, patch.at + static_cast<int64_t>(patch.bytes.size()));
        if (start >= end) continue;
        std::memcpy(bytes + (start - from), patch.bytes.data() + (start - patch.at), static_cast<size_t>(end - start));
    }
}

int64_t FileSourceFilter::getSize() { return file_ != nullptr ? fileSize_ : 0; }

void FileSourceFilter::readSource(ReadRequest& request) {
    request.setReturnedSize(0);
    int32_t wanted = request.getRequestedSize();
    if (file_ == nullptr || wanted <= 0 || request.getBuffer() == nullptr) return;
    // The limit is the whole size, not what is left after the position. In a 1000-byte file at
    // position 900, a request for 4096 becomes 1000, and the loop ends with 100 bytes returned.
    if (wanted > fileSize_) {
        wanted = static_cast<int32_t>(fileSize_);
        request.setRequestedSize(wanted);
    }
    // Positioned reads: the file position is ours, so a seek costs no call.
    const int fd = fileno(file_);
    int64_t got = 0;
    // One call may deliver fewer bytes than asked, so reading goes on until the request is full or
    // the file ends.
    while (got < wanted) {
        const ssize_t n = ::pread(fd, request.getBuffer() + got, static_cast<size_t>(wanted - got),
                                  static_cast<off_t>(filePosition_ + got));
        if (n < 0 && errno == EINTR) continue;
        // An error after some bytes were read does not throw: those bytes are delivered, and the
        // next read starts where the error occurred.
        if (n < 0 && got == 0) {
            throw MediaRefusal("the file cannot be read: " + std::string(std::strerror(errno)));
        }
        if (n <= 0) break;
        got += n;
    }
    // Needs the position the read began at, so it must come before the advance below.
    applyPatches(request.getBuffer(), filePosition_, got);
    filePosition_ += static_cast<int64_t>(got);
    addSourceCount(static_cast<int64_t>(got));
    request.setReturnedSize(static_cast<int32_t>(got));
}

int64_t FileSourceFilter::moveFileTo(int64_t position) {
    // The callers keep the position within the file.
    if (file_ != nullptr) filePosition_ = position;
    dropBuffer();
    return filePosition_;
}

int64_t FileSourceFilter::seekFromBeginning(int64_t position) {
    // The size itself is a valid target: the next read there finds the end of the file.
    if (position < 0 || position > fileSize_) {
        throw SourceFilterException(SourceFilterException::seekOutOfRange,
                                    "StreamSourceFilter::seekFromBeginning(" + std::to_string(position) +
                                        ") out of readLimit range: " + std::to_string(fileSize_) + "\n");
    }
    if (getBufferReads() && moveInsideBuffer(position)) return position;
    return moveFileTo(position);
}

int64_t FileSourceFilter::seekRelative(int64_t offset) {
    int64_t target = 0;
    // The offset counts from the next byte the consumer would get, which can lie before the file
    // position while bytes are buffered.
    if (!targetInRange(nextByte(), offset, fileSize_, &target)) return 0;
    if (getBufferReads() && moveInsideBuffer(target)) return target;
    return moveFileTo(target);
}
