#ifndef ZEMB_PLAYERS_SKIN_ARCHIVEFILE_H
#define ZEMB_PLAYERS_SKIN_ARCHIVEFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A buffered file of the ZIP reader: the archive, opened for reading, or a
// member's output file. Output files are always new files of mode 0600:
// an existing file or a symbolic link at the path makes the open fail, so
// unpacking never writes through a link or over anything that was there.
// Like the rest of the ZIP reader it answers 0 for success, 1 for failure.
class ArchiveFile {
public:
    static constexpr int readMode = 1;
    static constexpr int writeMode = 2;
    static constexpr int binaryMode = 8;

    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Fails when a file is open already, when the mode has neither the read
    // nor the write bit, or when the file cannot be opened (or, for writing,
    // exists already). Only a regular file is opened for reading: a FIFO or
    // a device is refused without waiting on it or reading from it.
    int open(const std::string& path, int mode);
    // Why the last open for reading failed; empty after a successful one.
    const std::string& getOpenError() const { return openError_; }
    // whence: 1 from the current position, 2 from the end, else from the start.
    int seek(int64_t offset, int whence);
    int64_t tell() const;
    // Whole bytes moved; 0 without an open file.
    size_t read(void* buffer, size_t n);
    size_t write(const void* buffer, size_t n);
    // 1 when buffered output could not be written out.
    int close();
    // The length of the file; -1 without an open file.
    int64_t getSize();
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    std::string openError_;
};

#endif
