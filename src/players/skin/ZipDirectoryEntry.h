#ifndef ZEMB_PLAYERS_SKIN_ZIPDIRECTORYENTRY_H
#define ZEMB_PLAYERS_SKIN_ZIPDIRECTORYENTRY_H

#include <cstdint>
#include <string>

class ArchiveFile;

// One record of a ZIP archive's central directory: the 46 fixed bytes and
// the member name.
class ZipDirectoryEntry {
public:
    static constexpr size_t fixedSize = 46;

    ZipDirectoryEntry() = default;

    // Reads the record at the file's position and moves past its name, extra
    // field and comment; 1 when the record is cut short.
    int read(ArchiveFile& file);

    uint16_t getFlags() const;
    // 0 stored, 8 deflated.
    uint16_t getMethod() const;
    uint32_t getCrc() const;
    uint32_t getCompressedSize() const;
    uint32_t getUncompressedSize() const;
    uint16_t getNameLength() const;
    uint16_t getExtraLength() const;
    uint16_t getCommentLength() const;
    uint32_t getLocalHeaderOffset() const;
    // The name as stored (it may hold any byte, a zero byte included).
    const std::string& getName() const { return name_; }
    // The record's size in the directory.
    uint32_t getRecordSize() const;

private:
    uint8_t fixed_[fixedSize] = {};
    std::string name_;
};

#endif
