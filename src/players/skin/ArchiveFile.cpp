/*
 * Wraps one stdio stream for reading an archive or writing a new file. open() sets file_, the
 * other calls work on it and answer a failure value while it is null, and close() or the
 * destructor releases it.
 */
#include "players/skin/ArchiveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "tools/FileUtility.h"

ArchiveFile::~ArchiveFile() {
    close();
}

int ArchiveFile::open(const std::string& path, int mode) {
    if (file_ != nullptr) return 1;
    openError_.clear();
    const bool binary = (mode & binaryMode) != 0;
    // The read bit is tested first, so it wins when both are set.
    if ((mode & readMode) != 0) {
        // The stream does not translate line ends on this system: text and
        // binary reads are the same.
        file_ = FileUtility::openRegularFile(path, &openError_);
        return file_ != nullptr ? 0 : 1;
    }
    if ((mode & writeMode) == 0) return 1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    file_ = ::fdopen(fd, binary ? "wb" : "w");
    // Without a stream nothing owns the descriptor yet, so it must be closed here; afterwards
    // fclose closes it too.
    if (file_ == nullptr) {
        ::close(fd);
        return 1;
    }
    return 0;
}

int ArchiveFile::seek(int64_t offset, int whence) {
    if (file_ == nullptr) return 1;
    const int origin = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    return ::fseeko(file_, static_cast<off_t>(offset), origin) == 0 ? 0 : 1;
}

int64_t ArchiveFile::tell() const {
    if (file_ == nullptr) return -1;
    return ::ftello(file_);
}

size_t ArchiveFile::read(void* buffer, size_t n) {
    if (file_ == nullptr || buffer == nullptr) return 0;
    return std::fread(buffer, 1, n, file_);
}

size_t ArchiveFile::write(const void* buffer, size_t n) {
    if (file_ == nullptr || buffer == nullptr) return 0;
    return std::fwrite(buffer, 1, n, file_);
}

int ArchiveFile::close() {
    if (file_ == nullptr) return 0;
    const int result = std::fclose(file_);
    // fclose ends the stream even when it reports an error, so the pointer must go in either case.
    file_ = nullptr;
    return result == 0 ? 0 : 1;
}

// Leaves the position at the end of the file: seek before reading on.
int64_t ArchiveFile::getSize() {
    if (file_ == nullptr) return -1;
    if (::fseeko(file_, 0, SEEK_END) != 0) return -1;
    return ::ftello(file_);
}
