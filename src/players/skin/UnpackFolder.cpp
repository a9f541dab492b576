#include "players/skin/UnpackFolder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/ProcessLog.h"
#include "tools/FileUtility.h"

const char* const UnpackFolder::namePrefix = "zemb-skin-";

namespace {

// Reads the digits at `at` (at most `most` of them) into value.
bool readNumber(const std::string& text, size_t& at, size_t most, unsigned long long& value) {
    const size_t first = at;
    value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0 && at - first < most) {
        value = value * 10 + static_cast<unsigned long long>(text[at] - '0');
        ++at;
    }
    return at > first && (at == text.size() || std::isdigit(static_cast<unsigned char>(text[at])) == 0);
}

bool readCharacter(const std::string& text, size_t& at, char wanted) {
    if (at >= text.size() || text[at] != wanted) return false;
    ++at;
    return true;
}

// A folder that may be ours: made by this user as mkdtemp makes it, and no
// symbolic link.
bool isPrivateFolderOfThisUser(int parent, const char* name, struct stat& status) {
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

// The locks this process holds on the folders it made, by path: each open
// folder keeps a shared lock, which the system lets go of when the process
// ends, however it ends, and which a process of any PID namespace sees.
std::mutex heldLock;
std::map<std::string, int>& heldFolders() {
    static std::map<std::string, int> held;
    return held;
}

void hold(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Another start may be looking whether the folder is held, for a
    // moment: a few tries. Without the lock the folder is still kept while
    // it is young (keptSeconds).
    for (int tries = 0; tries < 20; ++tries) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            std::lock_guard<std::mutex> guard(heldLock);
            heldFolders()[folder] = fd;
            return;
        }
        if (errno != EWOULDBLOCK) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
}

void letGo(const std::string& folder) {
    std::lock_guard<std::mutex> guard(heldLock);
    const auto found = heldFolders().find(folder);
    if (found == heldFolders().end()) return;
    ::close(found->second);
    heldFolders().erase(found);
}

// Whether a process (this one included) holds the folder's lock. A file
// system without locks holds none.
bool isHeld(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;  // what cannot be looked at stays
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Why TMPDIR cannot take the folders; empty when it can.
std::string unusableBecause(const std::string& folder) {
    if (folder[0] != '/') return "is not an absolute path";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return errno == ENOENT ? "does not exist" : std::string("cannot be reached (") + std::strerror(errno) + ")";
    }
    if (!S_ISDIR(status.st_mode)) return "is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::string("cannot be written in (") + std::strerror(errno) + ")";
    }
    return std::string();
}

std::mutex toldLock;

// The base folder, and why TMPDIR was passed over (empty when it was not,
// or is not set).
std::string chooseBase(std::string& passedOver) {
    passedOver.clear();
    const std::string fallback = FileUtility::getTempDirectory();
    const char* chosen = std::getenv("TMPDIR");
    if (chosen == nullptr || chosen[0] == '\0') return fallback;
    std::string folder = chosen;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string why = unusableBecause(folder);
    if (why.empty()) return folder;
    passedOver = "TMPDIR names " + std::string(chosen) + ", which " + why;
    // Once for each value a process meets, not at every skin.
    static std::string toldFor;
    std::lock_guard<std::mutex> guard(toldLock);
    if (toldFor != chosen) {
        toldFor = chosen;
        const std::string line = passedOver + ": skins unpack under " + fallback;
        writeProcessLog("UnpackFolder: " + line);
        // On the terminal too: TMPDIR is the user's own setting.
        std::fprintf(stderr, "%s: %s.\n", program_invocation_short_name, line.c_str());
        std::fflush(stderr);
    }
    return fallback;
}

bool olderThanKept(const struct stat& status) {
    return std::time(nullptr) - status.st_mtime >= UnpackFolder::keptSeconds;
}

// Whether the folder's owner is shown to be gone.
bool isAbandoned(int parent, const char* name, const UnpackFolder::Owner& owner, const struct stat& status,
                 unsigned long long thisNamespace) {
    if (isHeld(parent, name)) return false;
    if (owner.pidNamespace != 0 && owner.pidNamespace == thisNamespace) return !UnpackFolder::isRunning(owner);
    // Made in another PID namespace (a container sharing the folder), or
    // by an older player that did not say where: its number means nothing
    // here, and an older player held no lock. A number that runs here with
    // the start recorded is the owner; otherwise only age tells.
    if (owner.pidNamespace == 0 && UnpackFolder::isRunning(owner)) return false;
    return olderThanKept(status);
}

}  // namespace

std::string UnpackFolder::base() {
    std::string passedOver;
    return chooseBase(passedOver);
}

