/*
 * Finds and reads a ZIP archive's directory, then streams one member at a time out of it, stored
 * or inflated. read must succeed first: it sets base_ and directoryStart_, from which openMember
 * places and bounds a member's data. openMember resets the per-member state, readMember counts
 * down remainingOut_ and updates crc_ as bytes come out, and closeMember judges the member by
 * both. extractMember runs that sequence into a file. Members share one file position, one input
 * buffer and one zlib stream, so two cannot be read side by side.
 */
#include "players/skin/ZipDirectory.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "players/skin/ArchiveFile.h"
#include "players/skin/ZipBytes.h"

namespace {

constexpr uint8_t endSignature[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint8_t localSignature[4] = {0x50, 0x4B, 0x03, 0x04};
constexpr size_t localHeaderSize = 30;
// An end record followed by the longest comment.
constexpr int64_t searchLimit = 22 + 65535;
constexpr int64_t searchWindow = 32768;

// A NUL in a name is spelled out, since it would end the message early wherever that is printed as
// a C string.
std::string quoted(const std::string& name) {
    std::string text = "\"";
    for (const char c : name) text += (c == '\0') ? std::string("\\0") : std::string(1, c);
    return text + "\"";
}

}  // namespace

ZipDirectory::ZipDirectory() : input_(chunkSize) {
    std::memset(&stream_, 0, sizeof stream_);
}

ZipDirectory::~ZipDirectory() {
    closeMember();
}

// For faults that condemn the whole archive: with memberFault_ false, ZipArchive::extractAll
// stops.
int ZipDirectory::fail(const std::string& error) {
    error_ = error;
    memberFault_ = false;
    return 1;
}

// For faults of one member: extractAll sees memberFault_, notes the message and goes on to the
// next member.
int ZipDirectory::failMember(const std::string& error) {
    error_ = error;
    memberFault_ = true;
    return 1;
}

const ZipDirectoryEntry* ZipDirectory::getEntry(int index) const {
    if (index < 0 || index >= getEntryCount()) return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

// Searches backwards from the end of the file; start and end are distances from that end. With a
// size of 100000 the limit is 65557: the first window begins at 67232, the second at 34467 and
// shares three bytes with the first, and the last covers the 27 bytes from 34443.
int ZipDirectory::findEndRecord(ArchiveFile& file) {
    const int64_t size = file.getSize();
    const int64_t limit = std::min(searchLimit, size);
    if (limit < 1) return fail("the archive is empty");
    std::vector<uint8_t> window(static_cast<size_t>(std::min(searchWindow, limit)));
    int64_t start = 0;
    for (;;) {
        const int64_t end = std::min(start + searchWindow, limit);
        const int64_t length = end - start;
        if (file.seek(size - end, 0) != 0 ||
            file.read(window.data(), static_cast<size_t>(length)) != static_cast<size_t>(length)) {
            return fail("the archive cannot be read");
        }
        // Going backwards makes the last signature in the file win. A window under four bytes
        // skips this loop.
        for (int64_t at = length - 4; at >= 0; --at) {
            // A record needs its 22 bytes before the end of the file.
            if (size - end + at + static_cast<int64_t>(endRecordSize) > size) continue;
            if (std::memcmp(window.data() + at, endSignature, 4) == 0) {
                eocdPosition_ = size - end + at;
                return 0;
            }
        }
        if (end >= limit || length <= 3) break;
        // Windows overlap by 3 bytes, so a signature across a border is found.
        start += length - 3;
    }
    return fail("no ZIP end record found");
}

int ZipDirectory::read(ArchiveFile& file) {
    entries_.clear();
    if (!file.isOpen()) return fail("no archive is open");
    if (findEndRecord(file) != 0) return 1;
    if (file.seek(eocdPosition_, 0) != 0 || file.read(endRecord_, endRecordSize) != endRecordSize) {
        return fail("the ZIP end record is cut short");
    }
    const uint16_t count = zipLe16(endRecord_ + 10);
    const uint32_t directorySize = zipLe32(endRecord_ + 12);
    const uint32_t directoryOffset = zipLe32(endRecord_ + 16);
    // The stored offset counts from the archive's own start, so base_ is the number of bytes put
    // in front of it. With the end record at 1500, a directory size of 300 and an offset of 1000,
    // base_ is 200 and the directory starts at 1200.
    base_ = eocdPosition_ - int64_t{directorySize} - int64_t{directoryOffset};
    directoryStart_ = eocdPosition_ - int64_t{directorySize};
    if (base_ < 0) return fail("the ZIP directory lies outside the archive");
    if (count > maxEntries) {
        return fail("the archive holds " + std::to_string(count) + " members, more than " +
                    std::to_string(maxEntries));
    }
    if (file.seek(directoryStart_, 0) != 0) return fail("the ZIP directory cannot be read");
    for (uint16_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<ZipDirectoryEntry>();
        if (entry->read(file) != 0) return fail("ZIP directory record " + std::to_string(i) + " is cut short");
        entries_.push_back(std::move(entry));
    }
    return checkEntries(directoryStart_);
}

// Works on claimed sizes alone, before anything is unpacked. readMember later holds each member to
// its claim, so the caps bound what is really written too.
int ZipDirectory::checkEntries(int64_t directoryStart) {
    uint64_t total = 0;
    for (const auto& entry : entries_) {
        if (int64_t{entry->getLocalHeaderOffset()} + base_ >= directoryStart) {
            return fail("member " + quoted(entry->getName()) + " lies outside the archive");
        }
        if (entry->getUncompressedSize() > maxMemberSize) {
            return fail("member " + quoted(entry->getName()) + " claims " +
                        std::to_string(entry->getUncompressedSize()) + " bytes, more than " +
                        std::to_string(maxMemberSize));
        }
        total += entry->getUncompressedSize();
    }
    if (total > maxTotalSize) {
        return fail("the archive's members claim " + std::to_string(total) + " bytes, more than " +
                    std::to_string(maxTotalSize));
    }
    return 0;
}

bool ZipDirectory::isPlainMemberName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length of 3 is needed to make the NUL part of the set; without it the string would end
    // at the backslash.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string ZipDirectory::toSlashes(const std::string& path) {
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// current_ is set last, so after any failure here readMember gives nothing and closeMember answers
// 1.
int ZipDirectory::openMember(ArchiveFile& file, int index) {
    if (current_ != nullptr) closeMember();
    const ZipDirectoryEntry* entry = getEntry(index);
    if (entry == nullptr) return fail("no member " + std::to_string(index));
    const std::string name = quoted(entry->getName());
    inputAt_ = 0;
    inputHeld_ = 0;
    remainingIn_ = 0;
    remainingOut_ = 0;
    crc_ = 0;
    streamEnded_ = false;
    memberFailed_ = false;
    if ((entry->getFlags() & 1) != 0) return failMember("member " + name + " is encrypted");
    if (entry->getMethod() != 0 && entry->getMethod() != 8) {
        return failMember("member " + name + " uses compression method " + std::to_string(entry->getMethod()));
    }
    // Stored bytes are copied one for one, so unequal sizes could never both be met.
    if (entry->getMethod() == 0 && entry->getCompressedSize() != entry->getUncompressedSize()) {
        return failMember("stored member " + name + " has two sizes");
    }

    // The local header's own name and extra lengths: archivers often write a
    // longer extra field there than in the directory.
    uint8_t local[localHeaderSize];
    const int64_t headerAt = base_ + entry->getLocalHeaderOffset();
    if (file.seek(headerAt, 0) != 0 || file.read(local, localHeaderSize) != localHeaderSize ||
        std::memcmp(local, localSignature, 4) != 0) {
        return failMember("member " + name + " has no local header");
    }
    // The data follows the fixed 30 bytes, the name and the extra field. A header at 200 with a
    // name of 8 and an extra field of 28 puts it at 266.
    const int64_t dataAt = headerAt + static_cast<int64_t>(localHeaderSize) + zipLe16(local + 26) + zipLe16(local + 28);
    if (dataAt + int64_t{entry->getCompressedSize()} > directoryStart_) {
        return failMember("member " + name + " runs past its place in the archive");
    }
    if (file.seek(dataAt, 0) != 0) return failMember("member " + name + " cannot be read");

    if (entry->getMethod() == 8) {
        std::memset(&stream_, 0, sizeof stream_);
        // Negative window bits select raw deflate data, as ZIP holds it, without a zlib header or
        // checksum; 15 allows the full 32 KB window. A failure here is not the member's fault,
        // hence fail.
        if (inflateInit2(&stream_, -15) != Z_OK) return fail("the inflater cannot start");
        inflating_ = true;
    }
    current_ = entry;
    remainingIn_ = entry->getCompressedSize();
    remainingOut_ = entry->getUncompressedSize();
    return 0;
}

// Overwrites the buffer from its start, so it may be called only when inputHeld_ is 0. False means
// that no compressed bytes are left or that the read came up short.
bool ZipDirectory::fillInput(ArchiveFile& file) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(remainingIn_, chunkSize));
    if (chunk == 0 || file.read(input_.data(), chunk) != chunk) return false;
    remainingIn_ -= static_cast<int64_t>(chunk);
    inputAt_ = 0;
    inputHeld_ = chunk;
    return true;
}

