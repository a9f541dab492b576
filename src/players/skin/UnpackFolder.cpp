#include "players/skin/UnpackFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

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
bool isPrivateFolderOfThisUser(int parent, const char* name) {
    struct stat status {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

}  // namespace

std::string UnpackFolder::base() {
    const char* chosen = std::getenv("TMPDIR");
    std::string folder = chosen != nullptr && chosen[0] == '/' ? chosen : FileUtility::getTempDirectory();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string UnpackFolder::make() {
    Owner self;
    self.pid = ::getpid();
    if (!readStartTime(self.pid, self.start)) self.start = 0;
    std::string pattern = base() + "/" + ownerPrefix(self) + "XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr) return std::string();
    return pattern;
}

void UnpackFolder::remove(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

int UnpackFolder::removeAbandoned() {
    const std::string folder = base();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return 0;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(listing)) {
        Owner owner;
        if (!parseName(entry->d_name, owner)) continue;
        if (!isPrivateFolderOfThisUser(::dirfd(listing), entry->d_name)) continue;
        if (!isRunning(owner)) abandoned.push_back(folder + "/" + entry->d_name);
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
    return std::string(namePrefix) + std::to_string(owner.pid) + "." + std::to_string(owner.start) + "-";
}

bool UnpackFolder::parseName(const std::string& name, Owner& owner) {
    const std::string prefix = namePrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    size_t at = prefix.size();
    unsigned long long pid = 0;
    unsigned long long start = 0;
    if (!readNumber(name, at, 10, pid) || pid == 0 || pid > INT_MAX) return false;
    if (!readCharacter(name, at, '.') || !readNumber(name, at, 19, start) || !readCharacter(name, at, '-')) {
        return false;
    }
    // What mkdtemp put in: six letters or digits.
    if (name.size() - at != 6) return false;
    for (; at < name.size(); ++at) {
        if (std::isalnum(static_cast<unsigned char>(name[at])) == 0) return false;
    }
    owner.pid = static_cast<pid_t>(pid);
    owner.start = start;
    return true;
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
