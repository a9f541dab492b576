#include "players/media/linux/SoundServerProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

SoundServerProbe::Server SoundServerProbe::find() {
    const std::string path = socketPath([](const char* name) { return std::getenv(name); }, ::getuid());
    if (path.empty()) return Server::unknown;
    const long pid = listenerOf(path);
    if (pid <= 0) return Server::unknown;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return byProgramName(name);
}

std::string SoundServerProbe::socketPath(const Environment& environment, unsigned int uid) {
    const char* servers = environment("PULSE_SERVER");
    if (servers != nullptr && *servers != '\0') {
        std::istringstream words(servers);
        std::string server;
        while (words >> server) {
            if (!server.empty() && server[0] == '{') {
                const size_t close = server.find('}');
                if (close == std::string::npos) continue;
                server.erase(0, close + 1);
            }
            if (server.compare(0, 5, "unix:") == 0) server.erase(0, 5);
            // The first server is the one the library tries first.
            return !server.empty() && server[0] == '/' ? server : std::string();
        }
    }
    const char* runtime = environment("PULSE_RUNTIME_PATH");
    if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/native";
    const char* user = environment("XDG_RUNTIME_DIR");
    if (user != nullptr && *user == '/') return std::string(user) + "/pulse/native";
    return "/run/user/" + std::to_string(uid) + "/pulse/native";
}

SoundServerProbe::Server SoundServerProbe::byProgramName(const std::string& name) {
    // PipeWire's PulseAudio service runs as "pipewire-pulse", or as
    // "pipewire" given that service's configuration.
    if (name.compare(0, 8, "pipewire") == 0) return Server::pipeWire;
    if (name.compare(0, 10, "pulseaudio") == 0) return Server::pulseAudio;
    return Server::unknown;
}

const char* SoundServerProbe::describe(Server server) {
    switch (server) {
        case Server::pulseAudio:
            return "PulseAudio";
        case Server::pipeWire:
            return "PipeWire";
        case Server::unknown:
            break;
    }
    return "an unknown sound server";
}

long SoundServerProbe::listenerOf(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    long pid = -1;
    // A listening socket takes the connection into its backlog at once;
    // the credentials are those of the process that listens.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) pid = credentials.pid;
    }
    ::close(descriptor);
    return pid;
}
