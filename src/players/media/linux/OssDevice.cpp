#include "players/media/linux/OssDevice.h"

#include <cstdlib>

#include "players/media/linux/NoSoundNotice.h"
#include "players/media/linux/OssDspDevice.h"
#include "players/media/linux/PacedOssDevice.h"
#include "players/media/linux/PulseStreamDevice.h"

std::unique_ptr<OssDevice> OssDevice::openConfigured() {
    const char* variable = std::getenv("ZEMB_AUDIO_DEVICE");
    const std::string name = variable != nullptr ? variable : "";
    // The player's own stream ("pulse:") is not the default yet: through it
    // a resume on a sink with rewinds under the heaviest load went on 5-8 ms
    // from where the sound stopped.
    if (name.empty()) return OssDspDevice::open("/dev/dsp");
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
