/*
 * Tells a file's kind by its first bytes and does the everyday work of reading, writing, copying,
 * moving, listing and comparing files. The kind checks open through openRegular and compare a
 * short head; a head of zeros sends them on to the longer searches of AviDataSearch and
 * MovieBoxSearch. The simpler readers share openInputFile, whose stream belongs to the caller. No
 * state is kept between calls, and failures come back as values such as -1, false, a null pointer
 * or an empty string.
 */
#include "tools/FileUtility.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/AviDataSearch.h"
#include "tools/MovieBoxSearch.h"
#include "tools/StringUtility.h"

namespace fs = std::filesystem;

const std::string FileUtilityException::openFileError = "openFileError";
const std::string FileUtilityException::getFilesError = "getFilesError";

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// looked up does not.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where mv and cp put a file: into a folder target under its own name.
fs::path targetPath(const std::string& from, const std::string& to) {
    // "a/film.avi" sent to an existing folder "b" becomes "b/film.avi"; without such a folder "b"
    // is itself the new name.
    fs::path target(to);
    if (isDirectory(to)) target /= fs::path(from).filename();
    return target;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The sizes are compared first because the subtraction is unsigned and would wrap for a tail
    // longer than the text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string homeFromPasswordDatabase() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 where the system names no limit; the buffer then starts at 16384 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE says the buffer is too small for the entry. It doubles until it has passed 1 MiB,
    // which keeps a broken database from taking ever more memory.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        if (buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    // A user without an entry is no error to getpwuid_r: it only leaves found null. pw_dir points
    // into buffer, so it is returned as a string of its own.
    if (found == nullptr || found->pw_dir == nullptr) return std::string();
    return found->pw_dir;
}

}  // namespace

const char* const FileUtility::notRegularFile = "not a regular file";

