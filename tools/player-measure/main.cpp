// player-measure MOVIE [SECONDS [--rest]]
// player-measure MOVIE --play-after-pause [ROUNDS]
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
//
// With --play-after-pause the sound goes to the sound server (the device
// /dev/dsp, as scripts/launch-player.sh hands it to the server), which the
// tool records itself (parec, 10 ms blocks from the default sink's monitor,
// each stamped as it arrives). ROUNDS times (default 3) for each of 100,
// 200 and 300 ms, after a second and a half of play, it presses the
// window's Pause, then its Play that long after, as a user does, and finds
// in the recording when the movie's sound is heard again: the first block
// that is not silent after the pause was heard (at least 20 ms of
// silence). The movie must never go quiet and last 10 s at least
// (tests/fixtures' pause-noise-12s.avi); each round starts it again from
// its start. A Play not heard within 5 s counts as lost, and a second Play
// then resumes. tools/player-measure/play-after-pause.sh runs
// it on a sound server of its own, idle or under load.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// The default sink's monitor, recorded by parec in blocks of 10 ms, each
// stamped as it arrives: a sink hands a block to its monitor as it plays
// it, so the stamp is when the block was heard (to a block).
class MonitorRecording {
public:
    struct Block {
        Clock::time_point arrived;
        int peak;  // the largest sample, in either channel
    };
    static constexpr size_t blockBytes = 441 * 4;  // 10 ms of 44.1 kHz 16-bit stereo

