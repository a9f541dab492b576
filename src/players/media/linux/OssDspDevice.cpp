/*
 * Turns the device requests into ioctl calls and non-blocking writes on one descriptor that the
 * object owns. The open step looks at the descriptor's file type once, and the flags it derives
 * decide later whether an output delay is answered and a steady stream is asked for. Requests pass
 * the caller's integer by address, so the device's answer comes back in it.
 */
#include "players/media/linux/OssDspDevice.h"

#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "players/media/linux/NoSoundNotice.h"
#include "players/media/linux/SoundServerProbe.h"

std::unique_ptr<OssDspDevice> OssDspDevice::open(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // Kept first, because building the message may change errno.
        const int error = errno;
        NoSoundNotice::tell(path + " cannot be opened: " + std::strerror(error));
        return nullptr;
    }
    struct stat status {};
    const bool serverLibrary = ::fstat(descriptor, &status) == 0 && !S_ISCHR(status.st_mode);
    // A character device is never probed, so the PipeWire flag is set only together with the
    // server library flag.
    const bool pipeWire = serverLibrary && SoundServerProbe::find() == SoundServerProbe::Server::pipeWire;
    return std::unique_ptr<OssDspDevice>(new OssDspDevice(descriptor, path, serverLibrary, pipeWire));
}

OssDspDevice::~OssDspDevice() { ::close(descriptor_); }

bool OssDspDevice::setFormat(int& format) { return ioctl(descriptor_, SNDCTL_DSP_SETFMT, &format) != -1; }

bool OssDspDevice::setStereo(int& stereo) { return ioctl(descriptor_, SNDCTL_DSP_STEREO, &stereo) != -1; }

bool OssDspDevice::setSpeed(int& rate) { return ioctl(descriptor_, SNDCTL_DSP_SPEED, &rate) != -1; }

bool OssDspDevice::setFragments(int count, int sizeSelector) {
    // The count sits above bit 16 and the size exponent below it: 4 fragments of 1024 bytes are (4
    // << 16) | 10, or 0x4000A.
    int request = (count << 16) | sizeSelector;
    return ioctl(descriptor_, SNDCTL_DSP_SETFRAGMENT, &request) != -1;
}

bool OssDspDevice::getOutputSpace(Space& space) {
    audio_buf_info info{};
    if (ioctl(descriptor_, SNDCTL_DSP_GETOSPACE, &info) == -1) return false;
    space.fragments = info.fragments;
    space.fragmentsTotal = info.fragstotal;
    space.fragmentSize = info.fragsize;
    space.bytes = info.bytes;
    return true;
}

bool OssDspDevice::getBlockSize(int& size) { return ioctl(descriptor_, SNDCTL_DSP_GETBLKSIZE, &size) != -1; }

bool OssDspDevice::getOutputDelay(int& bytes) {
    // On a character device this is false without an ioctl, and the argument stays untouched.
    return serverLibrary_ && ioctl(descriptor_, SNDCTL_DSP_GETODELAY, &bytes) != -1;
}

bool OssDspDevice::dropHeld() { return ioctl(descriptor_, SNDCTL_DSP_RESET, nullptr) != -1; }

bool OssDspDevice::hold(bool held) {
    int trigger = held ? 0 : PCM_ENABLE_OUTPUT;
    return ioctl(descriptor_, SNDCTL_DSP_SETTRIGGER, &trigger) != -1;
}

ssize_t OssDspDevice::write(const unsigned char* data, size_t length) {
    // A write cut short by a signal is tried again; a full device is not a failure and answers 0.
    for (;;) {
        const ssize_t written = ::write(descriptor_, data, length);
        if (written >= 0) return written;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}
