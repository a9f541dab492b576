#include "players/media/linux/SoundServerProbe.h"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "framework/ProcessLog.h"

SoundServerProbe::Server SoundServerProbe::find() {
    const std::string path = socketPath([](const char* name) { return std::getenv(name); }, ::getuid());
    Finding finding;
    if (path.empty()) {
        finding.why = "PULSE_SERVER names a server on another machine first";
    } else {
        finding = findAt(path);
    }
    static std::atomic<bool> told{false};
    if (finding.server == Server::unknown && !told.exchange(true)) {
        writeProcessLog("The sound server the OSS library feeds is not known (" + finding.why +
                        "): its fragments are those for PulseAudio");
    }
    return finding.server;
}

SoundServerProbe::Finding SoundServerProbe::findAt(const std::string& path) {
    Finding finding;
    const long pid = listenerOf(path);
    if (pid <= 0) {
        // A server that has stopped taking connections (hung, or stopped
        // in a debugger) still holds its listening socket.
        finding.server = holderOf(listeningSockets(path));
        if (finding.server == Server::unknown) {
            finding.why = "nothing answers on " + path + " within " + std::to_string(connectLimitMilliseconds) + " ms";
        }
        return finding;
    }
    const std::string listener = programName(pid);
    finding.server = byProgramName(listener);
    if (finding.server != Server::unknown) return finding;
    // Made by another process and handed to the server (a desktop that
    // starts it on demand): the server holds the listening socket too.
    finding.server = holderOf(listeningSockets(path));
    if (finding.server == Server::unknown) {
        finding.why = path + " was made by " + (listener.empty() ? "a process" : listener) + " (pid " +
                      std::to_string(pid) + "), and no process known as a sound server holds it";
    }
    return finding;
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
    // A local connect waits only where the server's backlog is full, which
    // a server that takes no connections lets happen; it waits for as long
    // as the send time-out allows (a non-blocking one would refuse at once,
    // and a local socket tells no moment to try again).
    timeval limit{};
    limit.tv_usec = connectLimitMilliseconds * 1000;
    if (::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) != 0) {
        ::close(descriptor);
        return -1;
    }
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

std::string SoundServerProbe::programName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::vector<uint64_t> SoundServerProbe::listeningSockets(const std::string& path) {
    std::vector<uint64_t> found;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0 || !S_ISSOCK(file.st_mode)) return found;
    const int link = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (link < 0) return found;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_UNIX;
    message.request.udiag_states = 1U << 10;  // TCP_LISTEN: listening sockets only
    message.request.udiag_show = UDIAG_SHOW_VFS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link, &message, sizeof(message), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) < 0) {
        ::close(link);
        return found;
    }
    // The socket file is named by its inode and the device of its file
    // system, which the kernel gives in its own form (major << 20 | minor).
    const auto sameFile = [&file](const unix_diag_vfs& vfs) {
        return vfs.udiag_vfs_ino == file.st_ino && (vfs.udiag_vfs_dev >> 20) == major(file.st_dev) &&
               (vfs.udiag_vfs_dev & 0xfffffU) == minor(file.st_dev);
    };
    const auto buffer = std::make_unique<nlmsghdr[]>(32768 / sizeof(nlmsghdr));
    for (bool done = false; !done;) {
        const ssize_t received = ::recv(link, buffer.get(), 32768, 0);
        if (received <= 0) break;
        auto left = static_cast<unsigned int>(received);
        for (const nlmsghdr* header = buffer.get(); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) continue;
            const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
            auto length = static_cast<unsigned int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(*socket)));
            for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, length);
                 attribute = RTA_NEXT(attribute, length)) {
                if (attribute->rta_type != UNIX_DIAG_VFS || RTA_PAYLOAD(attribute) < sizeof(unix_diag_vfs)) continue;
                unix_diag_vfs vfs{};
                std::memcpy(&vfs, RTA_DATA(attribute), sizeof(vfs));
                if (sameFile(vfs)) found.push_back(socket->udiag_ino);
            }
        }
    }
    ::close(link);
    return found;
}

SoundServerProbe::Server SoundServerProbe::holderOf(const std::vector<uint64_t>& sockets) {
    if (sockets.empty()) return Server::unknown;
    std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), &::closedir);
    if (processes == nullptr) return Server::unknown;
    while (const dirent* process = ::readdir(processes.get())) {
        char* end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        // Only a process of a server's name is looked into: a few
        // descriptors to read, not every process's.
        const Server server = byProgramName(programName(pid));
        if (server == Server::unknown) continue;
        const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
        std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir(folder.c_str()), &::closedir);
        if (descriptors == nullptr) continue;  // another user's, or gone
        while (const dirent* descriptor = ::readdir(descriptors.get())) {
            char target[64] = {};
            const std::string link = folder + "/" + descriptor->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
            if (length <= 0) continue;
            for (const uint64_t socket : sockets) {
                if (std::string(target, static_cast<size_t>(length)) == "socket:[" + std::to_string(socket) + "]") {
                    return server;
                }
            }
        }
    }
    return Server::unknown;
}
