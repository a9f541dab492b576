/*
 * Checks FileUtility against real files: telling a movie by its first bytes, explaining a refusal,
 * opening, listing, moving and copying, reading and writing, and comparing. The tests that need
 * files make them in a TempFolder, call FileUtility on the paths and compare its results with what
 * is expected or then found on disk. Several run a table of cases in a loop, where the failure
 * message carries the name or path of the row that broke. The HOME test changes the process
 * environment and has to put it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "support/FifoGuard.h"
#include "tools/FileUtility.h"

namespace {

// Takes the length explicitly, as a string built from a bare literal would end at the first zero
// byte, and box sizes begin with zeros.
std::string bytes(const char* text, size_t length) { return std::string(text, length); }

}  // namespace

TEST(FileUtility, FileKindFromTheFirstBytes) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string content;
        int kind;
    };
    // A hex escape takes in as many hex digits as follow it, so a literal is split where the next
    // letter is one: "\x08" "free" keeps the f out of the escape. The last rows cut a box header
    // to 6 and 7 bytes, short of the 8 that size and type need.
    const Case cases[] = {
        {"avi", std::string("RIFF") + bytes("\x10\0\0\0", 4) + "AVI ", FileUtility::aviFile},
        {"avi-long", std::string("RIFF") + bytes("\x10\0\0\0", 4) + "AVI LIST" + std::string(60, 'x'),
         FileUtility::aviFile},
        // A first form typed as the extended format's later parts: a damaged
        // AVI file, which the AVI reader reads as one.
        {"avix", std::string("RIFF") + bytes("\x10\0\0\0", 4) + "AVIX", FileUtility::aviFile},
        {"wave", std::string("RIFF") + bytes("\x10\0\0\0", 4) + "WAVE", FileUtility::otherFile},
        {"riff-short", "RIFF\x10\0\0\0AV", FileUtility::otherFile},
        // A RIFF file is never taken for MP4, whatever follows.
        {"riff-ftyp", "RIFFftypWEBP", FileUtility::otherFile},
        {"moov", bytes("\0\0\0\x08moov", 8), FileUtility::mp4File},
        {"ftyp", bytes("\0\0\0\x18" "ftypisom", 12), FileUtility::mp4File},
        {"mdat", bytes("\0\0\0\x08mdat", 8), FileUtility::mp4File},
        {"free", bytes("\0\0\0\x08" "free", 8), FileUtility::mp4File},
        {"skip", bytes("\0\0\0\x08skip", 8), FileUtility::mp4File},
        {"udta", bytes("\0\0\0\x08udta", 8), FileUtility::mp4File},
        {"other-box", bytes("\0\0\0\x08trak", 8), FileUtility::otherFile},
        {"upper-case-box", bytes("\0\0\0\x08" "FTYP", 8), FileUtility::otherFile},
        {"six-bytes", bytes("\0\0\0\x08" "ft", 6), FileUtility::otherFile},
        {"box-type-cut", bytes("\0\0\0\x08" "fty", 7), FileUtility::otherFile},
        {"empty", "", FileUtility::otherFile},
    };
    for (const Case& c : cases) {
        std::string path = folder.write(c.name, c.content);
        EXPECT_EQ(FileUtility::getFileType(path), c.kind) << c.name;
    }
    EXPECT_EQ(FileUtility::getFileType(folder.file("missing")), FileUtility::otherFile);
    // A folder or an empty path gives the same answer as a missing file, so the kind alone does
    // not tell why a path is no movie.
    EXPECT_EQ(FileUtility::getFileType(folder.path()), FileUtility::otherFile);
    EXPECT_EQ(FileUtility::getFileType(""), FileUtility::otherFile);
}

// What a file that is no movie is, as the box that refuses it says: its
// kind where its first bytes tell (a picture named .avi said only "it
// starts with the bytes 89 50 4e 47 ..."), else its first bytes.
TEST(FileUtility, WhyAFileIsNoMovie) {
    TempFolder folder;
    // Transport stream packets are 188 bytes long and start with 0x47. The 400 bytes hold three
    // packet starts, at 0, 188 and 376.
    std::string transport(400, '\0');
    transport[0] = transport[188] = transport[376] = 0x47;
    struct Case {
        const char* name;
        std::string content;
        std::string why;
    };
    // The names carry movie or sound endings that often contradict the content, so the answer has
    // to come from the bytes. Readable text is quoted up to 16 characters, which is why "just some
    // notes here" ends after "notes "; bytes that are not text are listed in hex.
    const Case cases[] = {
        {"picture.avi", bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "it is a PNG picture, not a movie"},
        {"photo.avi", bytes("\xff\xd8\xff\xe0\0\x10JFIF", 10), "it is a JPEG picture, not a movie"},
        {"anim.avi", "GIF89a" + std::string(10, '\0'), "it is a GIF picture, not a movie"},
        {"song.avi", std::string("RIFF") + bytes("\x24\0\0\0", 4) + "WAVEfmt ", "it is a WAV sound file, not a movie"},
        {"song.mp4", "ID3" + bytes("\x04\0\0\0\0\0\0", 7), "it is an MP3 sound file, not a movie"},
        {"bare.avi", bytes("\xff\xfb\x90\x64\0\0", 6), "it is an MP3 sound file, not a movie"},
        {"film.avi", bytes("\x1a\x45\xdf\xa3\x01\0", 6), "it is a Matroska or WebM movie, which this player does not play"},
        {"film.ts", transport, "it is an MPEG transport stream (a .ts movie), which this player does not play"},
        {"film.mpg", bytes("\0\0\x01\xba\x44\0", 6),
         "it is an MPEG program stream (a .mpg or .vob movie), which this player does not play"},
        {"text.avi", "just some notes here", "it is not an AVI or MP4 file (it starts with \"just some notes \")"},
        {"noise.avi", bytes("\x01\x02\x03\x04\x05", 5), "it is not an AVI or MP4 file (it starts with the bytes 01 02 03 04 05)"},
        {"empty.avi", "", "it is empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUtility::whyNotAMovie(folder.write(c.name, c.content)), c.why) << c.name;
    }
    EXPECT_EQ(FileUtility::whyNotAMovie(folder.file("missing.avi")), "it does not exist");
    EXPECT_EQ(FileUtility::whyNotAMovie(folder.path()), "it is a folder");
}

// Only regular files open for reading; anything else is refused at once
// and says why, a FIFO without a writer included (it would wait for one).
TEST(FileUtility, OnlyRegularFilesOpenForReading) {
    TempFolder folder;
    folder.write("plain", "content");
    test_support::FifoGuard fifo(folder.file("fifo"));
    ASSERT_TRUE(fifo.made());
    // The link checks that the kind of the target decides, not that of the link itself.
    ASSERT_EQ(::symlink(folder.file("fifo").c_str(), folder.file("link-to-fifo").c_str()), 0);
    struct Case {
        std::string path;
        std::string why;  // empty: it opens
    };
    const Case cases[] = {
        {folder.file("plain"), ""},
        {folder.file("fifo"), FileUtility::notRegularFile},
        {folder.file("link-to-fifo"), FileUtility::notRegularFile},
        {folder.path(), FileUtility::notRegularFile},
        {"/dev/null", FileUtility::notRegularFile},
        {folder.file("missing"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        // Preset to a text that no case expects, so a refusal that leaves the reason unset fails
        // the comparison below.
        std::string why = "unchanged";
        std::FILE* file = FileUtility::openRegularFile(c.path, &why);
        EXPECT_EQ(file != nullptr, c.why.empty()) << c.path;
        EXPECT_EQ(FileUtility::isRegularFile(c.path), c.why.empty()) << c.path;
        if (file == nullptr) {
            EXPECT_EQ(why, c.why) << c.path;
            continue;
        }
        // Zeroed and larger than the 7 bytes of "content", so what is read is already terminated
        // for the string comparison.
        char read[16] = {};
        EXPECT_EQ(std::fread(read, 1, sizeof read, file), 7u);
        EXPECT_EQ(std::string(read), "content");
        // The caller owns the opened file and has to close it.
        std::fclose(file);
    }
}

TEST(FileUtility, ListingGoesTypeByTypeAndSkipsDotNames) {
    TempFolder folder;
    folder.write("b.mp4", "x");
    folder.write("a.avi", "x");
    folder.write("c.txt", "x");
    // This name and the next two must not match: the type is compared with its case, has to end
    // the name, and needs a dot before it.
    folder.write("d.AVI", "x");
    folder.write("e.avi.", "x");
    folder.write("favi", "x");
    // The order of the types decides the order of the result: avi comes before mp4 here, and the
    // reversed list below turns the two files round.
    std::vector<std::string> files = FileUtility::getFiles(folder.path(), "avi,mp4");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], folder.file("a.avi"));
    EXPECT_EQ(files[1], folder.file("b.mp4"));

    // Empty entries in the list select nothing; otherwise "e.avi.", which ends in a dot, could
    // turn up.
    files = FileUtility::getFiles(folder.path(), "mp4,,avi,");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], folder.file("b.mp4"));
    EXPECT_EQ(files[1], folder.file("a.avi"));

    EXPECT_TRUE(FileUtility::getFiles(folder.path(), "").empty());
    EXPECT_TRUE(FileUtility::getFiles(folder.file("missing"), "avi").empty());
    // A type is compared literally, never as a pattern.
    EXPECT_TRUE(FileUtility::getFiles(folder.path(), "*").empty());
}

TEST(FileUtility, MoveAndCopyTakePathsLiterallyAndRunNothing) {
    TempFolder folder;
    // The commands hidden in the names below use relative paths, so a shell that ran them would
    // create its files in the working directory. The stat checks further down look for them in
    // this folder.
    WorkingFolder inside(folder.path());
    const std::string from = folder.write("a; touch injected", "payload");
    const std::string copied = folder.file("b $(touch injected2) `touch injected3`");
    ASSERT_EQ(FileUtility::copyFile(from, copied), 0);
    EXPECT_EQ(TempFolder::read(copied), "payload");
    EXPECT_EQ(TempFolder::read(from), "payload");

    const std::string moved = folder.file("c | touch injected4 && echo");
    ASSERT_EQ(FileUtility::moveFile(from, moved), 0);
    EXPECT_EQ(TempFolder::read(moved), "payload");

    struct stat info {};
    // A move leaves nothing under the old name, unlike the copy above, after which the source was
    // still readable.
    EXPECT_NE(stat(from.c_str(), &info), 0);
    // "a" is what a shell would take as the file name in "a; touch injected"; the others are what
    // the embedded commands would create.
    for (const char* name : {"a", "injected", "injected2", "injected3", "injected4"}) {
        EXPECT_NE(stat(folder.file(name).c_str(), &info), 0) << name;
    }

    // A folder as target receives the file under its own name, as mv and cp do.
    ASSERT_TRUE(FileUtility::makeDirectory(folder.file("into")));
    ASSERT_EQ(FileUtility::copyFile(moved, folder.file("into")), 0);
    EXPECT_EQ(TempFolder::read(folder.file("into/c | touch injected4 && echo")), "payload");

    EXPECT_EQ(FileUtility::moveFile(folder.file("missing"), folder.file("x")), -1);
    EXPECT_EQ(FileUtility::copyFile(folder.file("missing"), folder.file("x")), -1);
}

TEST(FileUtility, FolderResultsSayWhatHappened) {
    TempFolder folder;
    const std::string made = folder.file("made");
    EXPECT_TRUE(FileUtility::makeDirectory(made));
    EXPECT_TRUE(FileUtility::makeDirectory(made));  // already there
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    // Masks out the bits of 0755, which leaves 0022: group and others must not be able to write.
    // The exact mode is not compared, since the umask may clear further bits.
    EXPECT_EQ(info.st_mode & 0777 & ~0755u, 0u);

    // Missing parents are not created along the way.
    EXPECT_FALSE(FileUtility::makeDirectory(folder.file("no/such/parent")));
    const std::string file = folder.write("plain", "x");
    // An existing path counts as success only if it is a folder; a plain file of that name is a
    // failure.
    EXPECT_FALSE(FileUtility::makeDirectory(file));

    folder.write("made/inside", "x");
    // Removal does not empty the folder first, so the file inside has to be deleted before the
    // later call succeeds.
    EXPECT_FALSE(FileUtility::removeDirectory(made));  // not empty
    EXPECT_EQ(FileUtility::deleteFile(made + "/inside"), 0);
    EXPECT_EQ(FileUtility::deleteFile(made + "/inside"), -1);
    EXPECT_TRUE(FileUtility::removeDirectory(made));
    EXPECT_FALSE(FileUtility::removeDirectory(made));  // gone
}

TEST(FileUtility, HomeFolderWithAndWithoutHome) {
    const char* saved = std::getenv("HOME");
    // Copied before the first setenv, which may overwrite or invalidate the text that getenv
    // pointed to. Afterwards the pointer serves only to tell whether HOME was set at all.
    std::string original = saved ? saved : "";

    setenv("HOME", "/some/where", 1);
    EXPECT_EQ(FileUtility::getHomeDirectory(), "/some/where/.zembPlayer");

    unsetenv("HOME");
    std::string fallback = FileUtility::getHomeDirectory();
    EXPECT_FALSE(fallback.empty());
    EXPECT_EQ(fallback.substr(0, 1), "/");
    // "/.zembPlayer" is 12 characters long, so this compares exactly the end of the path; what
    // precedes it depends on the account running the test.
    EXPECT_EQ(fallback.substr(fallback.size() - 12), "/.zembPlayer");

    // An empty HOME counts as unset and gives the same fallback, not a path directly under the
    // root.
    setenv("HOME", "", 1);
    EXPECT_EQ(FileUtility::getHomeDirectory(), fallback);

    // Restores the environment for later tests in this process, removing HOME again if it was not
    // set before.
    if (saved) setenv("HOME", original.c_str(), 1); else unsetenv("HOME");
    EXPECT_EQ(FileUtility::getTempDirectory(), "/tmp");
    EXPECT_EQ(FileUtility::getFileSeparator(), "/");
}

TEST(FileUtility, WholeFilesAndByteRanges) {
    TempFolder folder;
    const std::string path = folder.file("whole");
    ASSERT_TRUE(FileUtility::writeFile(path, bytes("ab\0cd", 5)));
    EXPECT_EQ(TempFolder::read(path), bytes("ab\0cd", 5));
    // readFile ends its text at the first zero byte, so 2 of the 5 bytes come back, though the
    // file holds them all. Binary content needs readBytes.
    EXPECT_EQ(FileUtility::readFile(path), "ab");
    EXPECT_EQ(FileUtility::getFileSize(path), 5);

    ASSERT_TRUE(FileUtility::writeFile(path, "xyz"));  // truncates
    EXPECT_EQ(FileUtility::readFile(path), "xyz");
    EXPECT_EQ(FileUtility::readFile(folder.file("missing")), "");
    // A missing file has size -1, which sets it apart from an empty one; readFile above answers
    // with an empty text instead.
    EXPECT_EQ(FileUtility::getFileSize(folder.file("missing")), -1);
    EXPECT_FALSE(FileUtility::writeFile(folder.file("no/such/folder"), "x"));

    // From offset 1, "xyz" has only 2 of the 4 bytes asked for. The block is still returned, with
    // a zero after them, and belongs to the caller, who frees it as an array.
    std::unique_ptr<unsigned char[]> block(FileUtility::readBytes(path, 1, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 'y');
    EXPECT_EQ(block[1], 'z');
    EXPECT_EQ(block[2], 0);  // past the end
    EXPECT_EQ(FileUtility::readBytes(folder.file("missing"), 0, 4), nullptr);

    EXPECT_EQ(FileUtility::openInputFile(""), nullptr);
    std::unique_ptr<std::ofstream> out(FileUtility::openOutputFile(folder.file("out"), std::ios::binary));
    ASSERT_NE(out, nullptr);
    *out << "text";
    // Destroying the stream flushes and closes it; without this the read below could miss the
    // text.
    out.reset();
    EXPECT_EQ(FileUtility::readFile(folder.file("out")), "text");
}

TEST(FileUtility, SeparatedFieldsInAStream) {
    // Carriage returns and line feeds within a field are dropped, and the separator is consumed
    // but not returned, so the next character is 'c'.
    std::istringstream in("a\r\nb;c");
    EXPECT_EQ(FileUtility::readString(in, ';'), "ab");
    EXPECT_EQ(in.get(), 'c');

    std::ostringstream out;
    FileUtility::writeLong(out, -42, '\t');
    // 13 is the carriage return. As the separator it must still end the field when read back
    // below, although it is dropped inside other fields.
    FileUtility::writeString(out, "name", 13);
    FileUtility::writeLong(out, 7, ';');
    EXPECT_EQ(out.str(), "-42\tname\r7;");

    std::istringstream back(out.str());
    EXPECT_EQ(FileUtility::readLong(back, '\t'), -42);
    EXPECT_EQ(FileUtility::readString(back, 13), "name");
    EXPECT_EQ(FileUtility::readLong(back, ';'), 7);
    // The last read took its ';' too, so nothing is left in the stream.
    EXPECT_EQ(back.get(), std::char_traits<char>::eof());
}

TEST(FileUtility, CompareFilesFindsDifferences) {
    TempFolder folder;
    const std::string a = folder.write("a", "abcdef");
    const std::string b = folder.write("b", "abcdef");
    const std::string c = folder.write("c", "abXdef");
    // compareFiles returns only whether the files match and prints the details to standard output,
    // so that has to be captured before the first call.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(FileUtility::compareFiles(a, b));
    EXPECT_FALSE(FileUtility::compareFiles(a, c));
    EXPECT_FALSE(FileUtility::compareFiles(a, folder.file("missing")));
    std::string report = testing::internal::GetCapturedStdout();
    // The files first differ at offset 2, where one holds 'c' (hex 63) and the other 'X' (hex 58);
    // the report gives the offset, then each path with its byte.
    EXPECT_NE(report.find("error at: 02 00000002" + a + " 00000063" + c + " 00000058"), std::string::npos)
        << report;
    EXPECT_NE(report.find("could not open: " + folder.file("missing")), std::string::npos);
}
