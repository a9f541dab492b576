#include "tools/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string describe(const std::string& step, int error) { return step + ": " + std::strerror(error); }

bool writeAll(int fd, const std::string& content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Without this the rename may still be lost on a power cut, leaving the old
// file (or none) behind although the caller was told the write succeeded.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string AtomicFileWriter::folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

AtomicFileWriter::Result AtomicFileWriter::replace(const std::string& path, const std::string& content, mode_t mode,
                                                   const std::string& keepOldAs) {
    Result result;
    const std::string folder = folderOf(path);
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    // A hidden name beside the target: rename(2) is atomic only within one
    // file system, and a crash leaves nothing that looks like the real file.
    const std::string pattern = (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        result.error = describe("cannot create a temporary file in " + folder, errno);
        return result;
    }
    const std::string temporary = name.data();

    auto fail = [&](const std::string& step) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        result.error = describe(step, error);
        return result;
    };

    // mkostemp's mode is masked by the umask; the file's mode must not be.
    if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of " + temporary);
    if (!writeAll(fd, content)) return fail("cannot write " + temporary);
    if (::fsync(fd) != 0) return fail("cannot flush " + temporary);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail("cannot close " + temporary);

    bool movedOld = false;
    if (!keepOldAs.empty()) {
        struct stat old {};
        if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
            if (::rename(path.c_str(), keepOldAs.c_str()) != 0) {
                if (errno != ENOENT) return fail("cannot keep the old file as " + keepOldAs);
            } else {
                movedOld = true;
            }
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        if (movedOld) ::rename(keepOldAs.c_str(), path.c_str());
        errno = error;
        return fail("cannot rename " + temporary + " to " + path);
    }
    syncFolder(folder);
    result.written = true;
    return result;
}