std::string UnpackFolder::make(std::string* failure) {
    Owner self;
    self.pid = ::getpid();
    if (!readStartTime(self.pid, self.start)) self.start = 0;
    if (!readPidNamespace(self.pidNamespace)) self.pidNamespace = 0;
    std::string passedOver;
    const std::string chosen = chooseBase(passedOver);
    std::vector<std::string> bases{chosen};
    if (chosen != FileUtility::getTempDirectory()) bases.push_back(FileUtility::getTempDirectory());
    std::string tried;
    for (const std::string& folder : bases) {
        std::string pattern = folder + "/" + ownerPrefix(self) + "XXXXXX";
        if (::mkdtemp(&pattern[0]) != nullptr) {
            hold(pattern);
            return pattern;
        }
        // TMPDIR may be full or turned read-only after the start.
        const std::string here = folder + " (" + std::strerror(errno) + ")";
        if (folder != bases.back()) writeProcessLog("UnpackFolder: no folder can be made in " + here);
        tried += (tried.empty() ? "" : " nor in ") + here;
    }
    if (failure != nullptr) {
        *failure = (passedOver.empty() ? std::string() : passedOver + ", and ") + "no folder can be made in " + tried;
    }
    return std::string();
}

void UnpackFolder::remove(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    letGo(folder);
}

int UnpackFolder::removeAbandoned() {
    const std::string folder = base();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return 0;
    unsigned long long thisNamespace = 0;
    if (!readPidNamespace(thisNamespace)) thisNamespace = 0;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(listing)) {
        Owner owner;
        if (!parseName(entry->d_name, owner)) continue;
        struct stat status {};
        if (!isPrivateFolderOfThisUser(::dirfd(listing), entry->d_name, status)) continue;
        if (isAbandoned(::dirfd(listing), entry->d_name, owner, status, thisNamespace)) {
            abandoned.push_back(folder + "/" + entry->d_name);
        }
    }
    ::closedir(listing);
    int removed = 0;
    for (const std::string& path : abandoned) {
        remove(path);
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) ++removed;
    }
    return removed;
}

std::string UnpackFolder::ownerPrefix(const Owner& owner) {
    std::string prefix = std::string(namePrefix) + std::to_string(owner.pid) + "." + std::to_string(owner.start);
    if (owner.pidNamespace != 0) prefix += "." + std::to_string(owner.pidNamespace);
    return prefix + "-";
}

bool UnpackFolder::parseName(const std::string& name, Owner& owner) {
    const std::string prefix = namePrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    size_t at = prefix.size();
    unsigned long long pid = 0;
    unsigned long long start = 0;
    if (!readNumber(name, at, 10, pid) || pid == 0 || pid > INT_MAX) return false;
    if (!readCharacter(name, at, '.') || !readNumber(name, at, 19, start)) return false;
    // The namespace, where the name records one.
    unsigned long long pidNamespace = 0;
    if (readCharacter(name, at, '.') && (!readNumber(name, at, 19, pidNamespace) || pidNamespace == 0)) return false;
    if (!readCharacter(name, at, '-')) return false;
    // What mkdtemp put in: six letters or digits.
    if (name.size() - at != 6) return false;
    for (; at < name.size(); ++at) {
        if (std::isalnum(static_cast<unsigned char>(name[at])) == 0) return false;
    }
    owner.pid = static_cast<pid_t>(pid);
    owner.start = start;
    owner.pidNamespace = pidNamespace;
    return true;
}

bool UnpackFolder::readPidNamespace(unsigned long long& pidNamespace) {
    char target[64];
    const ssize_t length = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
    if (length <= 0) return false;
    const std::string link(target, static_cast<size_t>(length));
    // "pid:[4026531836]"
    const std::string head = "pid:[";
    if (link.compare(0, head.size(), head) != 0 || link.back() != ']') return false;
    size_t at = head.size();
    return readNumber(link, at, 19, pidNamespace) && at == link.size() - 1 && pidNamespace != 0;
}

bool UnpackFolder::readStartTime(pid_t pid, unsigned long long& start) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string record;
    if (!std::getline(in, record)) return false;
    // The program's name, in parentheses, may hold blanks and parentheses of
    // its own; the fields after it are numbers and a state letter. The start
    // time is the 22nd field, the 20th after the name.
    const size_t nameEnd = record.rfind(')');
    if (nameEnd == std::string::npos) return false;
    std::istringstream fields(record.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 20; ++i) {
        if (!(fields >> field)) return false;
    }
    size_t at = 0;
    return readNumber(field, at, 19, start) && at == field.size();
}

bool UnpackFolder::isRunning(const Owner& owner) {
    if (owner.pid <= 0) return false;
    unsigned long long start = 0;
    if (readStartTime(owner.pid, start)) return owner.start == 0 || start == owner.start;
    // No record: the process is gone, unless the system hides the records of
    // other users' processes.
    return ::kill(owner.pid, 0) == 0 || errno == EPERM;
}
