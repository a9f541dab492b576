#include "players/media/linux/OssDevice.h"

#include <cstdlib>

#include "players/media/linux/NoSoundNotice.h"
#include "players/media/linux/OssDspDevice.h"
#include "players/media/linux/PacedOssDevice.h"

std::unique_ptr<OssDevice> OssDevice::openConfigured() {
    const char* variable = std::getenv("ZEMB_AUDIO_DEVICE");
    const std::string name = variable != nullptr ? variable : "";
    if (name.empty()) return OssDspDevice::open("/dev/dsp");
    if (name == "null:") return std::make_unique<PacedOssDevice>();
    const std::string filePrefix = "file:";
    if (name.compare(0, filePrefix.size(), filePrefix) == 0 && name.size() > filePrefix.size()) {
        return PacedOssDevice::toFile(name.substr(filePrefix.size()));
    }
    NoSoundNotice::tell("ZEMB_AUDIO_DEVICE names no sound device (\"null:\" or \"file:PATH\"): " + name);
    return nullptr;
}
