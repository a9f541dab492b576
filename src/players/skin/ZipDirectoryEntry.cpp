/*
 * Keeps one directory record as its raw 46 bytes plus the name, and decodes each number from those
 * bytes when asked. The getters describe a record only after read() has returned 0; before any
 * read they give zeros.
 */
#include "players/skin/ZipDirectoryEntry.h"

#include "players/skin/ArchiveFile.h"
#include "players/skin/ZipBytes.h"

int ZipDirectoryEntry::read(ArchiveFile& file) {
    if (file.read(fixed_, fixedSize) != fixedSize) return 1;
    // The length comes from the fixed bytes, so those must be read first.
    name_.assign(getNameLength(), '\0');
    if (!name_.empty() && file.read(&name_[0], name_.size()) != name_.size()) return 1;
    return file.seek(int64_t{getExtraLength()} + getCommentLength(), 1);
}

uint16_t ZipDirectoryEntry::getFlags() const {
    return zipLe16(fixed_ + 8);
}

uint16_t ZipDirectoryEntry::getMethod() const {
    return zipLe16(fixed_ + 10);
}

uint32_t ZipDirectoryEntry::getCrc() const {
    return zipLe32(fixed_ + 16);
}

uint32_t ZipDirectoryEntry::getCompressedSize() const {
    return zipLe32(fixed_ + 20);
}

uint32_t ZipDirectoryEntry::getUncompressedSize() const {
    return zipLe32(fixed_ + 24);
}

uint16_t ZipDirectoryEntry::getNameLength() const {
    return zipLe16(fixed_ + 28);
}

uint16_t ZipDirectoryEntry::getExtraLength() const {
    return zipLe16(fixed_ + 30);
}

uint16_t ZipDirectoryEntry::getCommentLength() const {
    return zipLe16(fixed_ + 32);
}

uint32_t ZipDirectoryEntry::getLocalHeaderOffset() const {
    return zipLe32(fixed_ + 42);
}

uint32_t ZipDirectoryEntry::getRecordSize() const {
    // A name of 8, no extra field and a comment of 4 give 46 + 8 + 0 + 4 = 58.
    return static_cast<uint32_t>(fixedSize) + getNameLength() + getExtraLength() + getCommentLength();
}
