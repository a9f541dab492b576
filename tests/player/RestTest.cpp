// The player at rest: paused, and stopped with a movie loaded, its threads
// sleep. Each thread's wake-ups are its context switches (voluntary and
// not), read from /proc over 5 s once the player has had 2 s to settle.
// The sound goes to the paced "null:" device. At rest the player wakes at
// most once a second in all its threads: the skin's three redraw clocks
// (every 50 ms while something slides) sleep with nothing to slide. The
// GUI thread counts too: the harness wakes it only for the test's own
// calls, and none is made while the wake-ups are counted.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "PlayerHarness.h"
#include "players/playerUI/UIHandler.h"

using namespace std::chrono_literals;

namespace {

struct ThreadLoad {
    std::string name;
    int64_t switches = 0;
    int64_t ticks = 0;  // processor time, user and system
};

int64_t processorTicks(const std::string& task) {
    std::ifstream stat("/proc/self/task/" + task + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    int64_t user = 0, system = 0;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) user = std::atoll(field.c_str());
        if (number == 15) system = std::atoll(field.c_str());
    }
    return user + system;
}

std::map<int, ThreadLoad> threadLoads() {
    std::map<int, ThreadLoad> loads;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return loads;
    while (dirent* entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) continue;
        std::ifstream status("/proc/self/task/" + std::string(entry->d_name) + "/status");
        ThreadLoad load;
        std::string line;
        while (std::getline(status, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string key = line.substr(0, colon);
            std::istringstream value(line.substr(colon + 1));
            if (key == "Name") value >> load.name;
            int64_t count = 0;
            if ((key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches") && value >> count) {
                load.switches += count;
            }
        }
        load.ticks = processorTicks(entry->d_name);
        loads[tid] = load;
    }
    closedir(tasks);
    return loads;
}

struct Rate {
    std::string name;
    double perSecond = 0.0;
    double shareOfCore = 0.0;
};

// Wake-ups a second of each thread over the stretch, threads left out.
std::map<int, Rate> wakeUpsPerSecond(const std::set<int>& leftOut, std::chrono::seconds stretch) {
    const std::map<int, ThreadLoad> before = threadLoads();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(stretch);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    std::map<int, Rate> rates;
    for (const auto& [tid, load] : threadLoads()) {
        if (leftOut.count(tid) != 0) continue;
        const auto earlier = before.find(tid);
        const int64_t start = earlier != before.end() ? earlier->second.switches : 0;
        const int64_t ticks = earlier != before.end() ? earlier->second.ticks : 0;
        rates[tid] = Rate{load.name, static_cast<double>(load.switches - start) / seconds,
                          static_cast<double>(load.ticks - ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds};
    }
    return rates;
}

double total(const std::map<int, Rate>& rates) {
    double sum = 0.0;
    for (const auto& [tid, rate] : rates) sum += rate.perSecond;
    return sum;
}

double busy(const std::map<int, Rate>& rates) {
    double sum = 0.0;
    for (const auto& [tid, rate] : rates) sum += rate.shareOfCore;
    return sum;
}

std::string describe(const std::map<int, Rate>& rates) {
    std::ostringstream text;
    text.precision(3);
    for (const auto& [tid, rate] : rates) text << " " << tid << "(" << rate.name << ")=" << rate.perSecond;
    return text.str();
}

}  // namespace

// An AVI, and an MP4, whose sound layer reads ahead on a thread of its own
// (it polled every millisecond, and a paused MP4 never rested).
class PlayerAtRest : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Movies, PlayerAtRest, testing::Values("controls-8s.avi", "pause-noise-12s.mp4"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find(".mp4") != std::string::npos ? "Mp4" : "Avi";
                         });

TEST_P(PlayerAtRest, PausedAndStoppedItsThreadsSleep) {
    const std::string movie = playerMovie(GetParam());
    ASSERT_FALSE(movie.empty());
    PlayerHarness player;
    ::setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    // The test's own threads (the loopback server's) are not the player's;
    // the main one is the player's GUI thread.
    std::set<int> leftOut;
    for (const auto& [tid, load] : threadLoads()) {
        if (tid != static_cast<int>(::getpid())) leftOut.insert(tid);
    }
    std::map<int, Rate> paused;
    std::map<int, Rate> stopped;
    bool ready = false;

    EXPECT_EQ(player.run([&] {
        // The script's own thread reads and waits.
        leftOut.insert(static_cast<int>(::syscall(SYS_gettid)));
        auto state = [&](const char* name) {
            return player.waitFor([&] { return player.playbackState() == name; }, 30s);
        };
        if (!player.waitFor([&] { return player.view()->isReady(); })) return;
        player.gui([&] { player.view()->openFile(movie); });
        if (!state("PlayPlayingState")) return;
        if (!player.waitFor([&] { return player.view()->getCurrentTime() >= 1.0; }, 30s)) return;
        player.gui([&] { player.view()->pause(); });
        if (!state("PlayPausedState")) return;
        // At rest within 2 s of the pause.
        std::this_thread::sleep_for(2s);
        paused = wakeUpsPerSecond(leftOut, 5s);
        player.gui([&] { player.view()->stop(); });
        if (!state("PlayStoppedState")) return;
        std::this_thread::sleep_for(2s);
        stopped = wakeUpsPerSecond(leftOut, 5s);
        ready = true;
    }),
              0);
    ASSERT_TRUE(ready) << "the movie did not play, pause and stop (state " << player.playbackState() << ")";
    EXPECT_LE(total(paused), 1.0) << "paused:" << describe(paused);
    EXPECT_LE(total(stopped), 1.0) << "stopped:" << describe(stopped);
    std::printf("paused: %.1f wake-ups a second, %.2f %% of a core:%s\n", total(paused), 100.0 * busy(paused),
                describe(paused).c_str());
    std::printf("stopped: %.1f wake-ups a second, %.2f %% of a core:%s\n", total(stopped), 100.0 * busy(stopped),
                describe(stopped).c_str());
}