    bool start() {
        int ends[2];
        if (pipe(ends) != 0) return false;
        // The sound library the player is given stays out of the recorder.
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0) environment.emplace_back(*variable);
        }
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const char* arguments[] = {"parec", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                   "--latency-msec=10", "-d", "@DEFAULT_MONITOR@", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        const int failed = posix_spawnp(&recorder_, "parec", &actions, nullptr, const_cast<char**>(arguments),
                                        envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        if (failed != 0) {
            close(ends[0]);
            return false;
        }
        input_ = ends[0];
        reader_ = std::thread([this] { read(); });
        return true;
    }
    void stop() {
        if (recorder_ > 0) {
            kill(recorder_, SIGTERM);
            waitpid(recorder_, nullptr, 0);
            recorder_ = 0;
        }
        if (reader_.joinable()) reader_.join();
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    ~MonitorRecording() { stop(); }
    std::vector<Block> blocks() {
        std::lock_guard<std::mutex> guard(lock_);
        return blocks_;
    }

private:
    void read() {
        std::vector<unsigned char> block(blockBytes);
        for (;;) {
            size_t got = 0;
            while (got < blockBytes) {
                const ssize_t n = ::read(input_, block.data() + got, blockBytes - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                got += static_cast<size_t>(n);
            }
            const Clock::time_point arrived = Clock::now();
            int peak = 0;
            for (size_t i = 0; i + 1 < blockBytes; i += 2) {
                const auto sample = static_cast<int16_t>(block[i] | (block[i + 1] << 8));
                peak = std::max(peak, std::abs(static_cast<int>(sample)));
            }
            std::lock_guard<std::mutex> guard(lock_);
            blocks_.push_back({arrived, peak});
        }
    }
    pid_t recorder_ = 0;
    int input_ = -1;
    std::thread reader_;
    std::mutex lock_;
    std::vector<Block> blocks_;
};

// When the sound is heard again after a pause pressed at `paused`: the first
// block above silence after at least two silent blocks (the pause heard)
// that follow the pause. `silentFrom` is when that silence began. False
// while there is no such block yet.
bool heardAgain(const std::vector<MonitorRecording::Block>& blocks, Clock::time_point paused,
                Clock::time_point& silentFrom, Clock::time_point& heard) {
    constexpr int silence = 200;  // of 32767: the movie's tone alone peaks near 8000
    int silentRun = 0;
    bool pauseHeard = false;
    for (const MonitorRecording::Block& block : blocks) {
        if (block.arrived < paused) continue;
        if (block.peak < silence) {
            if (silentRun++ == 0 && !pauseHeard) silentFrom = block.arrived;
            if (silentRun >= 2) pauseHeard = true;
            continue;
        }
        silentRun = 0;
        if (pauseHeard) {
            heard = block.arrived;
            return true;
        }
    }
    return false;
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Pause, then Play `delays` later, `rounds` times each; prints each try and
// a summary. Answers false where the recording or the player failed.
bool measurePlayAfterPause(int rounds) {
    MonitorRecording recording;
    if (!recording.start()) {
        std::printf("parec could not be started: is a sound server running?\n");
        return false;
    }
    const auto pressedAt = [](void (UIHandler::*press)()) {
        Clock::time_point at{};
        onGui([&] {
            at = Clock::now();
            (PlayerProgram::current()->getView()->*press)();
        });
        return at;
    };
    const int delays[] = {100, 200, 300};
    std::vector<std::vector<double>> heard(3);
    std::vector<int> lost(3, 0);
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        // Each round from the movie's start: three tries take at most about
        // 8 s of it, so its end never falls into one.
        if (round > 0) {
            pressedAt(&UIHandler::stop);
            waitForState("PlayStoppedState", std::chrono::seconds(20));
        }
        for (int which = 0; which < 3 && ok; ++which) {
            // The movie may have ended (its end stops it) or a lost Play left
            // it paused: play it again first.
            if (playbackState() != "PlayPlayingState") pressedAt(&UIHandler::play);
            if (!waitForState("PlayPlayingState", std::chrono::seconds(20))) {
                std::printf("the movie does not play\n");
                ok = false;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const Clock::time_point paused = pressedAt(&UIHandler::pause);
            std::this_thread::sleep_until(paused + std::chrono::milliseconds(delays[which]));
            const Clock::time_point played = pressedAt(&UIHandler::play);
            Clock::time_point silentFrom{}, back{};
            bool found = false;
            while (!found && Clock::now() - played < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                found = heardAgain(recording.blocks(), paused, silentFrom, back);
            }
            if (!found) {
                ++lost[which];
                std::printf("play %d ms after the pause (pressed %.0f ms after it): not heard within 5 s, state %s\n",
                            delays[which], milliseconds(played - paused), playbackState().c_str());
                continue;
            }
            heard[which].push_back(milliseconds(back - played));
            std::printf("play %d ms after the pause (pressed %.0f ms after it): the pause heard %.0f ms after its "
                        "press, the sound again %.0f ms after the play\n",
                        delays[which], milliseconds(played - paused), milliseconds(silentFrom - paused),
                        milliseconds(back - played));
            std::fflush(stdout);
        }
    }
    recording.stop();
    for (int which = 0; which < 3; ++which) {
        std::vector<double>& times = heard[which];
        std::sort(times.begin(), times.end());
        std::printf("play %d ms after the pause: %d of %zu heard again", delays[which],
                    static_cast<int>(times.size()), times.size() + static_cast<size_t>(lost[which]));
        if (!times.empty()) std::printf(", %.0f-%.0f ms after the play (median %.0f)", times.front(), times.back(),
                                        times[times.size() / 2]);
        std::printf("; %d lost (silent 5 s)\n", lost[which]);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point programStart = Clock::now();
    if (argc < 2) {
        std::fprintf(stderr, "usage: player-measure MOVIE [SECONDS [--rest]]\n"
                             "       player-measure MOVIE --play-after-pause [ROUNDS]\n");
        return 2;
    }
    const std::string movie = std::filesystem::absolute(argv[1]).string();
    const bool playAfterPause = argc > 2 && std::string(argv[2]) == "--play-after-pause";
    const int rounds = playAfterPause && argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int seconds = argc > 2 && !playAfterPause ? std::atoi(argv[2]) : 10;
    const bool rest = argc > 3 && std::string(argv[3]) == "--rest";
    char home[] = "/tmp/player-measure-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    setenv("HOME", home, 1);
    // Measured by what the server plays, the sound goes to it.
    if (!playAfterPause) setenv("ZEMB_AUDIO_DEVICE", "null:", 0);

    Clock::time_point mainWindow{};
    long residentSum = 0;
    long residentMax = 0;
    long samples = 0;
    long peak = 0;
    double busy = 0.0;
    double wall = 0.0;
    bool played = false;
    bool measured = false;
    std::thread driver;

    PlayerProgram program(zembEncipheredConfiguration);
    program.setBeforeEventLoop([&] {
        mainWindow = Clock::now();
        looping = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { looping = false; });
        driver = std::thread([&] {
            onGui([&] { PlayerProgram::current()->getView()->openFile(movie); });
            played = waitForState("PlayPlayingState", std::chrono::seconds(30));
            if (played && playAfterPause) {
                measured = measurePlayAfterPause(rounds);
            } else if (played) {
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
    if (playAfterPause) return measured ? result : 1;
    std::printf("resident memory while playing: mean %ld kB, most %ld kB, peak of the process %ld kB\n",
                samples > 0 ? residentSum / samples : 0, residentMax, peak);
    std::printf("processor time while playing: %.2f s in %.2f s, %.0f%% of one core\n", busy, wall,
                wall > 0 ? 100.0 * busy / wall : 0.0);
    return result;
}
