#ifndef ZEMB_PLAYERS_MEDIA_LINUX_SOUNDSERVERPROBE_H
#define ZEMB_PLAYERS_MEDIA_LINUX_SOUNDSERVERPROBE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Which sound server the preloaded OSS library hands the sound to. The two
// servers of today's desktops take the same stream differently: PipeWire
// runs its whole graph at the pace of the shortest fragments a stream asks
// for, so short ones make it wake more often and, on a busy machine, lose
// whole cycles of sound; PulseAudio takes them at no such cost. The writer
// asks for fragments by the server.
//
// The library talks PulseAudio's protocol on a socket; the server is the
// program that serves there, told by its name. The socket's peer
// credentials name the process that listened on it, which is the server
// where the server made its socket itself. A desktop that starts the server
// on demand makes the socket in another process (the user's systemd) and
// hands it over (LISTEN_FDS): the credentials name that maker, and the
// server is then found among the processes that hold the listening socket.
class SoundServerProbe {
public:
    enum class Server { unknown, pulseAudio, pipeWire };

    using Environment = std::function<const char*(const char*)>;

    // The server behind the socket the library connects to. Where it cannot
    // be told, the process log says why, once a process.
    static Server find();

    // What is found behind the socket at `path`; `why` tells what was seen
    // where the server stays unknown. A server that takes no connections
    // (its backlog full) is still found by the listening socket it holds,
    // within about a quarter of a second.
    struct Finding {
        Server server = Server::unknown;
        std::string why;
    };
    static Finding findAt(const std::string& path);

    // Where the library connects, as PulseAudio's client library finds it:
    // the first local server of PULSE_SERVER ("unix:PATH" or PATH, an
    // optional "{machine}" before it), else "native" in PULSE_RUNTIME_PATH,
    // in XDG_RUNTIME_DIR's "pulse" or in /run/user/UID/pulse. Empty where
    // PULSE_SERVER names a remote server first.
    static std::string socketPath(const Environment& environment, unsigned int uid);
    // The server a program of that name (its /proc comm) is.
    static Server byProgramName(const std::string& name);
    static const char* describe(Server server);

private:
    // The process listening on the socket at `path`; below 0 where none
    // answers within `connectLimitMilliseconds`: the probe runs as a movie
    // opens, and a server that takes no connections must not hold it.
    static long listenerOf(const std::string& path);
    static constexpr int connectLimitMilliseconds = 250;
    // The inodes of the listening sockets bound to the socket file at
    // `path` (the kernel's socket diagnostics, as `ss` reads them); empty
    // where there is none or the system does not tell.
    static std::vector<uint64_t> listeningSockets(const std::string& path);
    // The server among the processes that hold one of `sockets`, by name;
    // only processes of a server's name are looked into.
    static Server holderOf(const std::vector<uint64_t>& sockets);
    static std::string programName(long pid);
};

#endif
