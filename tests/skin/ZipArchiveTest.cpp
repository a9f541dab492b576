// Skin archives: archives made by zip against the files they hold, the end
// record search, and hand-built hostile archives, none of which may write
// anything but whole, checked members into the private folder. A member
// that cannot be read is left out; the members after it are unpacked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <vector>

#include <zlib.h>

#include "ImageWriters.h"
#include "SkinTestSupport.h"
#include "players/skin/ArchiveFile.h"
#include "players/skin/ZipArchive.h"
#include "players/skin/ZipDirectory.h"

using skin_test::ZipMember;
using skin_test::ZipWriter;

namespace {

// The iteration order of a directory is unspecified, so the names are sorted; callers compare them
// with lists written in sorted order. Subfolders are listed by name but not entered, and a link
// counts as an entry too.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The same seed gives the same bytes on every run, so a failure can be repeated. Such bytes hardly
// compress, so their deflated form stays about as long as the input; the cases that cut a payload
// to 3000 of 5000 bytes depend on that.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Runs the whole round trip twice, once with stored members (-0) and once with deflated ones (-6),
// and compares every unpacked file with the bytes it was made from.
TEST(ZipArchives, ArchivesMadeByZipUnpackToTheSameBytes) {
    if (!skin_test::haveCommand("zip")) GTEST_SKIP() << "zip is not installed";
    TempFolder folder;
    std::filesystem::create_directory(folder.file("skin"));
    // The contents differ in how they pack: 40000 bytes that hardly compress, 70000 equal bytes
    // that shrink to very little, and a member with no data at all.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"skin.zeml", "<skin>\n</skin>\n"},
        {"main.bmp", randomBytes(40000, 1)},
        {"text.png", std::string(70000, 'z')},
        {"empty.png", ""},
    };
    for (const auto& [name, bytes] : files) folder.write("skin/" + name, bytes);
    for (const char* level : {"-0", "-6"}) {
        const std::string archive = folder.file(std::string("skin") + level + ".vsk");
        // -j stores bare file names. A member name with a folder part would make the unpacking
        // refuse the archive, as the next test shows.
        ASSERT_TRUE(skin_test::run("cd " + folder.file("skin") + " && zip -q -j " + level + " " + archive +
                                   " skin.zeml main.bmp text.png empty.png"));
        ZipArchive zip;
        ASSERT_EQ(zip.open(archive), 0) << zip.getError();
        EXPECT_EQ(zip.getDirectory().getEntryCount(), 4);
        std::string unpacked;
        ASSERT_EQ(zip.unpackToPrivateFolder(unpacked), 0) << zip.getError();
        // rfind with position 0 can match at the start only, so this is a prefix test. It is an
        // ASSERT because the lines below inspect and then remove the folder of this name.
        ASSERT_EQ(unpacked.rfind("/tmp/zemb-skin-", 0), 0u) << unpacked;
        struct stat status {};
        ASSERT_EQ(::stat(unpacked.c_str(), &status), 0);
        // The mask drops the file type bits from st_mode and leaves the permissions: 0700 for the
        // folder here, 0600 for each file below, so no other user has access.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        for (const auto& [name, bytes] : files) {
            EXPECT_EQ(TempFolder::read(unpacked + "/" + name), bytes) << level << " " << name;
            ASSERT_EQ(::stat((unpacked + "/" + name).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
        // The loop above proves that the four files are there; the count proves that nothing else
        // was written beside them.
        EXPECT_EQ(namesIn(unpacked).size(), files.size());
        ZipArchive::removePrivateFolder(unpacked);
        EXPECT_FALSE(std::filesystem::exists(unpacked));
    }
}

// zip -r adds an entry for the folder itself, "skin/", which is the member the error names.
// Opening still succeeds; the refusal comes with the unpacking.
TEST(ZipArchives, ArchivesWithFolderPartsAreRefusedWhole) {
    if (!skin_test::haveCommand("zip")) GTEST_SKIP() << "zip is not installed";
    TempFolder folder;
    std::filesystem::create_directories(folder.file("skin/images"));
    folder.write("skin/skin.zeml", "<skin>\n</skin>\n");
    folder.write("skin/images/a.bmp", "BM");
    ASSERT_TRUE(skin_test::run("cd " + folder.path() + " && zip -q -r skin.zip skin"));
    ZipArchive zip;
    ASSERT_EQ(zip.open(folder.file("skin.zip")), 0);
    // Filled beforehand so that the empty string after the failed call shows the function cleared
    // it, leaving the caller no folder name to use or remove.
    std::string unpacked = "untouched";
    EXPECT_EQ(zip.unpackToPrivateFolder(unpacked), 1);
    EXPECT_EQ(unpacked, "");
    EXPECT_EQ(zip.getError(), "member \"skin/\" is not a plain file name");
}

// An archive that must be refused as a whole. The error is compared word for word with getError(),
// whichever of open and extractAll refuses; what is just the label in failure messages.
struct HostileCase {
    const char* what;
    ZipWriter archive;
    std::string error;
};

ZipWriter oneMember(ZipMember member) {
    ZipWriter writer;
    writer.members.push_back(std::move(member));
    return writer;
}

// Method 8 is deflate and 0 is stored. The cases start from such a member and then set single
// fields, so that each one departs from a sound member in a known way.
ZipMember member(const std::string& name, const std::string& data, uint16_t method = 8) {
    ZipMember m;
    m.name = name;
    m.data = data;
    m.method = method;
    return m;
}

std::vector<HostileCase> hostileArchives() {
    std::vector<HostileCase> cases;
    // Steps to a parent, the folder itself, absolute paths, subfolders with either kind of slash,
    // and the empty name. Each must be refused by name, before its data matter.
    for (const char* name : {"../evil.txt", "..", ".", "/etc/evil", "sub/evil.txt", "sub\\evil.txt", "\\evil", ""}) {
        cases.push_back({name, oneMember(member(name, "evil")),
                         std::string("member \"") + name + "\" is not a plain file name"});
    }
    // The length 8 is needed: built from the literal alone, the string would end at the zero byte
    // and the name would be a plain "ok". The error shows the zero byte as a backslash and a 0.
    cases.push_back({"zero byte", oneMember(member(std::string("ok\0/../x", 8), "evil")),
                     "member \"ok\\0/../x\" is not a plain file name"});

    // The member really holds one byte. It is refused for the size it claims, 4294967295 against a
    // limit of 67108864 (64 MiB).
    ZipMember huge = member("huge.bmp", "x", 0);
    huge.uncompressedSize = 0xFFFFFFFFu;
    huge.compressedSize = 0xFFFFFFFFu;
    cases.push_back({"4 GiB", oneMember(huge), "member \"huge.bmp\" claims 4294967295 bytes, more than 67108864"});

    // Each member claims 60 MiB, under the limit of 64 MiB for one, so just the sum can fail: 5 x
    // 62914560 = 314572800, over 268435456 (256 MiB). Four of them would make 240 MiB and pass.
    ZipWriter many;
    for (int i = 0; i < 5; ++i) {
        ZipMember m = member("m" + std::to_string(i), "x", 0);
        m.uncompressedSize = 60u * 1024 * 1024;
        many.members.push_back(m);
    }
    cases.push_back({"total", many, "the archive's members claim 314572800 bytes, more than 268435456"});

    // There is one directory record behind the count of 5000. The error names the count and not a
    // missing record, so the limit of 4096 is checked before the records are read.
    ZipWriter counted = oneMember(member("a", "a"));
    counted.count = 5000;
    cases.push_back({"count", counted, "the archive holds 5000 members, more than 4096"});

    ZipWriter outside = oneMember(member("a", "a"));
    outside.directoryOffset = 0x7FFFFFF0u;
    cases.push_back({"directory outside", outside, "the ZIP directory lies outside the archive"});

    // The offset is left alone here and the size is 65536 bytes, more than this whole archive, so
    // it is the end of the directory that falls outside.
    ZipWriter bigDirectory = oneMember(member("a", "a"));
    bigDirectory.directorySize = 0x10000u;
    cases.push_back({"directory size", bigDirectory, "the ZIP directory lies outside the archive"});

    // Records are numbered from 0: record 0 is read, and record 1, promised by the count, is not
    // there.
    ZipWriter cutDirectory = oneMember(member("a", "a"));
    cutDirectory.count = 2;
    cases.push_back({"records missing", cutDirectory, "ZIP directory record 1 is cut short"});

    // An offset beyond the end of the file refuses the whole archive. An offset inside it that
    // leads to no local header, as in damagedMembers, costs that one member.
    ZipMember pastEnd = member("a", "abc");
    pastEnd.localOffset = 0x00FFFFFFu;
    cases.push_back({"offset outside", oneMember(pastEnd), "member \"a\" lies outside the archive"});

    // Claims a kilobyte, inflates to ten megabytes: the output stops at the
    // claim and the CRC-32 over it fails.
    ZipMember bomb = member("bomb.bmp", std::string(10 * 1024 * 1024, '\0'));
    bomb.uncompressedSize = 1024;
    cases.push_back({"deflate bomb", oneMember(bomb), "member \"bomb.bmp\" fails its CRC-32 check"});

    // The stored data are intact and just the recorded sum is wrong. A failed CRC-32 refuses the
    // archive and does not merely leave the member out.
    ZipMember crc = member("crc.bmp", "hello", 0);
    crc.crc = 1;
    cases.push_back({"CRC", oneMember(crc), "member \"crc.bmp\" fails its CRC-32 check"});

    return cases;
}

// Holds a member and not an archive, because the test puts it between two good ones. The error is
// the single line expected from getSkippedMembers(), while the unpacking itself succeeds.
struct DamagedCase {
    const char* what;
    ZipMember damaged;
    std::string error;
};

// Members that cannot be read, each of which fails itself only.
std::vector<DamagedCase> damagedMembers() {
    std::vector<DamagedCase> cases;
    ZipMember wrongOffset = member("a.bmp", "abc");
    // The first member's local header starts at offset 0, so offset 5 lies inside the archive but
    // in the middle of that header, where no header signature stands.
    wrongOffset.localOffset = 5;
    cases.push_back({"no local header", wrongOffset, "member \"a.bmp\" has no local header"});

    ZipMember cut = member("cut.bmp", randomBytes(5000, 2));
    cut.payload = skin_test::rawDeflate(cut.data).substr(0, 3000);
    // The claimed 16777215 bytes reach far beyond the 3000 present, so the range is refused before
    // any inflating. The next case has the same cut but claims no false compressed size, so there
    // it is the deflate stream that runs out of input.
    cut.compressedSize = 0x00FFFFFFu;
    cases.push_back({"past the directory", cut, "member \"cut.bmp\" runs past its place in the archive"});

    ZipMember shortData = member("short.bmp", randomBytes(5000, 3));
    shortData.payload = skin_test::rawDeflate(shortData.data).substr(0, 3000);
    cases.push_back({"data ends early", shortData, "member \"short.bmp\" is damaged or cut short"});

    // The opposite of a cut: the deflate stream is complete and ends properly after 3 bytes, but
    // the member claims 10.
    ZipMember shortStream = member("stream.bmp", "abc");
    shortStream.uncompressedSize = 10;
    cases.push_back({"stream ends early", shortStream, "member \"stream.bmp\" is damaged or cut short"});

    ZipMember garbage = member("garbage.bmp", "abcdefgh");
    garbage.payload = std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
    cases.push_back({"not deflate", garbage, "member \"garbage.bmp\" is damaged or cut short"});

    ZipMember bzip = member("b.bmp", "hello", 12);
    bzip.payload = "hello";
    cases.push_back({"method", bzip, "member \"b.bmp\" uses compression method 12"});

    ZipMember locked = member("locked.bmp", "hello");
    locked.flags = 1;
    cases.push_back({"encrypted", locked, "member \"locked.bmp\" is encrypted"});

    // Stored data are copied as they are, so both sizes must agree; here they are 5 and 3.
    ZipMember twoSizes = member("two.bmp", "hello", 0);
    twoSizes.compressedSize = 3;
    cases.push_back({"stored sizes", twoSizes, "stored member \"two.bmp\" has two sizes"});

    // The test writes a good skin.zeml first. The second one must be skipped and the first keep
    // its content, which the test checks by reading the file back.
    cases.push_back({"same name", member("skin.zeml", "second"),
                     "member \"skin.zeml\" cannot be written (a second member of that name?)"});
    return cases;
}

// The damaged member stands in the middle, so the file before it must survive and the one after it
// must still be found. Unpacking returns 0, and the skipped list must hold exactly the one
// expected line. The last member's random bytes would show any shift in where its data were read.
TEST(ZipArchives, ADamagedMemberIsLeftOutAndTheMembersAfterItAreUnpacked) {
    const std::string last = randomBytes(20000, 6);
    for (DamagedCase& c : damagedMembers()) {
        TempFolder folder;
        ZipWriter writer;
        writer.members = {member("skin.zeml", "<skin>\n</skin>\n"), c.damaged, member("last.bmp", last)};
        ZipArchive zip;
        ASSERT_EQ(zip.open(folder.write("skin.vsk", writer.bytes())), 0) << c.what << ": " << zip.getError();
        std::string unpacked;
        ASSERT_EQ(zip.unpackToPrivateFolder(unpacked), 0) << c.what << ": " << zip.getError();
        EXPECT_EQ(zip.getSkippedMembers(), std::vector<std::string>{c.error}) << c.what;
        EXPECT_EQ(namesIn(unpacked), (std::vector<std::string>{"last.bmp", "skin.zeml"})) << c.what;
        EXPECT_EQ(TempFolder::read(unpacked + "/skin.zeml"), "<skin>\n</skin>\n") << c.what;
        EXPECT_EQ(TempFolder::read(unpacked + "/last.bmp"), last) << c.what;
        ZipArchive::removePrivateFolder(unpacked);
    }
}

// Whether inflating the data through the reader's buffers, one chunk of
// input and of output at a time, spends the last input while zlib still
// holds output: the member then needs one more call with no new input.
bool lastInputLeavesOutputHeldBack(const std::string& compressed, size_t size) {
    z_stream stream{};
    // Negative window bits mean raw deflate with no zlib header or trailer, the form ZIP members
    // have; 15 is the largest window, 32 KiB.
    inflateInit2(&stream, -15);
    std::vector<unsigned char> out(ZipDirectory::chunkSize);
    size_t fed = 0;
    size_t produced = 0;
    bool heldBack = false;
    for (;;) {
        if (stream.avail_in == 0) {
            const size_t chunk = std::min(ZipDirectory::chunkSize, compressed.size() - fed);
            // The input is spent. If bytes are still owed at this point, zlib is holding them
            // back, and this is the one exit that can return true.
            if (chunk == 0) {
                heldBack = produced < size;
                break;
            }
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + fed));
            stream.avail_in = static_cast<uInt>(chunk);
            fed += chunk;
        }
        // Room is capped at what is still owed, so the last output chunk may be smaller than the
        // buffer and produced cannot pass size.
        const size_t room = std::min(out.size(), size - produced);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        produced += room - stream.avail_out;
        // Leaves on the end of the stream, on an error, or once the full size is out. In each of
        // these heldBack stays false.
        if (result != Z_OK || produced >= size) break;
    }
    inflateEnd(&stream);
    return heldBack;
}

