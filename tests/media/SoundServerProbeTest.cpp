// Which sound server the OSS library feeds: where its socket is, by the
// environment as PulseAudio's client library reads it, and who serves
// there, by the program's name, whichever process made the socket.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>
#include <map>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "players/media/linux/SoundServerProbe.h"

namespace {

using Server = SoundServerProbe::Server;

TEST(SoundServerProbe, TheSocketIsWhereTheClientLibraryLooks) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        std::string path;
    };
    const Case cases[] = {
        {"nothing set", {}, "/run/user/1000/pulse/native"},
        {"the user's runtime folder", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, "/run/user/7/pulse/native"},
        {"the library's own folder first",
         {{"XDG_RUNTIME_DIR", "/run/user/7"}, {"PULSE_RUNTIME_PATH", "/tmp/pr"}},
         "/tmp/pr/native"},
        {"a server named", {{"PULSE_SERVER", "unix:/tmp/w/native"}, {"XDG_RUNTIME_DIR", "/x"}}, "/tmp/w/native"},
        {"a bare path", {{"PULSE_SERVER", "/tmp/w/native"}}, "/tmp/w/native"},
        {"a machine's server", {{"PULSE_SERVER", "{0123abcd}unix:/tmp/w/native tcp:host"}}, "/tmp/w/native"},
        {"a remote server first", {{"PULSE_SERVER", "tcp:host:4713 unix:/tmp/w/native"}}, ""},
        {"set but empty", {{"PULSE_SERVER", ""}, {"XDG_RUNTIME_DIR", "/run/user/7"}}, "/run/user/7/pulse/native"},
        {"relative folders are not taken", {{"XDG_RUNTIME_DIR", "run"}}, "/run/user/1000/pulse/native"},
    };
    for (const Case& c : cases) {
        const auto environment = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(SoundServerProbe::socketPath(environment, 1000), c.path) << c.what;
    }
}

TEST(SoundServerProbe, TheServerIsToldByItsProgramsName) {
    EXPECT_EQ(SoundServerProbe::byProgramName("pipewire-pulse"), Server::pipeWire);
    EXPECT_EQ(SoundServerProbe::byProgramName("pipewire"), Server::pipeWire);  // given the service's configuration
    EXPECT_EQ(SoundServerProbe::byProgramName("pulseaudio"), Server::pulseAudio);
    EXPECT_EQ(SoundServerProbe::byProgramName("esd"), Server::unknown);
    EXPECT_EQ(SoundServerProbe::byProgramName(""), Server::unknown);
}