namespace {

// A descriptor of a regular file opened for reading, or -1 with the reason.
// The file is opened without waiting and looked at before a byte is read: a
// FIFO or a device named like a movie or a picture would hold the caller
// (the GUI thread, when the user opens it) until someone writes.
int openRegular(const std::string& path, std::string* why) {
    // O_NOCTTY keeps a terminal opened by mistake from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (why != nullptr) *why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    // The open descriptor is examined, not the path, so the file judged here is the very one that
    // will be read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (why != nullptr) *why = FileUtility::notRegularFile;
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that
    // nothing downstream meets it.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The first bytes of a regular file, up to the buffer's size; -1 for
// anything else.
ssize_t readHead(const std::string& path, char* head, size_t size) {
    const int fd = openRegular(path, nullptr);
    if (fd < 0) return -1;
    // A file shorter than the buffer gives a smaller count, and an empty one 0. Callers must look
    // at no more than that many bytes.
    ssize_t got = 0;
    while (static_cast<size_t>(got) < size) {
        const ssize_t n = ::read(fd, head + got, size - static_cast<size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    return got;
}

}  // namespace

std::FILE* FileUtility::openRegularFile(const std::string& path, std::string* why) {
    const int fd = openRegular(path, why);
    if (fd < 0) return nullptr;
    // From here on the stream owns the descriptor and fclose closes it; only when fdopen fails
    // does it have to be closed by hand.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        if (why != nullptr) *why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

// The file is really opened, so one that the user may not read answers false too.
bool FileUtility::isRegularFile(const std::string& path) {
    const int fd = openRegular(path, nullptr);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

namespace {

// pread takes its own position and leaves the descriptor's offset alone, so the searches may jump
// about freely. A count below the one asked for means the file's end or a read error.
int64_t readAt(int fd, int64_t position, unsigned char* bytes, int64_t count) {
    int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, bytes + got, static_cast<size_t>(count - got), position + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    return got;
}

bool headIs(const char* head, ssize_t got, ssize_t at, const char* text) {
    // The length test also covers a got of -1, so bytes that were not read are never compared.
    return got >= at + 4 && std::memcmp(head + at, text, 4) == 0;
}

// A first form typed "AVIX" (that of the extended format's later parts) is
// a damaged AVI file, which the AVI reader reads as one.
bool headIsAvi(const char* head, ssize_t got) {
    return headIs(head, got, 0, "RIFF") && (headIs(head, got, 8, "AVI ") || headIs(head, got, 8, "AVIX"));
}

}  // namespace

bool FileUtility::isAviFile(const std::string& path) {
    char head[12] = {};
    // readHead is an argument here and so has filled head before headIsAvi looks at it.
    return headIsAvi(head, readHead(path, head, sizeof head));
}

int FileUtility::getFileType(const std::string& path) {
    char head[40] = {};
    const ssize_t got = readHead(path, head, sizeof head);
    if (got < 0) return otherFile;
    auto bytesAre = [&](ssize_t at, const char* text) { return headIs(head, got, at, text); };
    // RIFF settles the matter either way: a WAV or WebP file ends here as otherFile and is not
    // tried as MP4.
    if (bytesAre(0, "RIFF")) return headIsAvi(head, got) ? aviFile : otherFile;
    // An MP4 box starts with four bytes of size, so its name stands at offset 4.
    for (const char* box : {"moov", "ftyp", "mdat", "free", "skip", "udta"}) {
        if (bytesAre(4, box)) return mp4File;
    }
    // A download not completed may start with zeros still, its movie box
    // come at its end.
    if (got >= 8 && MovieBoxSearch::allZeros(reinterpret_cast<const unsigned char*>(head), 8)) {
        // The movie box is looked for first, so a file in which both searches find something
        // counts as MP4.
        if (movieBoxAfterZeros(path) >= 0) return mp4File;
        // The same fault over an AVI file's header leaves its movie data.
        if (aviDataAfterZeros(path).firstChunk >= 0) return aviFile;
    }
    return otherFile;
}

AviDataSearch::Found FileUtility::aviDataAfterZeros(const std::string& path) {
    const int fd = openRegular(path, nullptr);
    if (fd < 0) return {};
    struct stat info {};
    const int64_t size = fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    // The lambda borrows fd, so the descriptor has to stay open until find has returned. If fstat
    // failed, the size is 0 and the search ends without a chunk.
    const AviDataSearch::Found found = AviDataSearch::find(
        [fd](int64_t position, unsigned char* bytes, int64_t count) { return readAt(fd, position, bytes, count); },
        size);
    ::close(fd);
    return found;
}

// Gives the position MovieBoxSearch reports, or -1 if the path cannot be opened as a regular file;
// getFileType takes 0 and above as found.
int64_t FileUtility::movieBoxAfterZeros(const std::string& path) {
    const int fd = openRegular(path, nullptr);
    if (fd < 0) return -1;
    struct stat info {};
    const int64_t size = fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    const int64_t found = MovieBoxSearch::findFromEnd(
        [fd](int64_t position, unsigned char* bytes, int64_t count) { return readAt(fd, position, bytes, count); },
        size);
    ::close(fd);
    return found;
}

namespace {

constexpr size_t kSignatureBytes = 256;

// The first bytes as text where they read as text, else in hexadecimal: a
// user tells a text file, a picture or another media kind from either.
std::string startOf(const unsigned char* head, size_t size) {
    // A single byte outside printable ASCII, tab and line ends switches the whole head to
    // hexadecimal.
    bool text = true;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = head[i];
        if ((c < 0x20 || c > 0x7e) && c != '\t' && c != '\r' && c != '\n') text = false;
    }
    std::string shown;
    if (text) {
        // Tabs and line ends become spaces, so the message stays on one line.
        for (size_t i = 0; i < size; ++i) shown += head[i] < 0x20 ? ' ' : static_cast<char>(head[i]);
        return "it starts with \"" + shown + "\"";
    }
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < size && i < 8; ++i) {
        shown += i == 0 ? "" : " ";
        // The high half of the byte comes first, then the low half: 0x89 gives "89".
        shown += digits[head[i] >> 4];
        shown += digits[head[i] & 15];
    }
    return "it starts with the bytes " + shown;
}

// Files a user may take for a movie, or name like one, by their first bytes.
struct Signature {
    size_t at;
    const char* bytes;
    // Stated separately because a pattern may contain zero bytes, where a string function would
    // stop.
    size_t length;
    const char* kind;
};

// kindOf takes the first entry that matches. One at offset 8 is tried only in a RIFF file, so a
// kind outside RIFF with its mark at 8 would not be found through this table.
const Signature kSignatures[] = {
    {0, "\x89PNG\r\n\x1a\n", 8, "a PNG picture, not a movie"},
    {0, "\xff\xd8\xff", 3, "a JPEG picture, not a movie"},
    {0, "GIF87a", 6, "a GIF picture, not a movie"},
    {0, "GIF89a", 6, "a GIF picture, not a movie"},
    {8, "WEBP", 4, "a WebP picture, not a movie"},
    {8, "WAVE", 4, "a WAV sound file, not a movie"},
    {0, "ID3", 3, "an MP3 sound file, not a movie"},
    {0, "fLaC", 4, "a FLAC sound file, not a movie"},
    {0, "OggS", 4, "an Ogg file (Vorbis, Opus or Theora), which this player does not play"},
    {0, "\x1a\x45\xdf\xa3", 4, "a Matroska or WebM movie, which this player does not play"},
    {0, "\x00\x00\x01\xba", 4, "an MPEG program stream (a .mpg or .vob movie), which this player does not play"},
    {0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8, "a Windows Media file, which this player does not play"},
    {0, "FLV\x01", 4, "a Flash video file, which this player does not play"},
    {0, "%PDF", 4, "a PDF document, not a movie"},
    {0, "PK\x03\x04", 4, "a ZIP archive, not a movie"},
};

// MPEG transport packets are 188 bytes, each starting with 0x47.
constexpr size_t kTransportPacket = 188;

// Tries the table, then the kinds that need more than a fixed pattern. The transport stream test
// wants 0x47 twice, 188 bytes apart, since a single one is just the letter G. In the MP3 test 0xFF
// 0xFB passes, as 0xFB & 0xE6 is 0xE2, while 0xFF 0xF1 gives 0xE0 and does not.
std::string kindOf(const unsigned char* head, size_t size) {
    const bool riff = size >= 12 && std::memcmp(head, "RIFF", 4) == 0;
    for (const Signature& s : kSignatures) {
        // The RIFF kinds are told by their form type.
        if (s.at == 8 && !riff) continue;
        if (size >= s.at + s.length && std::memcmp(head + s.at, s.bytes, s.length) == 0) return s.kind;
    }
    if (size > kTransportPacket && head[0] == 0x47 && head[kTransportPacket] == 0x47) {
        return "an MPEG transport stream (a .ts movie), which this player does not play";
    }
    // An MP3 file without a tag begins with a frame's sync word.
    if (size >= 2 && head[0] == 0xFF && (head[1] & 0xE6) == 0xE2) return "an MP3 sound file, not a movie";
    // Empty means unknown, and whyNotAMovie then shows the first bytes instead.
    return std::string();
}

// The zeros a disk or download fault leaves over a file's start: the file is
// damaged, whatever it was.
std::string zerosTold(const std::string& path, const unsigned char* head, size_t got) {
    // The long search is paid for only when the whole head is zeros.
    if (!MovieBoxSearch::allZeros(head, static_cast<int64_t>(got))) return {};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    // whyDamaged gives an empty text for fewer than 4096 zeros; such a file goes on to be told by
    // its bytes.
    return AviDataSearch::whyDamaged(FileUtility::aviDataAfterZeros(path), static_cast<int64_t>(info.st_size));
}

}  // namespace

// The answers go from the plainest to the least certain: not there or unreadable, empty, damaged
// by zeros, a known kind, and at last the bytes themselves. Each test relies on the ones before it
// having failed.
std::string FileUtility::whyNotAMovie(const std::string& path) {
    std::string why;
    const int fd = openRegular(path, &why);
    if (fd < 0) {
        // A folder can be opened for reading, so it fails only at the regular file test and has to
        // be told apart here.
        if (why == notRegularFile) return isDirectory(path) ? "it is a folder" : "it is not a regular file";
        // openRegular hands back only the text of the error, so a missing file is recognised by
        // comparing it with the text for ENOENT.
        return why == std::strerror(ENOENT) ? "it does not exist" : "it cannot be read: " + why;
    }
    // Enough for the signatures below, an MPEG transport stream's second
    // packet included.
    unsigned char head[kSignatureBytes];
    ssize_t got = 0;
    while (static_cast<size_t>(got) < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - static_cast<size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Taken before close, which may change errno.
            why = std::strerror(errno);
            ::close(fd);
            return "it cannot be read: " + why;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    // Has to come before the zeros and signature tests, which need at least one byte to say
    // anything.
    if (got == 0) return "it is empty";
    const std::string zeros = zerosTold(path, head, static_cast<size_t>(got));
    if (!zeros.empty()) return zeros;
    const std::string kind = kindOf(head, static_cast<size_t>(got));
    if (!kind.empty()) return "it is " + kind;
    return "it is not an AVI or MP4 file (" + startOf(head, std::min<size_t>(static_cast<size_t>(got), 16)) + ")";
}

// Tries HOME, then the password database, then the temporary folder; a HOME that is set but empty
// counts as missing. With HOME as "/root" the answer is "/root/.zembPlayer". The folder is not
// created here.
std::string FileUtility::getHomeDirectory() {
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr ? home : "";
    if (base.empty()) base = homeFromPasswordDatabase();
    if (base.empty()) base = getTempDirectory();
    return base + "/.zembPlayer";
}

// Creating first and asking afterwards leaves no gap in which another program could make the
// folder unnoticed. An existing folder is a success, an existing file is not, and missing parent
// folders are not made.
bool FileUtility::makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

// rmdir removes only an empty folder; one that still holds files gives false.
bool FileUtility::removeDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

int FileUtility::deleteFile(const std::string& path) { return unlink(path.c_str()); }

int FileUtility::moveFile(const std::string& from, const std::string& to) {
    fs::path target = targetPath(from, to);
    if (std::rename(from.c_str(), target.c_str()) == 0) return 0;
    // rename cannot cross file systems and says so with EXDEV; any other error is final.
    if (errno != EXDEV) return -1;
    // Another file system: copy, then remove the original.
    std::error_code error;
    fs::copy(from, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    // Leaving here keeps the original: it is removed only after the whole copy has succeeded.
    if (error) return -1;
    fs::remove_all(from, error);
    return error ? -1 : 0;
}

int FileUtility::copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    // The error_code form reports a failure through error, where the other form would throw.
    fs::copy_file(from, targetPath(from, to), fs::copy_options::overwrite_existing, error);
    return error ? -1 : 0;
}

// Reads the folder once per type, so the names come grouped by type and, within a type, in the
// unsorted order of readdir. Case counts: "FILM.AVI" does not match "avi". A folder that cannot be
// opened gives an empty list.
std::vector<std::string> FileUtility::getFiles(const std::string& directory, const std::string& types) {
    std::vector<std::string> files;
    for (const std::string& type : StringUtility::split(types, ",")) {
        DIR* folder = opendir(directory.c_str());
        if (folder == nullptr) continue;
        const std::string tail = "." + type;
        while (dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            // Drops "." and "..", along with any other name that ends in a dot.
            if (name.empty() || name.back() == '.') continue;
            if (endsWith(name, tail)) files.push_back(directory + "/" + name);
        }
        closedir(folder);
    }
    return files;
}

bool FileUtility::compareFiles(const std::string& first, const std::string& second) {
    const int passes = 0;
    std::unique_ptr<std::ifstream> a(openInputFile(first));
    std::unique_ptr<std::ifstream> b(openInputFile(second));
    if (!a || !b) {
        std::cout << "FileUtility::compareFiles stopped at fileIndex: " << passes - 1
                  << " could not open: " << (!a ? first : second) << std::endl;
        return false;
    }
    int differences = 0;
    long offset = 0;
    char x = 0;
    while (a->get(x)) {
        char y = 0;
        if (!b->get(y)) y = 0;
        if (x != y) {
            char line[64];
            // The offset is printed in decimal and in hexadecimal: 16 appears as "16 00000010".
            std::snprintf(line, sizeof line, "error at: %02ld %08lx", offset, static_cast<unsigned long>(offset));
            char left[16], right[16];
            // The byte is widened with its sign, so 0x41 prints as 00000041 and 0x80 as ffffff80.
            std::snprintf(left, sizeof left, "%08x", static_cast<unsigned>(static_cast<int>(static_cast<signed char>(x))));
            std::snprintf(right, sizeof right, "%08x", static_cast<unsigned>(static_cast<int>(static_cast<signed char>(y))));
            std::cout << line << first << ' ' << left << second << ' ' << right << '\n';
            // Five differences are enough; the rest of the files is then not read.
            if (++differences == 5) break;
        }
        ++offset;
    }
    std::cout.flush();
    return differences == 0;
}

// The caller owns the stream and has to delete it; null stands for an empty path or a file that
// would not open.
std::ifstream* FileUtility::openInputFile(const std::string& path) {
    if (path.empty()) return nullptr;
    auto* in = new std::ifstream(path, std::ios::in | std::ios::binary);
    if (!in->is_open()) {
        delete in;
        return nullptr;
    }
    return in;
}

// The caller owns the stream. mode decides what becomes of an existing file: with out alone it is
// emptied, with app it is added to.
std::ofstream* FileUtility::openOutputFile(const std::string& path, std::ios_base::openmode mode) {
    if (path.empty()) return nullptr;
    auto* out = new std::ofstream(path, mode | std::ios::out);
    if (!out->is_open()) {
        delete out;
        return nullptr;
    }
    return out;
}

std::string FileUtility::readFile(const std::string& path) {
    std::unique_ptr<std::ifstream> in(openInputFile(path));
    if (!in) return std::string();
    std::string content;
    char block[8192];
    // The last read usually fails for want of a full block but still delivers its bytes, which
    // gcount tells. A file of 10000 bytes comes as 8192 and then 1808.
    while (in->read(block, sizeof block) || in->gcount() > 0) {
        content.append(block, static_cast<size_t>(in->gcount()));
    }
    // The text ends at the first zero byte, so binary content has to be read another way.
    std::string::size_type zero = content.find('\0');
    if (zero != std::string::npos) content.resize(zero);
    return content;
}

bool FileUtility::writeFile(const std::string& path, const std::string& content) {
    // O_TRUNC empties the file at once and the content is written in place, unlike the temporary
    // file of AtomicFileWriter.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd < 0) {
        std::cerr << "Cant write : " << path << std::endl;
        return false;
    }
    const char* next = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t written = write(fd, next, left);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, so the loop cannot spin without progress.
        if (written <= 0) {
            ok = false;
            break;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    // An error held back from an earlier write may show only when the file is closed.
    if (close(fd) != 0) ok = false;
    if (!ok) std::cerr << "Cant write : " << path << std::endl;
    return ok;
}

unsigned char* FileUtility::readBytes(const std::string& path, int64_t offset, size_t count) {
    std::unique_ptr<std::ifstream> in(openInputFile(path));
    if (!in) return nullptr;
    // The parentheses fill the block with zeros, so a negative offset or a file that ends early
    // leaves zeros in place of the missing bytes. The caller frees the block with delete[].
    auto* block = new unsigned char[count]();
    if (offset >= 0 && in->seekg(offset)) {
        in->read(reinterpret_cast<char*>(block), static_cast<std::streamsize>(count));
    }
    return block;
}

int64_t FileUtility::getFileSize(const std::string& path) {
    std::unique_ptr<std::ifstream> in(openInputFile(path));
    if (!in) return -1;
    in->seekg(0, std::ios::end);
    std::streamoff end = in->tellg();
    // tellg answers -1 when the stream has failed, for instance on something that cannot seek.
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

void FileUtility::writeLong(std::ostream& out, int64_t value, int separator) {
    out << value << static_cast<char>(separator);
}

int64_t FileUtility::readLong(std::istream& in, int separator) {
    int64_t value = 0;
    in >> value;
    // The number ends at the first character that is no digit, and this takes that one character
    // away without comparing it with separator. A separator of 0 or less leaves it in the stream.
    if (separator > 0) in.get();
    return value;
}

void FileUtility::writeString(std::ostream& out, const std::string& value, int separator) {
    // Nothing is escaped: a value that contains the separator, or line ends, does not come back
    // whole from readString.
    out << value << static_cast<char>(separator);
}

std::string FileUtility::readString(std::istream& in, int separator) {
    std::string value;
    int c;
    // c is an int so that the byte 0xFF stays distinct from the end of the stream.
    while ((c = in.get()) != std::char_traits<char>::eof()) {
        if (c == static_cast<unsigned char>(separator)) break;
        // Tested after the separator, so a line end can itself be the separator: "ab\r\n" read
        // with 10 gives "ab".
        if (c == 13 || c == 10) continue;
        value += static_cast<char>(c);
    }
    return value;
}
