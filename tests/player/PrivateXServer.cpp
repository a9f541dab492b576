// Every process of the player tests runs on an X server of its own.
//
// The tests read the player's window back from the screen. On the suite's
// shared server the windows of tests running beside this one (other player
// processes, the skin and view tests) may stand over the picture, and what
// the server gives back there is their pixels: a test would see another
// test's movie or none. A virtual server of the process's own has only this
// process's windows on it. Without Xvfb (or with ZEMB_SHARED_X_SERVER set)
// the tests use the display they were given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class PrivateXServer : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("ZEMB_SHARED_X_SERVER") != nullptr) return;
        const std::string display = start();
        if (display.empty()) {
            std::fprintf(stderr, "no X server of the test's own (Xvfb); using DISPLAY=%s\n",
                         std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
            return;
        }
        setenv("DISPLAY", display.c_str(), 1);
    }

    void TearDown() override {
        if (server_ <= 0) return;
        kill(server_, SIGTERM);
        int status = 0;
        while (waitpid(server_, &status, 0) < 0 && errno == EINTR) {
        }
        server_ = -1;
    }

private:
    // Starts Xvfb on the first free display number, which it writes to a
    // pipe once it takes connections; ":N", or empty when it did not start.
    std::string start() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return {};
        const pid_t parent = getpid();
        server_ = fork();
        if (server_ < 0) {
            close(ends[0]);
            close(ends[1]);
            return {};
        }
        if (server_ == 0) {
            // The server ends with the test process, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            close(ends[0]);
            const int fd = fcntl(ends[1], F_DUPFD, 3);
            if (fd < 0) _exit(127);
            const std::string fdText = std::to_string(fd);
            // The child's output would mix with the test's; the server's
            // complaints are of no use to a test that gets its display.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string number;
        // A loaded machine can take a while to start a server.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            pollfd wait{ends[0], POLLIN, 0};
            if (poll(&wait, 1, 500) < 0 && errno != EINTR) break;
            if ((wait.revents & (POLLIN | POLLHUP)) == 0) continue;
            char c = 0;
            const ssize_t got = read(ends[0], &c, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || c == '\n') break;
            number += c;
        }
        close(ends[0]);
        if (number.empty()) {
            TearDown();
            return {};
        }
        return ":" + number;
    }

    pid_t server_ = -1;
};

const ::testing::Environment* const privateServer = ::testing::AddGlobalTestEnvironment(new PrivateXServer);

}  // namespace