// A process of the test's own that plays a server: named as the server's
// program, it either makes and listens on the socket itself (a server
// started directly) or holds one this process made and handed over, as
// the user's systemd hands PulseAudio's socket to the server it starts on
// demand (LISTEN_FDS). The probe must find it behind the socket, not the
// maker of the socket, nor the process that asks.
class ServerProcess {
public:
    // `listening` >= 0: the socket handed over; else `path` made here.
    ServerProcess(const char* name, int listening, const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls safe after a fork in a process of many threads.
            ::close(ready[0]);
            ::close(hold_[1]);
            ::prctl(PR_SET_NAME, name);
            const int made = listening >= 0 ? listening : listenAt(path);
            char byte = made >= 0 ? 1 : 0;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            while (::read(hold_[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold_[0]);
        hold_[0] = -1;
        char byte = 0;
        ready_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
    }
    ~ServerProcess() {
        if (hold_[1] >= 0) ::close(hold_[1]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

    static int listenAt(const std::string& path) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 4) != 0) {
            return -1;
        }
        return listener;
    }

private:
    pid_t pid_ = -1;
    int hold_[2] = {-1, -1};
    bool ready_ = false;
};

TEST(SoundServerProbe, TheServerIsFoundBehindTheSocketWhoeverMadeIt) {
    struct Case {
        const char* what;
        const char* server;  // the name of the process that serves; nullptr: none
        bool handedOver;     // the socket made by the test process
        Server found;
    };
    const Case cases[] = {
        {"PipeWire's service started directly", "pipewire-pulse", false, Server::pipeWire},
        {"PulseAudio started directly", "pulseaudio", false, Server::pulseAudio},
        {"PipeWire's service started on demand", "pipewire-pulse", true, Server::pipeWire},
        {"PipeWire on the service's configuration, on demand", "pipewire", true, Server::pipeWire},
        {"PulseAudio started on demand", "pulseaudio", true, Server::pulseAudio},
        {"the socket handed to no server", "esd", true, Server::unknown},
        {"the socket made and not yet handed on", nullptr, true, Server::unknown},
        {"a program of another name listens", "esd", false, Server::unknown},
    };
    // The test process keeps a name of no server throughout.
    char name[16] = {};
    ASSERT_EQ(::prctl(PR_GET_NAME, name), 0);
    ASSERT_EQ(SoundServerProbe::byProgramName(name), Server::unknown) << name;
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.file("native");
        const int made = c.handedOver ? ServerProcess::listenAt(path) : -1;
        ASSERT_TRUE(!c.handedOver || made >= 0) << c.what;
        std::unique_ptr<ServerProcess> server;
        if (c.server != nullptr) {
            server = std::make_unique<ServerProcess>(c.server, made, path);
            ASSERT_TRUE(server->ready()) << c.what;
        }
        const SoundServerProbe::Finding finding = SoundServerProbe::findAt(path);
        EXPECT_EQ(finding.server, c.found) << c.what << ": " << finding.why;
        if (c.found == Server::unknown) {
            EXPECT_FALSE(finding.why.empty()) << c.what;
        }
        server.reset();
        if (made >= 0) ::close(made);
    }
    const SoundServerProbe::Finding nobody = SoundServerProbe::findAt("/nonexistent/pulse/native");
    EXPECT_EQ(nobody.server, Server::unknown);
    EXPECT_NE(nobody.why.find("nothing answers"), std::string::npos) << nobody.why;
}

// A server that takes no connections (hung, or stopped) lets its backlog
// fill; a connect to it then waits until one is taken, which was for ever,
// and the probe runs as a movie opens. The probe gives up the connect
// within its limit and still finds a server by the listening socket it
// holds. The answer is waited for with a generous bound; past it, the
// socket is closed so that a hung probe returns and the test ends.
TEST(SoundServerProbe, AServerThatTakesNoConnectionsDoesNotHoldTheProbe) {
    struct Case {
        const char* what;
        const char* server;  // nullptr: the test process listens
        Server found;
    };
    const Case cases[] = {
        {"PulseAudio, hung", "pulseaudio", Server::pulseAudio},
        {"a program of no server's name, hung", nullptr, Server::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.file("native");
        int listening = ServerProcess::listenAt(path);
        ASSERT_GE(listening, 0);
        auto server = c.server != nullptr ? std::make_unique<ServerProcess>(c.server, listening, path) : nullptr;
        if (server != nullptr) {
            ASSERT_TRUE(server->ready());
            ::close(listening);  // the server's alone now
            listening = -1;
        }
        // Fill the backlog: the last connect is refused for want of room.
        std::vector<int> waiting;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        bool full = false;
        while (!full && waiting.size() < 64) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ASSERT_GE(client, 0);
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                waiting.push_back(client);
                continue;
            }
            full = errno == EAGAIN;
            ::close(client);
            ASSERT_TRUE(full) << std::strerror(errno);
        }
        ASSERT_TRUE(full);

        std::promise<SoundServerProbe::Finding> answer;
        std::future<SoundServerProbe::Finding> found = answer.get_future();
        std::thread probe([&] { answer.set_value(SoundServerProbe::findAt(path)); });
        const bool answered = found.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "the probe waits on a server that takes no connections";
        // Whatever happened, the listener goes, which ends a waiting connect.
        server.reset();
        if (listening >= 0) ::close(listening);
        probe.join();
        for (int client : waiting) ::close(client);
        if (!answered) continue;
        const SoundServerProbe::Finding finding = found.get();
        EXPECT_EQ(finding.server, c.found) << finding.why;
        if (c.found == Server::unknown) EXPECT_NE(finding.why.find("nothing answers"), std::string::npos) << finding.why;
    }
}

}  // namespace