// Flat pictures compress to a few bytes per output chunk; for these sizes
// (found by inflating every size from 16 KiB to 48 KiB) the compressed data
// is used up while the last output chunk is still being filled.
TEST(ZipArchives, DeflatedMembersAreInflatedToTheirEndWhereverTheLastInputFalls) {
    TempFolder folder;
    for (const size_t size : {16451u, 16524u, 32769u, 32786u, 32963u, 33036u, 49217u, 49538u}) {
        const std::string flat(size, '\0');
        ZipMember picture = member("flat.bmp", flat);
        // Compressed here and set as the payload, so the bytes checked by
        // lastInputLeavesOutputHeldBack are the very ones the archive holds.
        picture.payload = skin_test::rawDeflate(flat, Z_DEFAULT_COMPRESSION);
        // Guards the premise of the test: with a zlib that compresses otherwise, the sizes might
        // no longer reach the case and the checks below would pass without showing anything.
        ASSERT_TRUE(lastInputLeavesOutputHeldBack(*picture.payload, size))
            << size << ": this zlib compresses differently; the size no longer shows the case";
        ZipWriter writer;
        writer.members = {member("skin.zeml", "<skin>\n</skin>\n"), picture};
        ZipArchive zip;
        ASSERT_EQ(zip.open(folder.write("flat.zip", writer.bytes())), 0) << zip.getError();
        std::string unpacked;
        ASSERT_EQ(zip.unpackToPrivateFolder(unpacked), 0) << size << ": " << zip.getError();
        // The streamed message is evaluated only when the check fails, that is when the list has
        // an entry, so front() is not called on an empty list.
        EXPECT_TRUE(zip.getSkippedMembers().empty()) << size << ": " << zip.getSkippedMembers().front();
        EXPECT_TRUE(TempFolder::read(unpacked + "/flat.bmp") == flat) << size;
        ZipArchive::removePrivateFolder(unpacked);
    }
}

