/*
 * Puts new content in place by resolving the path to its final target, filling a temporary file
 * beside it and renaming that over the target. replace asks destinationOf first and stops on a
 * refusal before anything is created. Mode, content, flush and close then follow in that order,
 * and the renames come last, so the target's name passes only to a finished file. Failures become
 * text made from errno, which therefore has to reach describe unspoiled by the clean-up.
 */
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

// write may take fewer bytes than it was given, so the loop goes on from where the last call
// stopped. On false, errno still holds the reason for the caller's message; empty content succeeds
// without a write.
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
    // The rename has already happened by now, so a folder that cannot be opened does not turn the
    // write into a failure.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".", so the answer can always be opened as a
// folder name and is never empty.
std::string AtomicFileWriter::folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string AtomicFileWriter::kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a file of another kind";
}

// Follows one link per round until it meets something that is no link, a missing name or a reason
// to refuse. lstat looks at the last part of the path itself; links among the folders before it
// are resolved by the kernel and not checked here.
AtomicFileWriter::Destination AtomicFileWriter::destinationOf(const std::string& path) {
    Destination destination;
    destination.path = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        // Missing, or in a folder that cannot be looked into: the write says
        // what is wrong when it gets there.
        if (::lstat(destination.path.c_str(), &info) != 0) return destination;
        if (!S_ISLNK(info.st_mode)) {
            if (!S_ISREG(info.st_mode)) {
                destination.refusal = destination.path + " is " + kindOf(info.st_mode) + ", not a regular file";
            }
            return destination;
        }
        // links counts those already followed, and a file that is no link has returned above: a
        // chain of 40 links still reaches its file, the 41st is refused.
        if (links == maxLinks) {
            destination.refusal = "the symbolic links from " + path + " lead round in a loop (more than " +
                                  std::to_string(maxLinks) + " links)";
            return destination;
        }
        if (info.st_uid != ::geteuid() && info.st_uid != 0) {
            destination.refusal = destination.path + " is a symbolic link of another user (" +
                                  std::to_string(info.st_uid) + "), which is not followed";
            return destination;
        }
        // Some file systems report a link's size as 0, hence the spare 256 bytes. readlink cuts a
        // long target without saying so, so a completely filled buffer counts as cut and is
        // doubled for another try.
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 256);
        ssize_t length;
        while ((length = ::readlink(destination.path.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<std::size_t>(length) == target.size()) {
            target.resize(target.size() * 2);
        }
        if (length < 0) {
            destination.refusal = describe("cannot read the symbolic link " + destination.path, errno);
            return destination;
        }
        // readlink writes no terminating zero, so the length bounds the text. A target "c" read
        // from the link "/a/b" becomes "/a/c" below.
        std::string next(target.data(), static_cast<std::size_t>(length));
        // A relative target is relative to the link's own folder.
        if (next.empty() || next[0] != '/') next = folderOf(destination.path) + "/" + next;
        destination.path = next;
        destination.throughLink = true;
    }
}

AtomicFileWriter::Result AtomicFileWriter::replace(const std::string& path, const std::string& content, mode_t mode,
                                                   const std::string& keepOldWithSuffix) {
    Result result;
    const Destination destination = destinationOf(path);
    if (!destination.refusal.empty()) {
        result.error = destination.refusal + "; it is left as it is";
        return result;
    }
    const std::string& target = destination.path;
    // Which file a failure concerns, when it is not the one named.
    const std::string through = destination.throughLink ? "through the symbolic link to " + target + ": " : "";
    const std::string folder = folderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    // A hidden name beside the target: rename(2) is atomic only within one
    // file system, and a crash leaves nothing that looks like the real file.
    const std::string pattern = (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";
    // mkostemp writes the name it chose over the X's, so it needs a writable buffer that ends in a
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        result.error = through + describe("cannot create a temporary file in " + folder, errno);
        return result;
    }
    const std::string temporary = name.data();

    auto fail = [&](const std::string& step) {
        // Saved first, because close and unlink may change errno before the message is made.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        result.error = through + describe(step, error);
        return result;
    };

    // mkostemp's mode is masked by the umask; the file's mode must not be.
    if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of " + temporary);
    if (!writeAll(fd, content)) return fail("cannot write " + temporary);
    // The bytes must be on the disk before the rename; otherwise a crash could leave the new name
    // on a file without its content.
    if (::fsync(fd) != 0) return fail("cannot flush " + temporary);
    const int closed = ::close(fd);
    // Set before the result is looked at, so that fail does not close the same number a second
    // time.
    fd = -1;
    if (closed != 0) return fail("cannot close " + temporary);

    bool movedOld = false;
    const std::string keptOld = target + keepOldWithSuffix;
    if (!keepOldWithSuffix.empty()) {
        struct stat old {};
        if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
            if (::rename(target.c_str(), keptOld.c_str()) != 0) {
                // ENOENT means the old file vanished after lstat saw it: nothing is left to keep,
                // and the write goes on.
                if (errno != ENOENT) return fail("cannot keep the old file as " + keptOld);
            } else {
                movedOld = true;
            }
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // Moving the old file back may change errno, while fail has to report why the new file
        // could not be renamed.
        const int error = errno;
        if (movedOld) ::rename(keptOld.c_str(), target.c_str());
        errno = error;
        return fail("cannot rename " + temporary + " to " + target);
    }
    syncFolder(folder);
    result.written = true;
    return result;
}
