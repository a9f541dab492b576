// player-measure MOVIE [SECONDS [--rest]]
//
// Runs the whole player as the program does (its built-in configuration, a
// fresh HOME of its own, sound to ZEMB_AUDIO_DEVICE or else the paced "null:"
// device, so the movie plays at its own speed) and prints:
//   - the time from the start of the program to the main window (the
//     splash screen's second included, as the user sees it);
//   - the resident memory (VmRSS) and its peak (VmHWM) while MOVIE plays,
//     sampled every 100 ms over SECONDS (default 10) of play;
//   - the processor time (user + system, all threads) over those seconds,
//     as a share of one core.
// With --rest after SECONDS it also pauses the movie, then stops it, and
// prints for each the wake-ups a second of the process's threads (their
// context switches, the measuring thread's left out) and the processor
// share, over 5 s from 2 s after the pause or stop.
// A 720p movie: tests/fixtures/make-player-media.sh OUTDIR movie-720p.avi
// Needs an X server (xvfb-run works).

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "framework/StateContext.h"
#include "players/playerUI/UIHandler.h"
#include "program/LinuxPlayerBuilder.h"
#include "program/PlayerProgram.h"
#include "tools/security/EncipheredConfiguration.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> looping{false};

// Runs the work on the GUI thread and waits for it (bounded).
void onGui(const std::function<void()>& work) {
    if (!looping) return;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        qApp, [work, done] {
            work();
            done->set_value();
        },
        Qt::QueuedConnection);
    finished.wait_for(std::chrono::seconds(30));
}

std::string playbackState() {
    std::string name;
    onGui([&] {
        auto* context = dynamic_cast<StateContext*>(
            PlayerProgram::current()->getBuilder()->getRoot()->getGraphNode("playbackContext"));
        if (context != nullptr) name = context->getStateName();
    });
    return name;
}

bool waitForState(const std::string& state, std::chrono::seconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (playbackState() == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A field of /proc/self/status in kB.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    }
    return -1;
}

double processorSeconds() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Load {
    long switches = 0;
    long ticks = 0;
};

// Context switches and processor ticks of the process's threads but one.
Load processLoad(const std::string& leftOut) {
    Load load;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string name = task.path().filename().string();
        if (name == leftOut) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                load.switches += std::atol(line.c_str() + line.find(':') + 1);
            }
        }
        std::ifstream stat(task.path() / "stat");
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        for (int number = 3; number <= 15 && fields >> field; ++number) {
            if (number == 14 || number == 15) load.ticks += std::atol(field.c_str());
        }
    }
    return load;
}

void printRest(const char* what) {
    const std::string self = std::to_string(gettid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Load before = processLoad(self);
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const Load after = processLoad(self);
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    std::printf("%s: %.1f wake-ups a second, %.2f%% of one core\n", what,
                static_cast<double>(after.switches - before.switches) / seconds,
                100.0 * static_cast<double>(after.ticks - before.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                    seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point programStart = Clock::now();
    if (argc < 2) {
        std::fprintf(stderr, "usage: player-measure MOVIE [SECONDS [--rest]]\n");
        return 2;
    }
    const std::string movie = std::filesystem::absolute(argv[1]).string();
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool rest = argc > 3 && std::string(argv[3]) == "--rest";
    char home[] = "/tmp/player-measure-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    setenv("HOME", home, 1);
    setenv("ZEMB_AUDIO_DEVICE", "null:", 0);

    Clock::time_point mainWindow{};
    long residentSum = 0;
    long residentMax = 0;
    long samples = 0;
    long peak = 0;
    double busy = 0.0;
    double wall = 0.0;
    bool played = false;
    std::thread driver;

    PlayerProgram program(zembEncipheredConfiguration);
    program.setBeforeEventLoop([&] {
        mainWindow = Clock::now();
        looping = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { looping = false; });
        driver = std::thread([&] {
            onGui([&] { PlayerProgram::current()->getView()->openFile(movie); });
            played = waitForState("PlayPlayingState", std::chrono::seconds(30));
            if (played) {
                const Clock::time_point from = Clock::now();
                const double busyFrom = processorSeconds();
                while (Clock::now() - from < std::chrono::seconds(seconds)) {
                    const long resident = statusKilobytes("VmRSS");
                    residentSum += resident;
                    residentMax = std::max(residentMax, resident);
                    ++samples;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                busy = processorSeconds() - busyFrom;
                wall = std::chrono::duration<double>(Clock::now() - from).count();
                peak = statusKilobytes("VmHWM");
                if (rest) {
                    onGui([] { PlayerProgram::current()->getView()->pause(); });
                    if (waitForState("PlayPausedState", std::chrono::seconds(30))) printRest("paused");
                    onGui([] { PlayerProgram::current()->getView()->stop(); });
                    if (waitForState("PlayStoppedState", std::chrono::seconds(30))) printRest("stopped");
                }
            }
            onGui([] { PlayerProgram::current()->getView()->exit(); });
        });
    });
    const int result = program.run();
    looping = false;
    if (driver.joinable()) driver.join();
    std::filesystem::remove_all(home);

    std::printf("start-up to the main window: %.0f ms (the splash screen's second included)\n",
                std::chrono::duration<double, std::milli>(mainWindow - programStart).count());
    if (!played) {
        std::printf("the movie did not play\n");
        return 1;
    }
    std::printf("resident memory while playing: mean %ld kB, most %ld kB, peak of the process %ld kB\n",
                samples > 0 ? residentSum / samples : 0, residentMax, peak);
    std::printf("processor time while playing: %.2f s in %.2f s, %.0f%% of one core\n", busy, wall,
                wall > 0 ? 100.0 * busy / wall : 0.0);
    return result;
}