TEST(ZipArchives, HostileArchivesAreRefusedAndWriteNothingOutsideTheFolder) {
    for (HostileCase& c : hostileArchives()) {
        TempFolder folder;
        std::filesystem::create_directory(folder.file("private"));
        const std::string path = folder.write("hostile.zip", c.archive.bytes());
        ZipArchive zip;
        int result = zip.open(path);
        // Some archives are refused by open and others by extractAll. Either counts, and
        // extractAll is tried only on an archive that opened.
        if (result == 0) result = zip.extractAll(folder.file("private"));
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(zip.getError(), c.error) << c.what;
        // A refused member leaves no file behind, and nothing lands beside
        // the private folder.
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"hostile.zip", "private"})) << c.what;
        const std::vector<std::string> written = namesIn(folder.file("private"));
        EXPECT_TRUE(written.empty() || (written.size() == 1 && written[0] == "skin.zeml")) << c.what;

        // Unpacked into a folder of its own, the folder goes again.
        ZipArchive again;
        // A fresh object is needed, since one that is already open refuses a second open. Archives
        // that fail to open have no unpacking to test.
        if (again.open(path) == 0) {
            std::string unpacked = "untouched";
            EXPECT_EQ(again.unpackToPrivateFolder(unpacked), 1) << c.what;
            EXPECT_EQ(unpacked, "") << c.what;
        }
    }
}

