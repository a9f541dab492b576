#ifndef ZEMB_PLAYERS_SKIN_ZIPDIRECTORY_H
#define ZEMB_PLAYERS_SKIN_ZIPDIRECTORY_H

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "players/skin/ZipDirectoryEntry.h"

class ArchiveFile;

// The central directory of a ZIP archive and the member being read. Each
// member is found through its own local header (at the offset its directory
// record gives, the local header's own name and extra lengths skipped), so
// members are found whatever order they lie in and whatever became of the
// member before. Stored (0) and deflated (8) members are read in chunks of
// chunkSize bytes with a CRC-32 over what they produce. Archives are
// untrusted: counts, sizes and offsets are checked against the file and
// against the caps below before anything is allocated or written.
// Answers 0 for success and 1 for failure; getError() says why.
class ZipDirectory {
public:
    static constexpr size_t endRecordSize = 22;
    static constexpr size_t chunkSize = 16384;
    // Caps of a skin archive.
    static constexpr int maxEntries = 4096;
    static constexpr uint32_t maxMemberSize = 64u * 1024 * 1024;
    static constexpr uint64_t maxTotalSize = uint64_t{256} * 1024 * 1024;

    ZipDirectory();
    ~ZipDirectory();
    ZipDirectory(const ZipDirectory&) = delete;
    ZipDirectory& operator=(const ZipDirectory&) = delete;

    // Finds the end record and reads every directory record.
    int read(ArchiveFile& file);
    // Looks for the end record signature in the last 65,557 bytes, the
    // occurrence nearest the end first.
    int findEndRecord(ArchiveFile& file);
    int getEntryCount() const { return static_cast<int>(entries_.size()); }
    const ZipDirectoryEntry* getEntry(int index) const;
    int64_t getEndRecordPosition() const { return eocdPosition_; }
    // Bytes in front of the archive proper (a stub before a self-extracting
    // archive); every recorded offset counts from there.
    int64_t getBase() const { return base_; }

    // Writes member index as folder + "/" + its name. The name must be one
    // plain path part; the file must not exist yet; the member must arrive
    // whole with its CRC-32. A member that fails leaves no file behind;
    // isMemberFault() tells whether the rest of the archive is still sound.
    int extractMember(ArchiveFile& file, const std::string& folder, int index);
    // Positions the file on the member's data; 1 for a member this reader
    // cannot produce (method, encryption, sizes, offsets).
    int openMember(ArchiveFile& file, int index);
    // Up to n bytes of the open member; 0 at its end or on a fault.
    size_t readMember(ArchiveFile& file, unsigned char* buffer, size_t n);
    // 1 when no member is open, or when the member did not come whole or its
    // CRC-32 differs from the record's.
    int closeMember();

    // Every "\" of the path as "/".
    static std::string toSlashes(const std::string& path);
    // True for a name that is one plain path part: not empty, no "/", "\",
    // zero byte, and neither "." nor "..".
    static bool isPlainMemberName(const std::string& name);

    const std::string& getError() const { return error_; }
    // Whether the last failure concerns that one member only (its data, its
    // method, its local header, a second member of its name), so that the
    // other members can still be read. A name that is not one plain path
    // part, a CRC-32 mismatch or a failed write concern the whole archive.
    bool isMemberFault() const { return memberFault_; }

private:
    int fail(const std::string& error);
    int failMember(const std::string& error);
    int checkEntries(int64_t directoryStart);
    size_t readStored(ArchiveFile& file, unsigned char* buffer, size_t room);
    size_t readDeflated(ArchiveFile& file, unsigned char* buffer, size_t room);
    bool fillInput(ArchiveFile& file);

    uint8_t endRecord_[endRecordSize] = {};
    int64_t eocdPosition_ = -1;
    int64_t base_ = 0;
    int64_t directoryStart_ = 0;
    std::vector<std::unique_ptr<ZipDirectoryEntry>> entries_;
    const ZipDirectoryEntry* current_ = nullptr;
    std::vector<unsigned char> input_;
    size_t inputAt_ = 0;
    size_t inputHeld_ = 0;
    z_stream stream_;
    bool inflating_ = false;
    bool streamEnded_ = false;
    bool memberFailed_ = false;
    int64_t remainingOut_ = 0;
    int64_t remainingIn_ = 0;
    uint32_t crc_ = 0;
    std::string error_;
    bool memberFault_ = false;
};

#endif
