// A FIFO made by a test where a program expects a file. Whoever opens it for
// reading meets a writer that waits in a thread of its own and closes at
// once, so a program that does open it reads an empty file instead of
// waiting for ever: a test of "a FIFO is refused without waiting" fails by its
// message rather than hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

namespace test_support {

class FifoGuard {
public:
    explicit FifoGuard(std::string path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (!made_) return;
        struct stat info {};
        if (::stat(path_.c_str(), &info) == 0) inode_ = info.st_ino;
        // The writer holds its own copy of the name: it may outlive the guard.
        writer_ = std::thread([path = path_] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        });
    }
    ~FifoGuard() {
        if (!made_) return;
        // A program replaced the FIFO: the writer waits on one that no one
        // can open any more, and ends with the test program.
        struct stat info {};
        if (::lstat(path_.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_ino != inode_) {
            writer_.detach();
            return;
        }
        // A reader of our own lets a writer that no one met go.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0) ::close(fd);
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool made() const { return made_; }

private:
    std::string path_;
    bool made_ = false;
    ino_t inode_ = 0;
    std::thread writer_;
};

}  // namespace test_support
