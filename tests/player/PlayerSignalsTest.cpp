// The player ended from outside its windows: Ctrl+C in the terminal that
// started it, kill, a desktop session that ends. It ends as its Exit command
// ends it: exit status 0, the settings kept, its unpacked skin removed. A
// player killed outright cannot clean up; the next start removes what it
// left, and never the unpacked skin of a player still running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlayerHarness.h"

extern char** environ;

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The player program in a process of its own, over the test configuration,
// with its temporary folder set. A process still running at the end is
// killed.
class PlayerProcess {
public:
    PlayerProcess(const std::string& configurationFile, const std::string& temporaryFolder) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "TMPDIR=", 7) != 0) environment.emplace_back(*entry);
        }
        environment.push_back("TMPDIR=" + temporaryFolder);
        std::vector<char*> variables;
        for (std::string& variable : environment) variables.push_back(&variable[0]);
        variables.push_back(nullptr);
        std::string program = ZEMB_TEST_PLAYER;
        std::string file = configurationFile;
        char* arguments[] = {&program[0], &file[0], nullptr};
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::execve(arguments[0], arguments, variables.data());
            ::_exit(127);
        }
        ::close(output[1]);
        output_ = output[0];
    }
    ~PlayerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // The folder its skin loads from, once its main window is up; empty
    // when it ended or said something else first.
    std::string waitUntilReady() {
        const Clock::time_point end = Clock::now() + 120s;
        std::string said;
        while (said.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd readable{output_, POLLIN, 0};
            if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) return std::string();
            char buffer[512];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) return std::string();
            said.append(buffer, static_cast<size_t>(got));
        }
        const std::string line = said.substr(0, said.find('\n'));
        const std::string ready = "ready ";
        return line.rfind(ready, 0) == 0 ? line.substr(ready.size()) : std::string();
    }

    void send(int number) const { ::kill(pid_, number); }

    // Waits (bounded) until the process ends; its wait status, -1 when it
    // did not end.
    int waitForEnd() {
        const Clock::time_point end = Clock::now() + 60s;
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

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// Polls the condition until it holds (bounded).
bool eventually(const std::function<bool()>& condition) {
    const Clock::time_point end = Clock::now() + 60s;
    while (!condition()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string howItEnded(int status) {
    if (status == -1) return "it did not end";
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status)) + " ended it";
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

std::vector<std::string> unpackedSkinsIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zemb-skin-", 0) == 0) names.push_back(name);
    }
    return names;
}

bool holdsFiles(const std::string& folder) {
    std::error_code missing;
    return !std::filesystem::is_empty(folder, missing) && !missing;
}

// The loopback server, HOME, the sound file and the skins of the in-process
// player tests, and a temporary folder of the test's own.
struct Setting {
    PlayerHarness player;
    TempFolder temporary;
    std::string configuration = player.home.write("configuration", player.configuration());
};

// Ends the player by the signal, which must end it with exit status 0, and
// notes how long the end took in the test's record.
void expectCleanEnd(PlayerProcess& process, int number) {
    const Clock::time_point sent = Clock::now();
    process.send(number);
    const int status = process.waitForEnd();
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << strsignal(number) << ": " << howItEnded(status);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    testing::Test::RecordProperty(std::string("endMilliseconds") + sigabbrev_np(number), static_cast<int>(took));
}

}  // namespace

class PlayerSignals : public testing::TestWithParam<int> {};

TEST_P(PlayerSignals, EndThePlayerAsItsExitDoesAndLeaveNoUnpackedSkin) {
    Setting setting;
    PlayerProcess process(setting.configuration, setting.temporary.path());
    const std::string skin = process.waitUntilReady();
    ASSERT_FALSE(skin.empty()) << "the player did not start";
    EXPECT_EQ(std::filesystem::path(skin).parent_path().string(), setting.temporary.path());
    ASSERT_TRUE(holdsFiles(skin));
    // The start is recorded in the settings once the player has asked
    // whether the user signed up.
    ASSERT_TRUE(eventually([&] { return setting.player.storedInt("NumberTimesStarted") == 1; }));

    expectCleanEnd(process, GetParam());
    EXPECT_TRUE(unpackedSkinsIn(setting.temporary.path()).empty());
    EXPECT_EQ(setting.player.storedInt("NumberTimesStarted"), 1) << "the settings are kept";
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayerSignals, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST(PlayerKilled, ItsUnpackedSkinGoesAtTheNextStartAndThatOfARunningPlayerStays) {
    Setting setting;
    PlayerProcess running(setting.configuration, setting.temporary.path());
    const std::string runningSkin = running.waitUntilReady();
    ASSERT_FALSE(runningSkin.empty()) << "the first player did not start";
    std::string killedSkin;
    {
        PlayerProcess killed(setting.configuration, setting.temporary.path());
        killedSkin = killed.waitUntilReady();
        ASSERT_FALSE(killedSkin.empty()) << "the second player did not start";
        killed.send(SIGKILL);
        const int status = killed.waitForEnd();
        ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << howItEnded(status);
    }
    ASSERT_TRUE(holdsFiles(killedSkin)) << "a player killed outright cannot remove its skin";

    PlayerProcess next(setting.configuration, setting.temporary.path());
    const std::string nextSkin = next.waitUntilReady();
    ASSERT_FALSE(nextSkin.empty()) << "the third player did not start";
    EXPECT_FALSE(std::filesystem::exists(killedSkin)) << "left behind by the killed player";
    EXPECT_TRUE(holdsFiles(runningSkin)) << "the skin of the player still running";
    EXPECT_TRUE(holdsFiles(nextSkin));
    EXPECT_EQ(unpackedSkinsIn(setting.temporary.path()).size(), 2u);

    expectCleanEnd(running, SIGTERM);
    expectCleanEnd(next, SIGTERM);
    EXPECT_TRUE(unpackedSkinsIn(setting.temporary.path()).empty());
}
