// The private folders skin archives unpack into: each names the process that
// made it, and a start removes those whose process is shown to be gone, and
// nothing else: not a folder of a process still running, not one of a
// process of another PID namespace (a container sharing the folder) or of
// an older player while it may still be in use, not another user's or a
// loosely guarded folder, not what a symbolic link points to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

unsigned long long thisNamespace() {
    unsigned long long pidNamespace = 0;
    EXPECT_TRUE(UnpackFolder::readPidNamespace(pidNamespace));
    return pidNamespace;
}

UnpackFolder::Owner thisProcess() {
    UnpackFolder::Owner self;
    self.pid = ::getpid();
    EXPECT_TRUE(UnpackFolder::readStartTime(self.pid, self.start));
    self.pidNamespace = thisNamespace();
    return self;
}

// A process of this namespace that has ended, with the start time it had.
UnpackFolder::Owner endedProcess() {
    UnpackFolder::Owner ended;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ended.pid = child;
    // Readable until the child is reaped.
    EXPECT_TRUE(UnpackFolder::readStartTime(child, ended.start));
    ended.pidNamespace = thisNamespace();
    int status = 0;
    ::waitpid(child, &status, 0);
    return ended;
}

// Sets the folder's last change the given seconds back.
void age(const std::string& folder, std::time_t seconds) {
    const timespec when{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// A lock on the folder, as its owner holds one while it runs.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_EQ(::flock(fd_, LOCK_SH), 0);
    }
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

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
    EXPECT_EQ(owner.pidNamespace, 0u) << "an older player's name records no namespace";
    ASSERT_TRUE(UnpackFolder::parseName("zemb-skin-4242.987654.4026531836-aZ09xy", owner));
    EXPECT_EQ(owner.pid, 4242);
    EXPECT_EQ(owner.start, 987654u);
    EXPECT_EQ(owner.pidNamespace, 4026531836u);
    for (unsigned long long pidNamespace : {0ull, 4026532175ull}) {
        owner.pid = 17;
        owner.start = 3;
        owner.pidNamespace = pidNamespace;
        UnpackFolder::Owner back;
        ASSERT_TRUE(UnpackFolder::parseName(UnpackFolder::ownerPrefix(owner) + "Ab3dE9", back));
        EXPECT_EQ(back.pid, 17);
        EXPECT_EQ(back.start, 3u);
        EXPECT_EQ(back.pidNamespace, pidNamespace);
    }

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
             "zemb-skin-12.5.0-Ab3dE9",          // no namespace has number 0
             "zemb-skin-12.5.-Ab3dE9",
             "zemb-skin-12.5.7.8-Ab3dE9",
             "zemb-skin-12.5.7-Ab3dE",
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
        EXPECT_EQ(owner.pidNamespace, self.pidNamespace);
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        // Its own maker runs: a start leaves it.
        EXPECT_EQ(UnpackFolder::removeAbandoned(), 0);
        EXPECT_TRUE(exists(made));
        ZipArchive::removePrivateFolder(made);
        EXPECT_FALSE(exists(made));
    }
}

