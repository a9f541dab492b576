/*
 * Imitates a sound card by the clock alone: writes fill a buffer of fixed capacity, and a drain
 * takes out what would have been played since the last one. With a file attached, bytes are
 * appended as they are written, not as they are played, so a drop has to cut the unplayed tail off
 * again. One lock guards the counters, settings and descriptor; the drain, frame size and append
 * helpers take no lock themselves and rely on the caller holding it.
 */
#include "players/media/linux/PacedOssDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/ProcessLog.h"
#include "players/media/linux/NoSoundNotice.h"

namespace {

constexpr int64_t microsecondsPerSecond = 1000000;

}  // namespace

PacedOssDevice::PacedOssDevice(MicrosecondClock& clock)
    : clock_(clock), format_(AFMT_U8), lastDrain_(clock.nowMicroseconds()) {}

std::unique_ptr<PacedOssDevice> PacedOssDevice::toFile(const std::string& path, MicrosecondClock& clock) {
    auto device = std::make_unique<PacedOssDevice>(clock);
    if (!device->appendTo(path)) return nullptr;
    return device;
}

bool PacedOssDevice::appendTo(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        const int error = errno;
        NoSoundNotice::tell("the sound file " + path + " cannot be opened: " + std::strerror(error));
        return false;
    }
    // The new file is already open here, so a failed open leaves the earlier file in use.
    std::lock_guard<std::mutex> guard(lock_);
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = descriptor;
    path_ = path;
    return true;
}

PacedOssDevice::~PacedOssDevice() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool PacedOssDevice::setFormat(int& format) {
    std::lock_guard<std::mutex> guard(lock_);
    // Settles the time gone by at the old frame size before the format changes; the stereo and
    // speed requests do the same.
    drain();
    // An unsupported format is not refused: the current one stays and is answered, so the caller
    // must read the argument back.
    if (format == AFMT_U8 || format == AFMT_S16_LE) format_ = format;
    format = format_;
    return true;
}

bool PacedOssDevice::setStereo(int& stereo) {
    std::lock_guard<std::mutex> guard(lock_);
    drain();
    if (stereo != 0 && stereo != 1) return false;
    channels_ = stereo + 1;
    return true;
}

bool PacedOssDevice::setSpeed(int& rate) {
    std::lock_guard<std::mutex> guard(lock_);
    drain();
    // A rate out of range, such as 500000, leaves the old one in force and answers that.
    if (rate >= 1 && rate <= 384000) rate_ = rate;
    rate = rate_;
    return true;
}

bool PacedOssDevice::setFragments(int, int) { return true; }

bool PacedOssDevice::getOutputSpace(Space& space) {
    std::lock_guard<std::mutex> guard(lock_);
    drain();
    const int free = static_cast<int>(capacity - held_);
    space.fragments = free / fragmentSize;
    space.fragmentsTotal = fragmentsTotal;
    space.fragmentSize = fragmentSize;
    space.bytes = free;
    return true;
}

bool PacedOssDevice::getBlockSize(int& size) {
    size = fragmentSize;
    return true;
}

bool PacedOssDevice::getOutputDelay(int&) { return false; }

ssize_t PacedOssDevice::write(const unsigned char* data, size_t length) {
    std::lock_guard<std::mutex> guard(lock_);
    drain();
    // Takes only what fits, 0 when full. The bytes count as held even if the file fails, so the
    // pacing goes on without it.
    const size_t taken = std::min(length, static_cast<size_t>(capacity - held_));
    held_ += static_cast<int64_t>(taken);
    appendToFile(data, taken);
    return static_cast<ssize_t>(taken);
}

bool PacedOssDevice::dropHeld() {
    std::lock_guard<std::mutex> guard(lock_);
    drain();
    // The bytes held are the last ones appended to the file.
    if (descriptor_ >= 0 && !fileFailed_ && held_ > 0) {
        struct stat status {};
        // Cuts the unplayed bytes off the end, stopping at an empty file. The descriptor appends,
        // so the next write lands at the new end.
        if (::fstat(descriptor_, &status) != 0 ||
            ::ftruncate(descriptor_, std::max<off_t>(status.st_size - static_cast<off_t>(held_), 0)) != 0) {
            fileFailed_ = true;
            writeProcessLog("The sound file " + path_ + " could not be cut back: " + std::strerror(errno));
        }
    }
    held_ = 0;
    remainder_ = 0;
    return true;
}

bool PacedOssDevice::hold(bool held) {
    std::lock_guard<std::mutex> guard(lock_);
    // Must come before the flag changes: at a pause it counts the sound played until now, and at a
    // resume it passes over the time spent held.
    drain();
    stopped_ = held;
    return true;
}

bool PacedOssDevice::isHeld() {
    std::lock_guard<std::mutex> guard(lock_);
    return stopped_;
}

std::string PacedOssDevice::describe() const { return path_.empty() ? "null:" : "file:" + path_; }

int64_t PacedOssDevice::byteRate() {
    std::lock_guard<std::mutex> guard(lock_);
    return rate_ * sampleFrameBytes();
}

int64_t PacedOssDevice::held() {
    std::lock_guard<std::mutex> guard(lock_);
    drain();
    return held_;
}

int64_t PacedOssDevice::played() {
    std::lock_guard<std::mutex> guard(lock_);
    drain();
    return played_;
}

void PacedOssDevice::drain() {
    const int64_t now = clock_.nowMicroseconds();
    const int64_t elapsed = std::max<int64_t>(now - lastDrain_, 0);
    // Moved on even while stopped, so held time is never owed later.
    lastDrain_ = now;
    if (stopped_) return;
    const int64_t frameBytes = sampleFrameBytes();
    if (held_ < frameBytes) {
        // A device with no whole sample frame idles: nothing is owed for the
        // time it had nothing to play.
        remainder_ = 0;
        return;
    }
    // Whole sample frames only, as a card plays them: bytes of a frame cut
    // apart would leave the file (at the next drop) shifted by a byte or
    // with its channels swapped from there on.
    const int64_t owed = elapsed * rate_ + remainder_;
    // Owed time is counted in frames times microseconds to keep fractions. At 44100 Hz, 1000
    // microseconds owe 44100000: 44 frames and a remainder of 100000, so ten such steps give 441
    // frames, not 440.
    const int64_t frames = std::min(owed / microsecondsPerSecond, held_ / frameBytes);
    // When the buffer runs out of whole frames, the surplus time is forgotten; otherwise sound
    // written later would be played too early.
    remainder_ = frames == held_ / frameBytes ? 0 : owed % microsecondsPerSecond;
    held_ -= frames * frameBytes;
    played_ += frames * frameBytes;
}

int64_t PacedOssDevice::sampleFrameBytes() const {
    // Stereo with 16-bit samples gives 4 bytes, mono with 8-bit samples 1.
    return static_cast<int64_t>(channels_) * (format_ == AFMT_U8 ? 1 : 2);
}

void PacedOssDevice::appendToFile(const unsigned char* data, size_t length) {
    if (descriptor_ < 0 || fileFailed_) return;
    size_t done = 0;
    // A write may take only part of the data, so the rest is offered again. After a failure the
    // file is left alone by later writes and drops.
    while (done < length) {
        const ssize_t written = ::write(descriptor_, data + done, length - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fileFailed_ = true;
            writeProcessLog("The sound file " + path_ + " could not be written: " + std::strerror(errno));
            return;
        }
        done += static_cast<size_t>(written);
    }
}