TEST(ZipArchives, MembersAreNeverWrittenThroughALinkOrOverAFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("private"));
    folder.write("target.txt", "keep");
    ::symlink(folder.file("target.txt").c_str(), folder.file("private/skin.zeml").c_str());
    const std::string path = folder.write("a.zip", oneMember(member("skin.zeml", "overwritten")).bytes());
    ZipArchive zip;
    ASSERT_EQ(zip.open(path), 0);
    // The result is 0: a name already taken in the folder skips the member and does not refuse the
    // archive. Had the link been followed, target.txt would now read "overwritten".
    EXPECT_EQ(zip.extractAll(folder.file("private")), 0);
    EXPECT_EQ(zip.getSkippedMembers(),
              std::vector<std::string>{"member \"skin.zeml\" cannot be written (a second member of that name?)"});
    EXPECT_EQ(TempFolder::read(folder.file("target.txt")), "keep");
    // The link is not this member's file: it stays.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("private/skin.zeml")));
}

TEST(ZipArchives, MembersAreFoundThroughTheirOwnLocalHeaders) {
    TempFolder folder;
    ZipWriter writer;
    // Archivers often write a longer extra field into the local header.
    ZipMember first = member("first.png", randomBytes(3000, 4));
    // The directory record does not mention these 28 bytes. The start of the data must be worked
    // out from the lengths in the local header, or reading would begin 28 bytes too early.
    first.localExtra = std::string(28, 'x');
    ZipMember second = member("second.bmp", "second", 0);
    second.localExtra = std::string(9, 'y');
    // Here the two extra fields differ, 9 bytes locally and 4 in the directory. The 4 must be
    // stepped over to reach the third directory record.
    second.centralExtra = std::string(4, 'z');
    // A member whose data is not needed to its end does not move the next.
    ZipMember empty = member("empty.png", "");
    writer.members = {first, second, empty};
    writer.prefix = "#!/bin/sh\nexit 0\n";  // a stub in front of the archive
    writer.comment = "a comment";
    ZipArchive zip;
    ASSERT_EQ(zip.open(folder.write("skin.vsk", writer.bytes())), 0) << zip.getError();
    // The stub is 10 + 7 = 17 bytes long. The base is where the archive proper starts in the file,
    // and the offsets in the records count from there.
    EXPECT_EQ(zip.getDirectory().getBase(), 17);
    std::filesystem::create_directory(folder.file("out"));
    ASSERT_EQ(zip.extractAll(folder.file("out")), 0) << zip.getError();
    EXPECT_EQ(TempFolder::read(folder.file("out/first.png")), first.data);
    EXPECT_EQ(TempFolder::read(folder.file("out/second.bmp")), "second");
    // Checked first because file_size throws when the file is missing.
    EXPECT_TRUE(std::filesystem::exists(folder.file("out/empty.png")));
    EXPECT_EQ(std::filesystem::file_size(folder.file("out/empty.png")), 0u);
}

