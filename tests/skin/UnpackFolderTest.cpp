// The private folders skin archives unpack into: each names the process that
// made it, and a start removes those whose process is gone, and nothing
// else: not a folder of a process still running, not another user's or a
// loosely guarded folder, not what a symbolic link points to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "players/skin/UnpackFolder.h"
#include "players/skin/ZipArchive.h"

namespace {

// TMPDIR names the folder for the length of a test.
class TemporaryFolderChoice {
public:
    explicit TemporaryFolderChoice(const std::string& folder) {
        if (const char* previous = std::getenv("TMPDIR")) {
            previous_ = previous;
            hadOne_ = true;
        }
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderChoice() {
        if (hadOne_) {
            ::setenv("TMPDIR", previous_.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

private:
    std::string previous_;
    bool hadOne_ = false;
};

UnpackFolder::Owner thisProcess() {
    UnpackFolder::Owner self;
    self.pid = ::getpid();
    EXPECT_TRUE(UnpackFolder::readStartTime(self.pid, self.start));
    return self;
}

// A process that has ended, with the start time it had.
UnpackFolder::Owner endedProcess() {
    UnpackFolder::Owner ended;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ended.pid = child;
    // Readable until the child is reaped.
    EXPECT_TRUE(UnpackFolder::readStartTime(child, ended.start));
    int status = 0;
    ::waitpid(child, &status, 0);
    return ended;
}

std::string makeFolder(const TempFolder& base, const std::string& name, mode_t mode) {
    const std::string path = base.file(name);
    std::filesystem::create_directory(path);
    base.write(name + "/skin.zeml", "<skin>\n</skin>\n");
    ::chmod(path.c_str(), mode);
    return path;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

TEST(UnpackFolders, NamesTellTheirOwnerAndNothingElseIsTakenForOne) {
    UnpackFolder::Owner owner;
    ASSERT_TRUE(UnpackFolder::parseName("zemb-skin-4242.987654-aZ09xy", owner));
    EXPECT_EQ(owner.pid, 4242);
    EXPECT_EQ(owner.start, 987654u);
    owner.pid = 17;
    owner.start = 3;
    UnpackFolder::Owner back;
    ASSERT_TRUE(UnpackFolder::parseName(UnpackFolder::ownerPrefix(owner) + "Ab3dE9", back));
    EXPECT_EQ(back.pid, 17);
    EXPECT_EQ(back.start, 3u);

    for (const char* name : {
             "zemb-skin-Ab3dE9",                 // an unpacked skin of an older player: no owner
             "zemb-skin-0.5-Ab3dE9",             // no process has number 0
             "zemb-skin-99999999999.5-Ab3dE9",   // beyond any process number
             "zemb-skin-12.5-Ab3dE",             // five letters: not from mkdtemp
             "zemb-skin-12.5-Ab3dE99",
             "zemb-skin-12.5-Ab/dE9",
             "zemb-skin-12-Ab3dE9",
             "zemb-skin-12.-Ab3dE9",
             "zemb-skin-.5-Ab3dE9",
             "zemb-skin--12.5-Ab3dE9",
             "zemb-skin-12.99999999999999999999-Ab3dE9",
             "zemb-skins-12.5-Ab3dE9",
             "zemb-test-12.5-Ab3dE9",
             "",
         }) {
        EXPECT_FALSE(UnpackFolder::parseName(name, owner)) << name;
    }
}

TEST(UnpackFolders, AreMadePrivateUnderTheChosenTemporaryFolderInTheirOwnersName) {
    TempFolder base;
    {
        TemporaryFolderChoice choice(base.path() + "/");
        EXPECT_EQ(UnpackFolder::base(), base.path());
        const std::string made = UnpackFolder::make();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(std::filesystem::path(made).parent_path().string(), base.path());
        UnpackFolder::Owner owner;
        ASSERT_TRUE(UnpackFolder::parseName(std::filesystem::path(made).filename().string(), owner));
        const UnpackFolder::Owner self = thisProcess();
        EXPECT_EQ(owner.pid, self.pid);
        EXPECT_EQ(owner.start, self.start);
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        // Its own maker runs: a start leaves it.
        EXPECT_EQ(UnpackFolder::removeAbandoned(), 0);
        EXPECT_TRUE(exists(made));
        ZipArchive::removePrivateFolder(made);
        EXPECT_FALSE(exists(made));
    }
    TemporaryFolderChoice relative("somewhere");
    EXPECT_EQ(UnpackFolder::base(), "/tmp");
}

TEST(UnpackFolders, OnlyOurOwnFoldersOfEndedProcessesAreRemoved) {
    TempFolder base;
    TemporaryFolderChoice choice(base.path());
    const UnpackFolder::Owner ended = endedProcess();
    const UnpackFolder::Owner self = thisProcess();
    UnpackFolder::Owner reused = self;  // this process's number, another start
    reused.start = self.start + 1;
    UnpackFolder::Owner unknownStart = self;
    unknownStart.start = 0;
    ASSERT_FALSE(UnpackFolder::isRunning(ended));
    ASSERT_TRUE(UnpackFolder::isRunning(self));

    const std::string abandoned = makeFolder(base, UnpackFolder::ownerPrefix(ended) + "aaaaaa", 0700);
    const std::string numberReused = makeFolder(base, UnpackFolder::ownerPrefix(reused) + "bbbbbb", 0700);
    const std::string running = makeFolder(base, UnpackFolder::ownerPrefix(self) + "cccccc", 0700);
    const std::string runningUnknownStart = makeFolder(base, UnpackFolder::ownerPrefix(unknownStart) + "dddddd", 0700);
    const std::string loose = makeFolder(base, UnpackFolder::ownerPrefix(ended) + "eeeeee", 0755);
    const std::string olderPlayer = makeFolder(base, "zemb-skin-ffffff", 0700);
    const std::string file = base.write(UnpackFolder::ownerPrefix(ended) + "gggggg", "not a folder");
    // A link in our name to a private folder of the user elsewhere.
    const std::string target = makeFolder(base, "elsewhere", 0700);
    const std::string link = base.file(UnpackFolder::ownerPrefix(ended) + "hhhhhh");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    EXPECT_EQ(UnpackFolder::removeAbandoned(), 2);
    EXPECT_FALSE(exists(abandoned));
    EXPECT_FALSE(exists(numberReused));
    for (const std::string& kept : {running, runningUnknownStart, loose, olderPlayer, file, link}) {
        EXPECT_TRUE(exists(kept)) << kept;
    }
    EXPECT_TRUE(exists(target + "/skin.zeml"));
}

TEST(UnpackFolders, AFolderOfAnotherUserIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give a folder to another user";
    TempFolder base;
    TemporaryFolderChoice choice(base.path());
    const std::string foreign = makeFolder(base, UnpackFolder::ownerPrefix(endedProcess()) + "aaaaaa", 0700);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(UnpackFolder::removeAbandoned(), 0);
    EXPECT_TRUE(exists(foreign + "/skin.zeml"));
}