size_t ZipDirectory::readStored(ArchiveFile& file, unsigned char* buffer, size_t room) {
    size_t produced = 0;
    while (produced < room) {
        // Gives up the bytes already copied in this call as well: the 0 makes readMember mark the
        // member as failed.
        if (inputHeld_ == 0 && !fillInput(file)) return 0;
        const size_t count = std::min(inputHeld_, room - produced);
        std::memcpy(buffer + produced, input_.data() + inputAt_, count);
        crc_ = static_cast<uint32_t>(crc32(crc_, buffer + produced, static_cast<uInt>(count)));
        inputAt_ += count;
        inputHeld_ -= count;
        produced += count;
        remainingOut_ -= static_cast<int64_t>(count);
    }
    return produced;
}

size_t ZipDirectory::readDeflated(ArchiveFile& file, unsigned char* buffer, size_t room) {
    size_t produced = 0;
    while (produced < room) {
        if (streamEnded_) return 0;  // the data ended before the record's size
        // Once the last compressed byte is in, zlib may still hold output it
        // had no room for: it is asked again without new input, and only a
        // call that makes no progress at all means the data is cut short.
        if (inputHeld_ == 0 && remainingIn_ > 0 && !fillInput(file)) return 0;
        stream_.next_in = input_.data() + inputAt_;
        stream_.avail_in = static_cast<uInt>(inputHeld_);
        stream_.next_out = buffer + produced;
        stream_.avail_out = static_cast<uInt>(room - produced);
        const int result = inflate(&stream_, Z_SYNC_FLUSH);
        // Z_BUF_ERROR is negative too, so a call with neither input nor pending output left ends
        // here.
        if (result < 0) return 0;
        const size_t made = (room - produced) - stream_.avail_out;
        const size_t used = inputHeld_ - stream_.avail_in;
        crc_ = static_cast<uint32_t>(crc32(crc_, buffer + produced, static_cast<uInt>(made)));
        inputAt_ += used;
        inputHeld_ -= used;
        produced += made;
        remainingOut_ -= static_cast<int64_t>(made);
        // What this call produced still counts. If the record promised more, the next call finds
        // streamEnded_ set and fails.
        if (result == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        if (made == 0 && used == 0) return 0;  // no progress: the data is damaged
    }
    return produced;
}

// Returns 0 both at the proper end and on failure; closeMember tells the two apart. Capping room
// at remainingOut_ keeps data that inflates beyond its recorded size from being handed out: with
// 10 bytes remaining and n of 16, 10 are asked for.
size_t ZipDirectory::readMember(ArchiveFile& file, unsigned char* buffer, size_t n) {
    if (current_ == nullptr || buffer == nullptr || n == 0 || memberFailed_) return 0;
    const size_t room = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), remainingOut_));
    if (room == 0) return 0;
    const size_t produced = current_->getMethod() == 8 ? readDeflated(file, buffer, room)
                                                        : readStored(file, buffer, room);
    // room was above 0, so bytes were still due and getting none is a failure.
    if (produced == 0) memberFailed_ = true;
    return produced;
}

