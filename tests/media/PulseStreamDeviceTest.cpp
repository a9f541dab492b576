// The player's own stream on a PulseAudio server of the test's own (a
// null sink): what
// is written plays and its delay falls as it does; held, the delay stands
// and the sound stays queued; emptied, the stream takes the next sound at
// once; dropped unheard, it tells what it dropped; a server that goes away
// makes the device refuse, never hang.
// Skipped where PulseAudio's server is not installed.
#include <gtest/gtest.h>

#include <linux/soundcard.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "players/media/linux/PulseStreamDevice.h"

extern char** environ;

namespace {

// Waits (up to 10 s) until the condition holds.
template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A PulseAudio server on a socket of its own with one null sink, its own
// runtime folder and HOME, no session bus.
class PrivatePulseServer {
public:
    PrivatePulseServer(const TempFolder& folder, bool rewinds) : socket_(folder.file("native")) {
        const std::string runtime = folder.file("runtime");
        const std::string home = folder.file("home");
        ::mkdir(runtime.c_str(), 0700);
        ::mkdir(home.c_str(), 0700);
        const std::string script = folder.file("server.pa");
        std::ofstream(script) << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n"
                              << "load-module module-null-sink sink_name=zemb rate=44100 channels=2 format=s16le"
                              << (rewinds ? "" : " norewinds=1") << "\nset-default-sink zemb\n";
        std::vector<std::string> arguments = {"pulseaudio", "-n", "-F", script, "--daemonize=no",
                                              "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                                              "--realtime=no", "--high-priority=no", "--log-target=stderr",
                                              "--log-level=0"};
        std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + home,
                                                "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (::posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }
    ~PrivatePulseServer() { stop(); }
    // Whether it serves on its socket (within 10 s).
    bool serving() const {
        return pid_ > 0 && eventually([this] {
                   struct stat status {};
                   return ::stat(socket_.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
               });
    }
    std::string address() const { return "unix:" + socket_; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string socket_;
    pid_t pid_ = -1;
};

constexpr int byteRate = 176400;  // 16-bit stereo at 44.1 kHz
constexpr int fragment = 2048;
constexpr int fragments = 44;  // room for 500 ms and a fragment

std::unique_ptr<PulseStreamDevice> openFor16BitStereo(const std::string& address) {
    std::unique_ptr<PulseStreamDevice> device = PulseStreamDevice::open(address);
    if (device == nullptr) return nullptr;
    int format = AFMT_S16_LE;
    int stereo = 1;
    int rate = 44100;
    if (!device->setFragments(fragments, 11) || !device->setFormat(format) || !device->setStereo(stereo) ||
        !device->setSpeed(rate)) {
        return nullptr;
    }
    return device;
}

int delayOf(PulseStreamDevice& device) {
    int delay = -1;
    return device.getOutputDelay(delay) ? delay : -1;
}

// Writes all of `bytes` of a quiet tone, as the device takes it.
bool writeSound(PulseStreamDevice& device, int bytes) {
    std::vector<unsigned char> sound(static_cast<size_t>(bytes));
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<unsigned char>((i / 4) % 64);
    size_t done = 0;
    return eventually([&] {
        const ssize_t taken = device.write(sound.data() + done, sound.size() - done);
        if (taken < 0) return true;
        done += static_cast<size_t>(taken);
        return done == sound.size();
    }) && done == sound.size();
}

}  // namespace

// A stream of the player's own on a server of the test's own (a null sink
// without rewinds), opened for 16-bit stereo at 44.1 kHz.
class PulseStreamDeviceOnAServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installed("pulseaudio")) GTEST_SKIP() << "PulseAudio's server is not installed";
        server_ = std::make_unique<PrivatePulseServer>(folder_, false);
        ASSERT_TRUE(server_->serving());
        ASSERT_TRUE(eventually([&] { return (device = openFor16BitStereo(server_->address())) != nullptr; }));
    }

    TempFolder folder_;
    std::unique_ptr<PrivatePulseServer> server_;
    std::unique_ptr<PulseStreamDevice> device;
};