TEST(ZipArchives, TheEndRecordIsFoundFromTheEndOfTheFile) {
    TempFolder folder;
    ZipWriter empty;
    const std::string record = empty.bytes();
    // 22 bytes is the fixed part of the end record, so this is an archive with no members and no
    // comment. The sizes below are reckoned from it.
    ASSERT_EQ(record.size(), 22u);
    // Writes the bytes over the same file and opens them with a new ZipArchive each time, so no
    // state carries over. The entry count is fetched even when opening fails.
    const auto opens = [&](const std::string& bytes, int* entries = nullptr) {
        ZipArchive zip;
        const int result = zip.open(folder.write("t.zip", bytes));
        if (entries != nullptr) *entries = zip.getDirectory().getEntryCount();
        return result == 0;
    };
    int entries = -1;
    EXPECT_TRUE(opens(record, &entries));
    EXPECT_EQ(entries, 0);
    ZipArchive nothing;
    ASSERT_EQ(nothing.open(folder.write("e.zip", record)), 0);
    std::filesystem::create_directory(folder.file("out"));
    EXPECT_EQ(nothing.extractAll(folder.file("out")), 0);
    EXPECT_TRUE(namesIn(folder.file("out")).empty());
    EXPECT_EQ(nothing.open(folder.file("e.zip")), 1);  // a second open while open

    // One byte short of a full record, then an empty file, then a file with no signature in it:
    // each must fail to open.
    EXPECT_FALSE(opens(record.substr(0, 21)));
    EXPECT_FALSE(opens(""));
    EXPECT_FALSE(opens(std::string(100, 'x')));

    // A comment puts the record 40,000 bytes before the end: second window.
    ZipWriter commented = oneMember(member("a.txt", "abc"));
    commented.comment = std::string(40000 - 22, 'c');
    EXPECT_TRUE(opens(commented.bytes(), &entries));
    EXPECT_EQ(entries, 1);
    // Starting one byte in front of the first window.
    commented.comment = std::string(32769 - 22, 'c');
    EXPECT_TRUE(opens(commented.bytes(), &entries));
    EXPECT_EQ(entries, 1);
    // The longest comment, and one byte too far.
    commented.comment = std::string(65535, 'c');
    // The comment length is a 16-bit field, so 65535 is the most it can state. The extra "x" puts
    // 65536 bytes behind the record, one more than the search allows.
    EXPECT_TRUE(opens(commented.bytes()));
    EXPECT_FALSE(opens(commented.bytes() + "x"));

    // An end record inside the comment, after the real one, is taken.
    ZipWriter inner = oneMember(member("a.txt", "abc"));
    // The comment ends with a complete record: 20 bytes of the empty archive's record and a
    // comment length of zero, reaching exactly to the end of the file. The search works backwards
    // and meets it first, hence 0 entries and not 1.
    inner.comment = "xx" + record.substr(0, 20) + std::string("\0\0", 2);
    EXPECT_TRUE(opens(inner.bytes(), &entries));
    EXPECT_EQ(entries, 0);
    // A signature in the last 21 bytes cannot start a record.
    inner.comment = std::string("PK\x05\x06", 4);
    EXPECT_TRUE(opens(inner.bytes(), &entries));
    EXPECT_EQ(entries, 1);
}

