#include "players/media/linux/OssDevice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "players/media/linux/NoSoundNotice.h"
#include "players/media/linux/OssDspDevice.h"
#include "players/media/linux/PacedOssDevice.h"
#include "players/media/linux/PulseStreamDevice.h"
#include "players/media/linux/SoundServerProbe.h"

namespace {

// Whether a server of PulseAudio's protocol may answer: one named by
// PULSE_SERVER, or a socket where the client library looks (PipeWire's
// service makes it too, also where the user's systemd holds it for a
// server started on demand).
bool soundServerReachable() {
    const char* named = std::getenv("PULSE_SERVER");
    if (named != nullptr && *named != '\0') return true;
    const std::string path = SoundServerProbe::socketPath([](const char* name) { return std::getenv(name); },
                                                          static_cast<unsigned int>(getuid()));
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

std::unique_ptr<OssDevice> OssDevice::openConfigured() {
    const char* variable = std::getenv("ZEMB_AUDIO_DEVICE");
    const std::string name = variable != nullptr ? variable : "";
    if (name.empty()) {
        // The stream of the player's own takes a pause, a seek and a volume
        // change to the server at once; the server's OSS library (which the
        // launcher preloads for "/dev/dsp") stays the way where it fails.
        if (soundServerReachable()) {
            if (auto stream = PulseStreamDevice::open("")) return stream;
        }
        return OssDspDevice::open("/dev/dsp");
    }
    if (name == "null:") return std::make_unique<PacedOssDevice>();
    const std::string filePrefix = "file:";
    if (name.compare(0, filePrefix.size(), filePrefix) == 0 && name.size() > filePrefix.size()) {
        return PacedOssDevice::toFile(name.substr(filePrefix.size()));
    }
    const std::string pulsePrefix = "pulse:";
    if (name.compare(0, pulsePrefix.size(), pulsePrefix) == 0) {
        auto stream = PulseStreamDevice::open(name.substr(pulsePrefix.size()));
        if (stream == nullptr) NoSoundNotice::tell("no sound server answers for ZEMB_AUDIO_DEVICE " + name);
        return stream;
    }
    NoSoundNotice::tell("ZEMB_AUDIO_DEVICE names no sound device (\"null:\", \"file:PATH\" or \"pulse:\"): " + name);
    return nullptr;
}
