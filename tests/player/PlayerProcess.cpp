/*
 * Starts the player as a child process, its standard output on a pipe and its standard error in a
 * file, and follows it to its end. The constructor composes environment and command before the
 * fork, leaving the child only redirections, ignored signals and the exec. waitUntilReady judges
 * the first line from the pipe; waitForEnd collects the wait status and resets pid_, so the
 * destructor kills only a child not yet collected.
 */
#include "PlayerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PlayerProcess::PlayerProcess(const std::string& configurationFile, const std::string& temporaryFolder)
    : PlayerProcess(configurationFile, Start{temporaryFolder, {}, {}, {}}) {}

PlayerProcess::PlayerProcess(const std::string& configurationFile, const Start& start) {
    std::map<std::string, std::optional<std::string>> changes = start.environment;
    // temporaryFolder alone decides TMPDIR, replacing an entry of that name in start.environment.
    changes["TMPDIR"] = start.temporaryFolder.empty() ? std::nullopt : std::optional<std::string>(start.temporaryFolder);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // Each changed variable is dropped here and added back below only if it has a value, so
        // none appears twice.
        if (changes.count(variable.substr(0, variable.find('='))) == 0) environment.push_back(variable);
    }
    for (const auto& [name, value] : changes) {
        if (value) environment.push_back(name + "=" + *value);
    }
    std::vector<std::string> command = start.through;
    command.push_back(ZEMB_TEST_PLAYER);
    command.push_back(configurationFile);
    // These pointers lead into the strings above, so neither vector of strings may change before
    // the exec.
    std::vector<char*> variables;
    for (std::string& variable : environment) variables.push_back(&variable[0]);
    variables.push_back(nullptr);
    std::vector<char*> arguments;
    for (std::string& argument : command) arguments.push_back(&argument[0]);
    arguments.push_back(nullptr);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return;
    const int errors = ::open(errors_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        if (errors >= 0) ::dup2(errors, STDERR_FILENO);
        // An ignored signal stays ignored across the exec, unlike a handler.
        for (int number : start.ignored) ::signal(number, SIG_IGN);
        ::execvpe(arguments[0], arguments.data(), variables.data());
        ::_exit(127);
    }
    ::close(output[1]);
    if (errors >= 0) ::close(errors);
    // The parent's writing end is closed by now; otherwise a read would never report the end of
    // the output.
    output_ = output[0];
}

PlayerProcess::~PlayerProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

std::string PlayerProcess::waitUntilReady() {
    const Clock::time_point end = Clock::now() + 120s;
    std::string output;
    while (output.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd readable{output_, POLLIN, 0};
        // One deadline covers all reads, so partial output does not extend the wait.
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) {
            said_ = "nothing within 120 s";
            return std::string();
        }
        char buffer[512];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            said_ = "nothing: " + howItEnded(waitForEnd());
            return std::string();
        }
        output.append(buffer, static_cast<size_t>(got));
    }
    said_ = output.substr(0, output.find('\n'));
    const std::string ready = "ready ";
    // "ready /tmp/a" gives "/tmp/a"; another first line gives an empty string and stays in said_.
    return said_.rfind(ready, 0) == 0 ? said_.substr(ready.size()) : std::string();
}

void PlayerProcess::send(int number) const { ::kill(pid_, number); }

int PlayerProcess::waitForEnd() {
    if (pid_ <= 0) return -1;
    const Clock::time_point end = Clock::now() + 60s;
    // waitpid has no time limit of its own, hence the polling.
    while (Clock::now() < end) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            return status;
        }
        if (ended < 0) return -1;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

std::string howItEnded(int status) {
    if (status == -1) return "it did not end";
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status)) + " ended it";
    // A command that could not be executed shows as exit status 127.
    return "exit status " + std::to_string(WEXITSTATUS(status));
}
