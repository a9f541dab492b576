// The player ended from outside its windows: Ctrl+C in the terminal that
// started it, kill, a desktop session that ends. It ends as its Exit command
// ends it: exit status 0, the settings kept, its unpacked skin removed. A
// player killed outright cannot clean up; the next start removes what it
// left, and never the unpacked skin of a player still running.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlayerHarness.h"
#include "PlayerProcess.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Polls the condition until it holds (bounded).
bool eventually(const std::function<bool()>& condition) {
    const Clock::time_point end = Clock::now() + 60s;
    while (!condition()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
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

using Setting = PlayerProcessSetting;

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

// A signal while the player starts, once its skin is unpacked: the start-up
// machine's deliveries go on during the end, on event sources the end is
// closing. Now and then that ended in a crash, one source's delivery firing
// on another already deleted; a few starts show it.
TEST(PlayerSignals, ASignalWhileThePlayerStartsEndsItCleanly) {
    Setting setting;
    for (int start = 0; start < 6; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        PlayerProcess process(setting.configuration, setting.temporary.path());
        ASSERT_TRUE(eventually([&] {
            for (const std::string& name : unpackedSkinsIn(setting.temporary.path())) {
                if (std::filesystem::exists(setting.temporary.file(name + "/skin.zeml"))) return true;
            }
            return false;
        })) << "no skin was unpacked";
        expectCleanEnd(process, SIGTERM);
        EXPECT_TRUE(unpackedSkinsIn(setting.temporary.path()).empty());
        if (testing::Test::HasFailure()) break;
    }
}

// A player started with nohup ignores SIGHUP, and a job a script starts in
// the background ignores SIGINT: the signal set aside stays ignored, and the
// others still end the player as its Exit does.
class PlayerSignalsIgnoredAtTheStart : public testing::TestWithParam<int> {};

TEST_P(PlayerSignalsIgnoredAtTheStart, StayIgnored) {
    Setting setting;
    PlayerProcess::Start start;
    start.temporaryFolder = setting.temporary.path();
    start.ignored = {GetParam()};
    PlayerProcess process(setting.configuration, start);
    ASSERT_FALSE(process.waitUntilReady().empty()) << "the player did not start: " << process.said();
    process.send(GetParam());
    expectCleanEnd(process, SIGTERM);
    const std::string log = TempFolder::read(setting.player.home.file("application.log"));
    const auto endedOn = [&log](int number) {
        return log.find("ending on signal " + std::to_string(number) + "\n") != std::string::npos;
    };
    EXPECT_TRUE(endedOn(SIGTERM)) << log;
    EXPECT_FALSE(endedOn(GetParam())) << log;
    EXPECT_TRUE(unpackedSkinsIn(setting.temporary.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayerSignalsIgnoredAtTheStart, testing::Values(SIGHUP, SIGINT),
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
