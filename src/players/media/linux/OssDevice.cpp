#include "players/media/linux/OssDevice.h"

#include <cstdlib>

#include "players/media/linux/NoSoundNotice.h"
#include "players/media/linux/OssDspDevice.h"
#include "players/media/linux/PacedOssDevice.h"
#include "players/media/linux/PulseStreamDevice.h"

std::unique_ptr<OssDevice> OssDevice::openConfigured() {
    const char* variable = std::getenv("ZEMB_AUDIO_DEVICE");
    const std::string name = variable != nullptr ? variable : "";
    // By default the player's own stream on the desktop's sound server,
    // which hears a pause, a seek and the volume at once; the OSS device
    // where no server answers (a machine with a sound card's own OSS
    // driver, or none at all).
    if (name.empty()) {
        if (auto stream = PulseStreamDevice::open("")) return stream;
        return OssDspDevice::open("/dev/dsp");
    }
    if (name == "oss:") return OssDspDevice::open("/dev/dsp");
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
    NoSoundNotice::tell("ZEMB_AUDIO_DEVICE names no sound device (\"null:\", \"file:PATH\", \"pulse:\" or \"oss:\"): " + name);
    return nullptr;
}
