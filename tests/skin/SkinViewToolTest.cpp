// skin-view, the skin authors' viewer, on skins made to take it down: a
// skin of thousands of windows, FIFOs where files belong, and a small
// archive whose pictures go beyond the budget. Each time the viewer ends at
// once with status 1 and the skin's error list on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImageWriters.h"
#include "TempFolder.h"
#include "players/skin/SkinBudget.h"
#include "players/skin/ZipArchive.h"
#include "support/FifoGuard.h"
#include "support/PeakMemory.h"

namespace {

const std::string viewer = std::string(ZEMB_BINARY_DIR) + "/tools/skin-view/skin-view";

struct Ended {
    int status = -1;
    std::string output;  // standard output and error
    long peakKib = -1;   // the viewer's peak resident memory
};

Ended viewAndQuit(const std::string& skin) {
    Ended ended;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return ended;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::execl(viewer.c_str(), viewer.c_str(), skin.c_str(), "--quit", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) ended.output.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return ended;
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.peakKib = usage.ru_maxrss;
    return ended;
}

class SkinViewTool : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "skin-view needs an X server";
    }

    // The Default skin, unpacked into a folder of the test's own.
    std::string defaultSkinCopy() {
        const std::string copy = folder.file("Copy");
        std::filesystem::create_directory(copy);
        ZipArchive archive;
        EXPECT_EQ(archive.open(std::string(ZEMB_BINARY_DIR) + "/Skins/Default.vsk"), 0);
        EXPECT_EQ(archive.extractAll(copy), 0);
        return copy;
    }

    TempFolder folder;
};

TEST_F(SkinViewTool, ASkinOfThousandsOfEmptyWindowsEndsAtOnce) {
    std::string text = "<skin>\n";
    for (int i = 0; i < 50000; ++i) text += "<window>\n</window>\n";
    std::filesystem::create_directory(folder.file("Windows"));
    folder.write("Windows/skin.zeml", text + "</skin>\n");
    const Ended ended = viewAndQuit(folder.file("Windows"));
    EXPECT_EQ(ended.status, 1) << ended.output;
    EXPECT_NE(ended.output.find("Parse Error: Line 129: " + SkinBudget::tooManyWindows()), std::string::npos)
        << ended.output;
    EXPECT_NE(ended.output.find("does not load"), std::string::npos) << ended.output;
}

// The Default skin packed again with two members it does not use: a flat
// picture whose compressed data ends while its last output chunk is still
// being filled, and a damaged one. The skin loads; with one of its own
// pictures damaged instead, it is refused for that picture.
TEST_F(SkinViewTool, AnArchiveLoadsWithoutItsDamagedMembersUnlessTheSkinNeedsThem) {
    const std::string copy = defaultSkinCopy();
    auto archive = [&](const std::string& name, const std::string& damaged) {
        skin_test::ZipWriter zip;
        for (const auto& entry : std::filesystem::directory_iterator(copy)) {
            skin_test::ZipMember member;
            member.name = entry.path().filename();
            member.data = TempFolder::read(entry.path());
            if (member.name == damaged) member.payload = skin_test::rawDeflate(member.data).substr(0, 100);
            zip.members.push_back(member);
        }
        skin_test::ZipMember flat;
        flat.name = "flat.bmp";
        flat.data = std::string(16451, '\0');
        flat.payload = skin_test::rawDeflate(flat.data, Z_DEFAULT_COMPRESSION);
        zip.members.push_back(flat);
        skin_test::ZipMember spare;
        spare.name = "spare.bmp";
        spare.data = std::string(5000, 'x');
        if (damaged == spare.name) spare.payload = std::string(8, '\xff');
        zip.members.push_back(spare);
        return folder.write(name, zip.bytes());
    };
    const Ended loads = viewAndQuit(archive("spare.vsk", "spare.bmp"));
    EXPECT_EQ(loads.status, 0) << loads.output;
    EXPECT_NE(loads.output.find("left out: member \"spare.bmp\" is damaged or cut short"), std::string::npos)
        << loads.output;
    EXPECT_EQ(loads.output.find("flat.bmp"), std::string::npos) << loads.output;

    const Ended refused = viewAndQuit(archive("logo.vsk", "logo.bmp"));
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("left out: member \"logo.bmp\" is damaged or cut short"), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("does not load"), std::string::npos) << refused.output;
}