TEST(PulseStreamDevice, PlaysHoldsAndEmptiesOneStream) {
    if (!installed("pulseaudio")) GTEST_SKIP() << "PulseAudio's server is not installed";
    // A null sink without rewinds: one with them, and no recorder on its
    // monitor, keeps two seconds mixed ahead whatever its streams ask, and
    // its server tells the stream's place only now and then (the launch
    // cases play on one, recorded, and hear what the user would).
    for (const bool rewinds : {false}) {
        SCOPED_TRACE(rewinds ? "a sink with rewinds" : "a sink without rewinds");
        TempFolder folder;
        PrivatePulseServer server(folder, rewinds);
        ASSERT_TRUE(server.serving());
        std::unique_ptr<PulseStreamDevice> device;
        ASSERT_TRUE(eventually([&] { return (device = openFor16BitStereo(server.address())) != nullptr; }));
        EXPECT_FALSE(device->feedsPipeWire());
        EXPECT_TRUE(device->needsSteadyStream());
        EXPECT_TRUE(device->commandsAtOnce());
        // Its fragments are the server's requests, a power of two times
        // those asked, within 50 ms; the room asked is kept in them.
        OssDevice::Space space;
        ASSERT_TRUE(device->getOutputSpace(space));
        EXPECT_EQ(space.fragmentSize, 4 * fragment);
        EXPECT_GE(space.fragmentsTotal * space.fragmentSize, fragments * fragment);
        EXPECT_LT(space.fragmentsTotal * space.fragmentSize, fragments * fragment + space.fragmentSize);
        EXPECT_EQ(space.bytes, space.fragmentsTotal * space.fragmentSize);

        // 400 ms written: all of it counts as not heard, and it plays.
        ASSERT_TRUE(writeSound(*device, byteRate * 4 / 10));
        const int written = delayOf(*device);
        EXPECT_GE(written, byteRate * 3 / 10);
        ASSERT_TRUE(device->getOutputSpace(space));
        EXPECT_LE(space.bytes, space.fragmentsTotal * space.fragmentSize - byteRate * 3 / 10)
            << "the room less what is queued";
        ASSERT_TRUE(eventually([&] { return delayOf(*device) < written - byteRate / 10; })) << "it plays";

        // Held: the delay stands, the sound stays queued.
        ASSERT_TRUE(device->hold(true));
        const int held = delayOf(*device);
        EXPECT_GT(held, byteRate / 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_NEAR(delayOf(*device), held, byteRate / 100) << "nothing played while held";
        ASSERT_TRUE(device->hold(false));
        ASSERT_TRUE(eventually([&] { return delayOf(*device) < held - byteRate / 20; })) << "it goes on";

        // Emptied: what was queued is gone at once, and the same stream
        // takes the next sound.
        ASSERT_TRUE(device->dropHeld());
        EXPECT_LE(delayOf(*device), byteRate / 10) << "at most the sink's own part";
        ASSERT_TRUE(writeSound(*device, byteRate / 5));
        const int again = delayOf(*device);
        EXPECT_GE(again, byteRate / 10);
        ASSERT_TRUE(eventually([&] { return delayOf(*device) < again - byteRate / 20; })) << "it plays again";
        EXPECT_TRUE(device->setVolume(50));

        // Dropped unheard: what the sink has not mixed goes, and the bytes
        // told are those written less what has played and what the sink
        // mixed, which plays out.
        ASSERT_TRUE(writeSound(*device, byteRate * 4 / 10));
        const int queued = delayOf(*device);
        int64_t dropped = -1;
        ASSERT_TRUE(device->dropUnheard(dropped));
        EXPECT_LE(dropped, queued);
        EXPECT_GE(dropped, queued - byteRate / 10) << "all but the sink's own part";
        EXPECT_EQ(dropped % 4, 0) << "whole sample frames";
        EXPECT_LE(delayOf(*device), byteRate / 10) << "at most the sink's own part";

        // The server gone: the device refuses, at once.
        server.stop();
        ASSERT_TRUE(eventually([&] {
            const unsigned char frame[4] = {};
            return device->write(frame, sizeof frame) < 0;
        }));
        EXPECT_FALSE(device->getOutputSpace(space));
        EXPECT_LT(delayOf(*device), 0);
        EXPECT_FALSE(device->hold(true));
        EXPECT_FALSE(device->dropHeld());
        EXPECT_FALSE(device->dropUnheard(dropped));
    }
}

namespace {

// The wake-ups (voluntary context switches) so far of this process's
// thread named `name`; -1 where there is none.
long wakeupsOfThread(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

}  // namespace

// Played as the sound writer plays it (topped up to three of its fragments
// whenever one has played, the clock read every 2 ms), the library's thread
// wakes for a few messages a request of the server's, not for each cycle of
// the sink: at 11.6 ms requests, the timing asked every 50 ms from the
// clock's thread and a top-up a fragment it woke about 200 times a second.
TEST_F(PulseStreamDeviceOnAServer, TheLibrarysThreadWakesAFewTimesARequest) {
    OssDevice::Space space;
    ASSERT_TRUE(device->getOutputSpace(space));
    const int room = space.fragmentsTotal * space.fragmentSize;
    const int fill = 3 * space.fragmentSize;
    std::vector<unsigned char> sound(static_cast<size_t>(fill));
    const auto play = [&](std::chrono::milliseconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            if (delayOf(*device) < 0 || !device->getOutputSpace(space)) return false;
            const int queued = room - space.bytes;
            if (queued <= fill - space.fragmentSize) {
                const int wanted = (fill - queued) / space.fragmentSize * space.fragmentSize;
                if (device->write(sound.data(), static_cast<size_t>(wanted)) < 0) return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    ASSERT_TRUE(play(std::chrono::milliseconds(300))) << "started";
    const long before = wakeupsOfThread("sound-server");
    ASSERT_GE(before, 0) << "the library's thread is named";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(play(std::chrono::milliseconds(1000)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perSecond = static_cast<double>(wakeupsOfThread("sound-server") - before) / seconds;
    RecordProperty("LibraryWakeupsPerSecond", std::to_string(perSecond));
    EXPECT_LE(perSecond, 120.0) << "the library's thread woke " << perSecond << " times a second";
}

// Where no server answers, no device: the sound goes elsewhere.
TEST(PulseStreamDevice, NoServerNoDevice) {
    TempFolder folder;
    EXPECT_EQ(PulseStreamDevice::open("unix:" + folder.file("none")), nullptr);
}

// The server's own word on what is not heard yet is never less than the
// device's reckoning between its reports (the end of the sound waits for
// it), and it falls as the sound plays.
TEST_F(PulseStreamDeviceOnAServer, TheServersWordOnWhatIsNotHeardYetNeverRunsAhead) {
    ASSERT_TRUE(writeSound(*device, byteRate * 4 / 10));
    int reported = -1;
    ASSERT_TRUE(device->getReportedDelay(reported));
    EXPECT_GE(reported, byteRate * 3 / 10);
    const int frame = 4;
    ASSERT_TRUE(eventually([&] {
        int word = -1;
        const int reckoned = delayOf(*device);
        EXPECT_TRUE(device->getReportedDelay(word));
        EXPECT_GE(word + frame, reckoned) << "the server's word ran ahead of the reckoning";
        return word < byteRate / 10;
    })) << "it falls as the sound plays";
}

// Dropped unheard (a pause), the stream plays what its sink mixed and runs
// dry: its delay comes to 0 and stays there, so the writer sees it played
// out and corks it. The library's reckoning could stand at the sink's
// latency for as long as the stream stayed dry; the stream was then never
// corked, and the resume's clock ran 25-29 ms ahead of its sound.
TEST_F(PulseStreamDeviceOnAServer, ARunDryStreamHoldsNothingUnheard) {
    // Dropped as it starts, once it plays and once it has played a while.
    for (const int playedMilliseconds : {0, 30, 200}) {
        SCOPED_TRACE("dropped after " + std::to_string(playedMilliseconds) + " ms");
        ASSERT_TRUE(writeSound(*device, byteRate * 4 / 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(playedMilliseconds));
        int64_t dropped = -1;
        ASSERT_TRUE(device->dropUnheard(dropped));
        ASSERT_TRUE(eventually([&] { return delayOf(*device) == 0; })) << "it plays out";
        // Asked as the writer asks while it waits to cork the stream.
        for (int look = 0; look < 20; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            EXPECT_EQ(delayOf(*device), 0) << "look " << look;
        }
    }
}