// TMPDIR that cannot take the folders is passed over for /tmp.
TEST(UnpackFolders, ATemporaryFolderSettingThatCannotBeUsedGivesWayToTmp) {
    TempFolder base;
    const std::string file = base.write("file", "not a folder");
    for (const std::string& unusable : {std::string("somewhere"), base.file("missing"), file}) {
        SCOPED_TRACE(unusable);
        TemporaryFolderChoice choice(unusable);
        EXPECT_EQ(UnpackFolder::base(), "/tmp");
        std::string failure;
        const std::string made = UnpackFolder::make(&failure);
        ASSERT_FALSE(made.empty()) << failure;
        EXPECT_EQ(std::filesystem::path(made).parent_path().string(), "/tmp");
        UnpackFolder::remove(made);
        EXPECT_FALSE(exists(made));
    }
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

// Whose owner cannot be checked from here: a process of another PID
// namespace, whose number means nothing here, or an older player, whose
// name does not say where it ran. Such a folder stays for a day after its
// last change, and beyond while its owner holds its lock; an older
// player's folder also stays while a process of its number and start runs.
TEST(UnpackFolders, AFolderWhoseOwnerCannotBeCheckedHereStaysADayOrWhileHeld) {
    TempFolder base;
    TemporaryFolderChoice choice(base.path());
    const UnpackFolder::Owner ended = endedProcess();
    UnpackFolder::Owner foreign = ended;
    foreign.pidNamespace = ended.pidNamespace + 1;
    UnpackFolder::Owner older = ended;
    older.pidNamespace = 0;
    UnpackFolder::Owner olderRunning = thisProcess();
    olderRunning.pidNamespace = 0;
    const std::time_t day = UnpackFolder::keptSeconds;
    struct Case {
        const char* what;
        UnpackFolder::Owner owner;
        std::time_t age;
        bool held;
        bool removed;
    };
    const Case cases[] = {
        {"another namespace, a minute old", foreign, 60, false, false},
        {"another namespace, a day old", foreign, day + 60, false, true},
        {"another namespace, a day old, held", foreign, day + 60, true, false},
        {"an older player, a minute old", older, 60, false, false},
        {"an older player, a day old", older, day + 60, false, true},
        {"an older player still running, a day old", olderRunning, day + 60, false, false},
        {"this namespace, ended, held", ended, 60, true, false},
    };
    int expectedRemoved = 0;
    std::vector<std::string> folders;
    std::vector<std::unique_ptr<FolderLock>> locks;
    for (const Case& c : cases) {
        folders.push_back(makeFolder(base, UnpackFolder::ownerPrefix(c.owner) + "a" + std::to_string(folders.size()) +
                                               "bcde",
                                     0700));
        age(folders.back(), c.age);
        if (c.held) locks.push_back(std::make_unique<FolderLock>(folders.back()));
        expectedRemoved += c.removed;
    }
    EXPECT_EQ(UnpackFolder::removeAbandoned(), expectedRemoved);
    for (size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(exists(folders[i]), !cases[i].removed) << cases[i].what;
    }
}

namespace {

// A process of a PID namespace of its own, as a player in a container that
// shares the temporary folder sees itself (its own /proc, where it is
// process 1): it makes an unpack folder and keeps running until `end`.
class PlayerOfAnotherPidNamespace {
public:
    PlayerOfAnotherPidNamespace() {
        int report[2];
        int hold[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            ::_exit(run(report[1], hold[0]));
        }
        ::close(report[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char buffer[512];
        ssize_t got;
        while ((got = ::read(report[0], buffer, sizeof buffer)) > 0) folder_.append(buffer, static_cast<size_t>(got));
        ::close(report[0]);
    }
    ~PlayerOfAnotherPidNamespace() { end(); }
    PlayerOfAnotherPidNamespace(const PlayerOfAnotherPidNamespace&) = delete;
    PlayerOfAnotherPidNamespace& operator=(const PlayerOfAnotherPidNamespace&) = delete;

    // Its folder; empty where no such namespace can be made.
    const std::string& folder() const { return folder_; }

    void end() {
        if (hold_ >= 0) ::close(hold_);
        hold_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    static bool writeFile(const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        return written;
    }

    // In the child: a user namespace (so no privilege is needed), a PID
    // namespace and a mount namespace for its own /proc.
    static int run(int report, int hold) {
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) return 1;
        if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !writeFile("/proc/self/gid_map", gid + " " + gid + " 1")) {
            return 1;
        }
        const pid_t first = ::fork();
        if (first == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                ::_exit(1);
            }
            const std::string made = UnpackFolder::make();
            if (::write(report, made.data(), made.size()) < 0) ::_exit(1);
            ::close(report);
            char byte;
            while (::read(hold, &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(report);
        int status = 0;
        if (first > 0) ::waitpid(first, &status, 0);
        return 0;
    }

    pid_t pid_ = -1;
    int hold_ = -1;
    std::string folder_;
};

}  // namespace

TEST(UnpackFolders, TheFolderOfAPlayerInAnotherPidNamespaceStays) {
    TempFolder base;
    TemporaryFolderChoice choice(base.path());
    PlayerOfAnotherPidNamespace other;
    if (other.folder().empty()) GTEST_SKIP() << "no PID namespace of the test's own can be made here";
    ASSERT_EQ(std::filesystem::path(other.folder()).parent_path().string(), base.path());
    EXPECT_EQ(UnpackFolder::removeAbandoned(), 0);
    EXPECT_TRUE(exists(other.folder())) << "removed while its owner runs";
    // Gone, it leaves its folder a day; then a start removes it.
    other.end();
    EXPECT_EQ(UnpackFolder::removeAbandoned(), 0);
    EXPECT_TRUE(exists(other.folder()));
    age(other.folder(), UnpackFolder::keptSeconds + 60);
    EXPECT_EQ(UnpackFolder::removeAbandoned(), 1);
    EXPECT_FALSE(exists(other.folder()));
}