// Frees the inflater first, whatever the verdict, and leaves no member open. A short member is a
// member fault, while a complete one with the wrong CRC-32 fails the archive. An empty member
// passes with crc_ still 0 if its record says 0.
int ZipDirectory::closeMember() {
    if (inflating_) {
        inflateEnd(&stream_);
        inflating_ = false;
    }
    if (current_ == nullptr) return 1;
    const ZipDirectoryEntry* member = current_;
    current_ = nullptr;
    if (memberFailed_ || remainingOut_ != 0) {
        return failMember("member " + quoted(member->getName()) + " is damaged or cut short");
    }
    if (crc_ != member->getCrc()) return fail("member " + quoted(member->getName()) + " fails its CRC-32 check");
    return 0;
}

int ZipDirectory::extractMember(ArchiveFile& file, const std::string& folder, int index) {
    const ZipDirectoryEntry* entry = getEntry(index);
    if (entry == nullptr) return fail("no member " + std::to_string(index));
    // Backslashes are turned first, so a name like sub\a.bmp becomes sub/a.bmp and is refused as a
    // path.
    const std::string name = toSlashes(entry->getName());
    if (!isPlainMemberName(name)) {
        return fail("member " + quoted(entry->getName()) + " is not a plain file name");
    }
    if (openMember(file, index) != 0) return 1;
    const std::string path = folder + "/" + name;
    ArchiveFile output;
    if (output.open(path, ArchiveFile::writeMode | ArchiveFile::binaryMode) != 0) {
        // Must come before failMember: closing a member with bytes still due sets an error of its
        // own, which would replace this one.
        closeMember();
        return failMember("member " + quoted(entry->getName()) + " cannot be written (a second member of that name?)");
    }
    // Written out as it comes, through a buffer of one chunk.
    std::vector<unsigned char> buffer(chunkSize);
    bool written = true;
    for (;;) {
        const size_t produced = readMember(file, buffer.data(), buffer.size());
        if (produced == 0) break;
        if (output.write(buffer.data(), produced) != produced) {
            written = false;
            break;
        }
    }
    // close stands on the left so that it runs even after a failed write, and a failure that shows
    // only at closing counts as well.
    written = output.close() == 0 && written;
    const int closed = closeMember();
    // The CRC-32 is known only once all bytes are written, so a file that fails it has to be
    // deleted afterwards.
    if (closed != 0 || !written) {
        ::unlink(path.c_str());
        return closed != 0 ? 1 : fail("member " + quoted(entry->getName()) + " cannot be written");
    }
    return 0;
}