TEST(ZipArchives, MembersAreReadInPieces) {
    TempFolder folder;
    const std::string data = randomBytes(40000, 5);
    ZipArchive zip;
    ASSERT_EQ(zip.open(folder.write("s.zip", oneMember(member("s.bmp", data, 0)).bytes())), 0);
    ArchiveFile file;
    // Works with the file and the directory directly, without ZipArchive. The order matters: open
    // the file, read its directory, open a member by index, read until 0 comes back, close the
    // member.
    ASSERT_EQ(file.open(folder.file("s.zip"), ArchiveFile::readMode | ArchiveFile::binaryMode), 0);
    ZipDirectory directory;
    ASSERT_EQ(directory.read(file), 0);
    ASSERT_EQ(directory.openMember(file, 0), 0);
    std::string out;
    // 7000 does not divide 40000, so the last piece is shorter than the buffer: with full pieces
    // before it, five of 7000 and one of 5000.
    unsigned char buffer[7000];
    size_t n = 0;
    while ((n = directory.readMember(file, buffer, sizeof buffer)) > 0) {
        EXPECT_LE(n, sizeof buffer);
        out.append(reinterpret_cast<char*>(buffer), n);
    }
    EXPECT_EQ(out, data);
    EXPECT_EQ(directory.closeMember(), 0);
    // With no member open, a second close reports 1 and a read gives 0 bytes. Index 1 is refused
    // because the archive's one member has index 0.
    EXPECT_EQ(directory.closeMember(), 1);
    EXPECT_EQ(directory.readMember(file, buffer, sizeof buffer), 0u);
    EXPECT_EQ(directory.openMember(file, 1), 1);
    EXPECT_EQ(ZipDirectory::toSlashes("a\\b\\c"), "a/b/c");
}

