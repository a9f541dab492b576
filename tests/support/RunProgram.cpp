/*
 * Starts programs with fork and exec, joined to the test by pipes, and gathers what they write.
 * The two run functions block: they feed the input, drain the output to its end and then collect
 * the exit status. RunningProgram instead keeps the pipes open between calls, and its waits read
 * output in small pieces against a deadline into one growing buffer. Throughout, each side closes
 * the pipe ends it does not use, because a reader sees the end of a pipe only when every copy of
 * its write end is gone.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <thread>

namespace test_support {

namespace {

// A child's end of the pipes: its standard input (-1: the test's own) and
// the descriptor its output goes to, standard error too when asked.
struct ChildFds {
    int input = -1;
    int output = -1;
    bool errorsToo = false;
};

void closeAll(std::initializer_list<int> fds) {
    for (int fd : fds) {
        if (fd >= 0) close(fd);
    }
}

// Forks and execs; in the child, every descriptor in `closeInChild` is
// closed after the standard ones are in place. Answers the child's id, or
// -1.
pid_t start(const std::vector<std::string>& args, const ChildFds& fds, std::initializer_list<int> closeInChild) {
    if (args.empty()) return -1;
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (fds.input >= 0) dup2(fds.input, STDIN_FILENO);
    dup2(fds.output, STDOUT_FILENO);
    if (fds.errorsToo) dup2(fds.output, STDERR_FILENO);
    // Were the child to keep the write end of its own input pipe, it would never see that input
    // end.
    closeAll(closeInChild);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec fails, so such a program reports status 127. _exit skips the exit
    // handlers and the buffered output copied from the test process.
    _exit(127);
}

void readAll(int fd, std::string* output) {
    char buffer[65536];
    ssize_t n;
    // Reads on even when `output` is null, as a program facing a full pipe would block and never
    // end.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0 && output != nullptr) output->append(buffer, static_cast<size_t>(n));
    }
}

int waitFor(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runProgram(const std::vector<std::string>& args, std::string* output) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = start(args, ChildFds{-1, out[1], false}, {out[0], out[1]});
    // With this copy of the write end open, readAll would wait for ever.
    close(out[1]);
    // Output is drained before the wait: a program with more to write than the pipe holds could
    // not exit otherwise.
    if (pid > 0) readAll(out[0], output);
    close(out[0]);
    return waitFor(pid);
}

int runProgramWithInput(const std::vector<std::string>& args, const std::string& text, Input input,
                        std::string* output) {
    int in[2];
    int out[2];
    if (pipe(in) != 0) return -1;
    if (pipe(out) != 0) {
        closeAll({in[0], in[1]});
        return -1;
    }
    const pid_t pid = start(args, ChildFds{in[0], out[1], true}, {in[0], in[1], out[0], out[1]});
    closeAll({in[0], out[1]});
    // The program may end before it has read all: a write then fails
    // instead of ending the test.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const bool written = pid > 0 && write(in[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (input == Input::closed) close(in[1]);
    std::thread feeder;
    if (written && input == Input::endlessly) {
        // Feeding needs its own thread because this one must drain the output meanwhile. The write
        // blocks while the pipe is full and fails once the program, holder of the last read end,
        // has gone; that ends the loop.
        feeder = std::thread([fd = in[1]] {
            const std::string blank(4096, '\n');
            while (write(fd, blank.data(), blank.size()) > 0 || errno == EINTR) {
            }
        });
    }
    if (pid > 0) readAll(out[0], output);
    close(out[0]);
    const int status = waitFor(pid);
    // The feeder is joined before its descriptor is closed and before SIGPIPE gets its old
    // handling back, since its last write is expected to fail on a broken pipe.
    if (feeder.joinable()) feeder.join();
    if (input != Input::closed) close(in[1]);
    sigaction(SIGPIPE, &previous, nullptr);
    return status;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    // Close-on-exec keeps programs started later from inheriting these ends, which would hold this
    // one's input open after closeInput. The copies dup2 makes in the child do not carry the flag,
    // so its standard descriptors survive exec.
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        closeAll({in[0], in[1]});
        return;
    }
    pid_ = start(args, ChildFds{in[0], out[1], true}, {in[0], in[1], out[0], out[1]});
    closeAll({in[0], out[1]});
    input_ = in[1];
    output_fd_ = out[0];
}

RunningProgram::~RunningProgram() {
    closeInput();
    // Once reaped, the process id may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (output_fd_ >= 0) close(output_fd_);
}

bool RunningProgram::send(const std::string& line) {
    if (input_ < 0) return false;
    // A program that has gone makes the write fail, not end the test.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const std::string text = line + "\n";
    const bool written = write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    sigaction(SIGPIPE, &previous, nullptr);
    return written;
}

void RunningProgram::closeInput() {
    if (input_ >= 0) close(input_);
    // Makes a second call harmless and lets send refuse from here on.
    input_ = -1;
}

bool RunningProgram::readSome(int milliseconds) {
    if (output_fd_ < 0) return false;
    pollfd waiting{output_fd_, POLLIN, 0};
    const int ready = poll(&waiting, 1, milliseconds);
    if (ready < 0) return errno == EINTR;
    // Running out of time is not the end of the output, so it answers true; the callers check
    // their own deadline.
    if (ready == 0) return true;
    char buffer[4096];
    const ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) {
        close(output_fd_);
        // The -1 also tells awaitEnd that the output has ended.
        output_fd_ = -1;
        return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

namespace {

int millisecondsUntil(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Never below zero, since poll takes a negative timeout as no limit. Less than a millisecond
    // left counts as 0.
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

std::chrono::steady_clock::time_point after(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// Lines already read are searched before the clock is looked at, so they are found even with 0
// seconds. Lines passed over are not searched again: with "ready" and "pos 3" read, waiting for
// "pos" moves searchedTo_ from 0 to 6 and then 12, and a later wait for "ready" needs a new line.
bool RunningProgram::awaitLine(const std::string& prefix, double seconds) {
    const auto end = after(seconds);
    for (;;) {
        // Whole lines only, from where the last wait stopped.
        for (size_t newline = output_.find('\n', searchedTo_); newline != std::string::npos;
             newline = output_.find('\n', searchedTo_)) {
            const bool found = output_.compare(searchedTo_, prefix.size(), prefix) == 0;
            searchedTo_ = newline + 1;
            if (found) return true;
        }
        const int left = millisecondsUntil(end);
        if (left == 0 || !readSome(left)) return false;
    }
}

int RunningProgram::awaitEnd(double seconds) {
    const auto end = after(seconds);
    // Reading on keeps the program from blocking on a full pipe. Its input is left as it is, so a
    // program that runs until its input ends needs closeInput first.
    while (output_fd_ >= 0) {
        const int left = millisecondsUntil(end);
        if (left == 0 || !readSome(left)) break;
    }
    // With the output still open the program is left running, for a later wait or the destructor.
    if (pid_ <= 0 || output_fd_ >= 0) return -1;
    // The output ends as the program does; its exit follows at once.
    while (!reaped_ && millisecondsUntil(end) > 0) {
        int status = 0;
        // WNOHANG keeps the deadline in force. The status is kept because a process can be reaped
        // only once; a second awaitEnd answers from it.
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            reaped_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return reaped_ ? status_ : -1;
}

std::map<std::string, std::string> reportFields(const std::string& output) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        // Splits at the first ": ", so "a: b: c" gives "a" the value "b: c". A repeated name keeps
        // its last value.
        if (colon != std::string::npos && line.rfind("log: ", 0) != 0) fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

}  // namespace test_support
