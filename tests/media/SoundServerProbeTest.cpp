// Which sound server the OSS library feeds: where its socket is, by the
// environment as PulseAudio's client library reads it, and who listens
// there, by the program's name.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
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

// A socket this process listens on, named as PipeWire's service is: the
// probe finds the listener through the socket and reads its name.
TEST(SoundServerProbe, TheListenerOnTheSocketIsAsked) {
    TempFolder folder;
    const std::string path = folder.file("native");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    char name[16] = {};
    ASSERT_EQ(::prctl(PR_GET_NAME, name), 0);
    const char* before = std::getenv("PULSE_SERVER");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    ::prctl(PR_SET_NAME, "pipewire-pulse");
    const Server asPipeWire = SoundServerProbe::find();
    ::prctl(PR_SET_NAME, "pulseaudio");
    const Server asPulseAudio = SoundServerProbe::find();
    ::prctl(PR_SET_NAME, name);
    ::setenv("PULSE_SERVER", (path + ".gone").c_str(), 1);
    const Server nobody = SoundServerProbe::find();
    if (before != nullptr) {
        ::setenv("PULSE_SERVER", kept.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
    ::close(listener);
    EXPECT_EQ(asPipeWire, Server::pipeWire);
    EXPECT_EQ(asPulseAudio, Server::pulseAudio);
    EXPECT_EQ(nobody, Server::unknown) << "no server listens there";
}

}  // namespace