TEST(ArchiveFiles, ModesAndRefusals) {
    TempFolder folder;
    ArchiveFile file;
    // binaryMode alone names neither reading nor writing, so the open is refused. After this and
    // the missing file the object is still closed, which is why read gives 0 and getSize gives -1.
    EXPECT_EQ(file.open(folder.file("x"), ArchiveFile::binaryMode), 1);
    EXPECT_EQ(file.open(folder.file("missing"), ArchiveFile::readMode), 1);
    EXPECT_EQ(file.read(nullptr, 4), 0u);
    EXPECT_EQ(file.getSize(), -1);
    ASSERT_EQ(file.open(folder.file("new"), ArchiveFile::writeMode | ArchiveFile::binaryMode), 0);
    // An open object refuses another open, even for a different path, and keeps its first file:
    // the write below still goes to "new".
    EXPECT_EQ(file.open(folder.file("other"), ArchiveFile::writeMode), 1);
    EXPECT_EQ(file.write("abcd", 4), 4u);
    EXPECT_EQ(file.close(), 0);
    // Output files are new files only.
    EXPECT_EQ(file.open(folder.file("new"), ArchiveFile::writeMode), 1);
    ASSERT_EQ(file.open(folder.file("new"), ArchiveFile::readMode), 0);
    EXPECT_EQ(file.getSize(), 4);
    // The second argument is the origin: 0 counts from the start and 2 from the end. Reading two
    // bytes from position 1 of "abcd" gives "bc", and -1 from the end is position 3.
    EXPECT_EQ(file.seek(1, 0), 0);
    char two[2];
    EXPECT_EQ(file.read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "bc");
    EXPECT_EQ(file.seek(-1, 2), 0);
    EXPECT_EQ(file.tell(), 3);
}

}  // namespace