// A copy of the Default skin with a FIFO in place of its first bitmap or of
// its description, and a FIFO named like an archive: nothing waits on them.
TEST_F(SkinViewTool, FifosInPlaceOfSkinFilesAreRefused) {
    const std::string copy = defaultSkinCopy();
    const std::string description = TempFolder::read(copy + "/skin.zeml");
    const size_t file = description.find("<file>");
    ASSERT_NE(file, std::string::npos);
    const std::string firstBitmap =
        description.substr(file + 6, description.find("</file>", file) - file - 6);
    struct Case {
        std::string fifo;
        std::string skin;
        std::string message;
    };
    const Case cases[] = {
        {copy + "/" + firstBitmap, copy, firstBitmap + ": not a regular file"},
        {copy + "/skin.zeml", copy, "skin.zeml: not a regular file"},
        {folder.file("Piped.vsk"), folder.file("Piped.vsk"), "the archive is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        const std::string kept = c.fifo + ".kept";
        if (std::filesystem::exists(c.fifo)) std::filesystem::rename(c.fifo, kept);
        {
            test_support::FifoGuard fifo(c.fifo);
            ASSERT_TRUE(fifo.made());
            const Ended ended = viewAndQuit(c.skin);
            EXPECT_EQ(ended.status, 1) << ended.output;
            EXPECT_NE(ended.output.find(c.message), std::string::npos) << ended.output;
        }
        std::filesystem::remove(c.fifo);
        if (std::filesystem::exists(kept)) std::filesystem::rename(kept, c.fifo);
    }
}

// The reproducer's shape: a small archive of a window and one picture of
// the largest size named three times, which passes the budget. The third
// picture is refused by its header, so the viewer takes no more memory at
// its peak than for the first two alone.
TEST_F(SkinViewTool, AnArchiveBeyondTheBudgetIsRefusedBeforeItsLastPictureIsDecoded) {
    const std::string picture = skin_test::pngBytes(4096, 4096, 0, 8, std::string(size_t{4096} * 4096, '\0'));
    auto archive = [&](const std::string& name, int pictures) {
        std::string text = "<skin>\n<window>\n<size>\n<x>64</x>\n<y>64</y>\n</size>\n</window>\n";
        for (int i = 0; i < pictures; ++i) {
            text += "<bitmap>\n<name>b" + std::to_string(i) + "</name>\n<file>big.png</file>\n</bitmap>\n";
        }
        skin_test::ZipWriter zip;
        zip.members.push_back({"skin.zeml", text + "</skin>\n", 8, 0, {}, {}, {}, {}, {}, {}, {}});
        zip.members.push_back({"big.png", picture, 8, 0, {}, {}, {}, {}, {}, {}, {}});
        return folder.write(name, zip.bytes());
    };
    const std::string hostile = archive("hostile.zip", 3);
    EXPECT_LT(TempFolder::read(hostile).size(), 1024u);
    const Ended withinBudget = viewAndQuit(archive("two.zip", 2));
    const Ended beyond = viewAndQuit(hostile);
    EXPECT_EQ(beyond.status, 1) << beyond.output;
    EXPECT_NE(beyond.output.find("Parse Error: Line 17: " + SkinBudget::refusal()), std::string::npos)
        << beyond.output;
    // Decoding the third picture would add its rows and pixels, 112 MiB.
    ASSERT_GT(withinBudget.peakKib, 0);
    EXPECT_LT(beyond.peakKib, withinBudget.peakKib + 32 * 1024 * test_support::sanitizerPeakFactor)
        << "peak " << beyond.peakKib << " KiB against " << withinBudget.peakKib << " KiB for two pictures";
}

}  // namespace
