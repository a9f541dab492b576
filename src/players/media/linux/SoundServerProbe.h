#ifndef ZEMB_PLAYERS_MEDIA_LINUX_SOUNDSERVERPROBE_H
#define ZEMB_PLAYERS_MEDIA_LINUX_SOUNDSERVERPROBE_H

#include <functional>
#include <string>

// Which sound server the preloaded OSS library hands the sound to. The two
// servers of today's desktops take the same stream differently: PipeWire
// runs its whole graph at the pace of the shortest fragments a stream asks
// for, so short ones make it wake more often and, on a busy machine, lose
// whole cycles of sound; PulseAudio takes them at no such cost. The writer
// asks for fragments by the server.
//
// The library talks PulseAudio's protocol on a socket; the server is the
// program that listens there, asked of the socket itself (the peer's
// process) and told by its name.
class SoundServerProbe {
public:
    enum class Server { unknown, pulseAudio, pipeWire };

    using Environment = std::function<const char*(const char*)>;

    // The server behind the socket the library connects to.
    static Server find();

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
    // answers.
    static long listenerOf(const std::string& path);
};

#endif
