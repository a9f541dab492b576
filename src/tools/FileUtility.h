#ifndef ZEMB_TOOLS_FILEUTILITY_H
#define ZEMB_TOOLS_FILEUTILITY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "framework/ZembException.h"
#include "tools/AviDataSearch.h"

class FileUtilityException : public ZembException {
public:
    static const std::string openFileError;
    static const std::string getFilesError;
    FileUtilityException(const std::string& type, const std::string& id, const std::string& message)
        : ZembException(type, id, message) {}
};

// Static operations on files and folders. None throws: failures are answered
// by null streams, empty texts, false, -1 or the file kind 3. Moving and
// copying never go through a shell, so any path is taken literally.
class FileUtility {
public:
    static constexpr int aviFile = 0;
    static constexpr int mp4File = 2;
    static constexpr int otherFile = 3;

    // The kind from the first bytes: 0 AVI (a RIFF form typed "AVI ", or
    // "AVIX" where its type is damaged, also one whose first bytes are zeros
    // where AVI movie data follow them), 2 MP4 (also one whose first bytes
    // are zeros, where a movie box stands near its end), 3 anything else
    // (also a file that cannot be opened).
    static int getFileType(const std::string& path);
    // Whether the first bytes make the file an AVI file (kind 0), from them
    // alone: the search for an MP4 movie box, up to 64 MiB, is not made.
    static bool isAviFile(const std::string& path);
    // Where the movie box of an MP4 file whose start is zeros stands (a
    // download not completed), looked for back from its end
    // (MovieBoxSearch); -1 when it has none.
    static int64_t movieBoxAfterZeros(const std::string& path);
    // Where the movie data of an AVI file whose first bytes are zeros (its
    // header written over) stand (AviDataSearch).
    static AviDataSearch::Found aviDataAfterZeros(const std::string& path);
    // Why a file of kind 3 is no movie, as a clause for the user: "it does
    // not exist", "it cannot be read: <reason>", "it is a folder", "it is
    // empty", what it is where its first bytes tell ("it is a PNG picture,
    // not a movie", "it is a Matroska or WebM movie, which this player does
    // not play", ...), "it is damaged: ..." for a start of zeros of 4 KiB or
    // more (what a disk or download fault leaves), or "it is not an AVI or
    // MP4 file (it starts with ...)".
    static std::string whyNotAMovie(const std::string& path);
    // The user's home folder followed by "/.zembPlayer"; HOME, or the
    // password database when HOME is unset or empty.
    static std::string getHomeDirectory();
    static std::string getTempDirectory() { return "/tmp"; }
    static std::string getFileSeparator() { return "/"; }

    // Creates the folder with mode 0755; true when it was made or is there.
    static bool makeDirectory(const std::string& path);
    // Removes an empty folder; true when it was removed.
    static bool removeDirectory(const std::string& path);
    // 0 on success, -1 on failure.
    static int deleteFile(const std::string& path);
    // Like mv and cp: a folder as target receives the file under its own
    // name. 0 on success, -1 on failure.
    static int moveFile(const std::string& from, const std::string& to);
    static int copyFile(const std::string& from, const std::string& to);

    // Paths (directory + "/" + name) of the entries whose names end in "."
    // and one of the comma-separated types: all of the first type, then of
    // the second, and so on; names ending in '.' are never listed.
    static std::vector<std::string> getFiles(const std::string& directory, const std::string& types);
    // Compares byte by byte, reporting up to five differences on standard
    // output; true when the files are equal over the first file's length.
    static bool compareFiles(const std::string& first, const std::string& second);

    // The reason openRegularFile gives for a path that is no regular file.
    static const char* const notRegularFile;
    // Opens a regular file for reading, or answers null with the reason in
    // `why` (notRegularFile, or the system's text). A FIFO, a device or a
    // folder is refused without waiting: opening a FIFO for reading blocks
    // until a writer comes, and a user's file is no reason to hang.
    static std::FILE* openRegularFile(const std::string& path, std::string* why = nullptr);
    // True when openRegularFile would open the file.
    static bool isRegularFile(const std::string& path);

    // Raw-byte streams owned by the caller, or null.
    static std::ifstream* openInputFile(const std::string& path);
    static std::ofstream* openOutputFile(const std::string& path, std::ios_base::openmode mode);
    // The content up to its first zero byte; empty when it cannot be read.
    static std::string readFile(const std::string& path);
    // Creates or truncates the file (mode 0664) and writes all of content.
    // On failure writes "Cant write : " and the path to standard error and
    // answers false.
    static bool writeFile(const std::string& path, const std::string& content);
    // A new[] block of count bytes read from offset (unread bytes are zero),
    // or null when the file cannot be opened.
    static unsigned char* readBytes(const std::string& path, int64_t offset, size_t count);
    // The length in bytes, or -1 when the file cannot be opened.
    static int64_t getFileSize(const std::string& path);

    static void writeLong(std::ostream& out, int64_t value, int separator);
    // Reads a decimal number; a separator above zero is consumed after it.
    static int64_t readLong(std::istream& in, int separator);
    static void writeString(std::ostream& out, const std::string& value, int separator);
    // Reads up to the separator (consumed, not returned) or the end of the
    // stream; carriage returns and line feeds are dropped.
    static std::string readString(std::istream& in, int separator);
};

#endif
