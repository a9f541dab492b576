#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"

#include <linux/soundcard.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/AudioDecoderContextInterface.h"
#include "players/media/AudioFormat.h"
#include "players/media/linux/NoSoundNotice.h"
#include "tools/TimeUtility.h"

LinuxAudioRenderOSSStrategy::LinuxAudioRenderOSSStrategy()
    : deviceFactory_(&OssDevice::openConfigured), playedClock_(std::make_unique<PlayedSoundClock>()) {
    setClassType("LinuxAudioRenderOSSStrategy");
    thread_.setThreadFunc(&LinuxAudioRenderOSSStrategy::writerThread);
    thread_.setData(this, "audioRender");
}

LinuxAudioRenderOSSStrategy::~LinuxAudioRenderOSSStrategy() { close(); }

void LinuxAudioRenderOSSStrategy::setClockSource(MicrosecondClock& clock) {
    playedClock_ = std::make_unique<PlayedSoundClock>(clock);
}

bool LinuxAudioRenderOSSStrategy::isOpen() {
    std::lock_guard<std::mutex> guard(deviceLock_);
    return open_;
}

bool LinuxAudioRenderOSSStrategy::open(const AudioFormat* format) {
    close();
    if (format == nullptr) return false;
    const int bits = format->getBitsPerSample();
    const int channels = format->getChannels();
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || format->getSamplesPerSecond() == 0 ||
        format->getSamplesPerSecond() > AudioFormat::highestSampleRate) {
        NoSoundNotice::tell("the sound renderer plays 8- or 16-bit PCM of one or two channels, not " +
                            std::to_string(bits) + "-bit, " + std::to_string(channels) + " channels at " +
                            std::to_string(format->getSamplesPerSecond()) + " Hz");
        return false;
    }
    std::unique_ptr<OssDevice> device = deviceFactory_ ? deviceFactory_() : nullptr;
    if (device == nullptr || !configure(*device, *format)) return false;

    std::lock_guard<std::mutex> guard(deviceLock_);
    device_ = std::move(device);
    bitsPerSample_ = bits;
    channels_ = channels;
    samplesPerSecond_ = static_cast<int>(format->getSamplesPerSecond());
    millisecondFactor_ = static_cast<double>(1000 / (bits * channels / 8));
    chunkBuffer_.assign(chunkSize, 0);
    pendingOffset_ = 0;
    pendingLength_ = 0;
    lastWritten_.clear();
    replay_.clear();
    replayOffset_ = 0;
    serverBlock_ = 0;
    bytesWritten_.store(0);
    playedClock_->restart();
    open_ = true;
    writeProcessLog("Sound on " + device_->describe() + ": " + std::to_string(samplesPerSecond_) + " Hz, " +
                    std::to_string(channels) + " channels, " + std::to_string(bits) + "-bit");
    return true;
}

bool LinuxAudioRenderOSSStrategy::configure(OssDevice& device, const AudioFormat& format) {
    const int wantedFormat = format.getBitsPerSample() == 8 ? AFMT_U8 : AFMT_S16_LE;
    const int wantedStereo = format.getChannels() - 1;
    const int wantedRate = static_cast<int>(format.getSamplesPerSecond());
    int answer = wantedFormat;
    // A device that answers other settings than asked would play the sound
    // as noise or at the wrong speed, and the clock would be wrong with it.
    if (!device.setFormat(answer) || answer != wantedFormat) {
        NoSoundNotice::tell(device.describe() + " refuses the sample format");
        return false;
    }
    answer = wantedStereo;
    if (!device.setStereo(answer) || answer != wantedStereo) {
        NoSoundNotice::tell(device.describe() + " refuses " + std::to_string(format.getChannels()) + " channels");
        return false;
    }
    answer = wantedRate;
    if (!device.setSpeed(answer) || answer != wantedRate) {
        NoSoundNotice::tell(device.describe() + " refuses the rate of " + std::to_string(wantedRate) + " Hz");
        return false;
    }
    OssDevice::Space space;
    int blockSize = 0;
    if (device.getOutputSpace(space)) {
        blockSize = space.fragmentSize;
    } else if (!device.getBlockSize(blockSize)) {
        NoSoundNotice::tell(device.describe() + " reports neither its space nor its block size");
        return false;
    }
    blockSize_ = blockSize;
    return true;
}

bool LinuxAudioRenderOSSStrategy::close() {
    pause();
    std::lock_guard<std::mutex> guard(deviceLock_);
    if (open_) {
        device_.reset();
        chunkBuffer_.clear();
        lastWritten_.clear();
        replay_.clear();
        replayOffset_ = 0;
        open_ = false;
    }
    return true;
}

void LinuxAudioRenderOSSStrategy::start() {
    if (thread_.isRunning() || !isOpen()) return;
    if (takeRestartFlag()) {
        // The movie was repositioned: what the device still holds belongs
        // to the old position, and the clock must start with the new sound.
        dropHeldSound();
        pendingOffset_ = 0;
        pendingLength_ = 0;
        replay_.clear();
        replayOffset_ = 0;
        playedClock_->restart();
    }
    // A change the last run left untaken: the pause took back what the
    // device held, and all of it goes out at the volume set now.
    volumeChanged_.store(false);
    playedClock_->setRunning(true);
    if (thread_.start() != 0) {
        playedClock_->setRunning(false);
        NoSoundNotice::tell("the sound writer thread could not be started");
    }
}

void LinuxAudioRenderOSSStrategy::dropHeldSound() {
    std::lock_guard<std::mutex> guard(deviceLock_);
    if (device_ != nullptr && !device_->dropHeld()) {
        writeProcessLog("The sound device " + device_->describe() + " could not drop the sound it held");
    }
    bytesWritten_.store(0);
    lastWritten_.clear();
}

void LinuxAudioRenderOSSStrategy::pause() {
    if (!thread_.isRunning()) return;
    thread_.stop();
    takeBackUnplayedSound();
    playedClock_->setRunning(false);
}

void LinuxAudioRenderOSSStrategy::setVolume(int32_t percent) {
    if (volume_.exchange(percent) == percent || !thread_.isRunning()) return;
    volumeChanged_.store(true);
    thread_.wake();
}

void LinuxAudioRenderOSSStrategy::takeBackUnplayedSound() {
    // Once the source has no more, what the device holds is the end of the
    // movie's sound, and the pause is the movie's own end (its last
    // picture shown): that sound is heard to its end.
    if (playedClock_->isStarved()) return;
    std::lock_guard<std::mutex> guard(deviceLock_);
    int64_t held = 0;
    if (!open_ || !heldBytes(held) || held <= 0) return;
    const int64_t mixed = mixedByServer(held);
    if (!device_->dropHeld()) {
        if (!dropRefusalTold_) {
            writeProcessLog("The sound device " + device_->describe() +
                            " cannot drop its sound: a pause lets it play out what it holds");
            dropRefusalTold_ = true;
        }
        return;
    }
    // What the device still plays after the drop is heard, not taken back:
    // what it still tells it holds, or what a sound server had mixed.
    int64_t left = 0;
    if (!heldBytes(left)) left = 0;
    left = std::max(left, mixed);
    const int64_t dropped = std::min<int64_t>(std::max<int64_t>(held - left, 0),
                                              static_cast<int64_t>(lastWritten_.size()));
    const int64_t taken = alignedToFrames(dropped);
    // What is still to be written again from an earlier pause goes after.
    replay_.erase(replay_.begin(), replay_.begin() + static_cast<std::ptrdiff_t>(replayOffset_));
    replayOffset_ = 0;
    lastWritten_.takeLast(static_cast<size_t>(taken), replay_);
    bytesWritten_.fetch_sub(taken);
}

int64_t LinuxAudioRenderOSSStrategy::alignedToFrames(int64_t dropped) const {
    // The device starts afresh after the drop and takes the first byte
    // written again for the first byte of a sample frame: the sound taken
    // back begins on a frame of the sound written, or every sample after
    // it is noise. A device plays whole frames, so this only guards against
    // one that tells its delay otherwise.
    const int64_t frame = static_cast<int64_t>(bitsPerSample_ / 8) * channels_;
    const int64_t off = (bytesWritten_.load() - dropped) % frame;
    if (off == 0) return dropped;
    if (dropped + off <= static_cast<int64_t>(lastWritten_.size())) return dropped + off;
    return std::max<int64_t>(dropped - (frame - off), 0);
}

double LinuxAudioRenderOSSStrategy::getTime() {
    int64_t held = 0;
    bool reported;
    int64_t written;
    {
        std::lock_guard<std::mutex> guard(deviceLock_);
        if (!open_) return 0.0;
        reported = heldBytes(held);
        written = bytesWritten_.load();
    }
    if (!reported) {
        // Nothing new is known: the clock holds, and goes on without the
        // device should that last.
        return playedClock_->time(playedClock_->lastPlayed(), true);
    }
    const int64_t played = written - held;
    const double playedMs = static_cast<double>(played) * millisecondFactor_ / samplesPerSecond_;
    return playedClock_->time(playedMs, held > 0);
}

// Through a sound server's OSS library the output delay counts what the
// server has mixed and not yet played besides the stream's queue, which the
// output space tells (less what the server took since it last asked for
// more: it asks after each block it mixed). The drop ends the stream: its
// queue goes unheard, while a server that does not take back what it mixed
// plays that out, and the library tells nothing of it after the drop. Taken
// back as well, it was heard twice on the resume (up to a block of the
// server's, 42 ms through the library's default stream).
int64_t LinuxAudioRenderOSSStrategy::mixedByServer(int64_t& held) {
    int64_t mixed = 0;
    int64_t request = 0;
    if (serverBlock_ <= 0 || !serverAhead(mixed, &request)) return 0;
    // A server that mixes further ahead than it asks at once (for a sound
    // card with a large buffer) takes back what it mixed when the stream
    // goes: all is taken back here too.
    if (serverBlock_ > request * 3 / 2) return 0;
    if (std::abs(mixed) < serverMargin()) {
        // At the end of a block: the server may mix the next before it
        // takes the drop, which then plays out unknown here. The drop waits
        // (a few milliseconds more of sound) until the server has mixed it
        // and asked for more.
        awaitServerRequest();
        if (!heldBytes(held) || !serverAhead(mixed)) return 0;
    }
    // Less than nothing: the server has mixed a block since it last asked,
    // and played it for as long as this falls short.
    if (mixed < 0) mixed = serverBlock_ - (-mixed) % serverBlock_;
    return std::clamp<int64_t>(mixed, 0, held);
}

bool LinuxAudioRenderOSSStrategy::serverAhead(int64_t& mixed, int64_t* request) {
    int delay = 0;
    OssDevice::Space space;
    if (!device_->getOutputDelay(delay) || !device_->getOutputSpace(space)) return false;
    mixed = delay - queuedBytes(space);
    if (request != nullptr) *request = space.fragmentSize;
    return true;
}

void LinuxAudioRenderOSSStrategy::awaitServerRequest() {
    OssDevice::Space space;
    if (!device_->getOutputSpace(space)) return;
    // Nothing is written meanwhile: the queue shrinks only when the server
    // asks for more.
    const int64_t queued = queuedBytes(space);
    const int64_t byteRate = static_cast<int64_t>(samplesPerSecond_) * bitsPerSample_ / 8 * channels_;
    const int64_t longest = 2 * serverMargin() * 1000 / byteRate;
    for (int64_t waited = 0; waited < longest; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!device_->getOutputSpace(space) || queuedBytes(space) < queued - serverBlock_ / 2) return;
    }
}

int64_t LinuxAudioRenderOSSStrategy::serverMargin() const {
    // The time the server may take to act on the drop.
    const int64_t frame = static_cast<int64_t>(bitsPerSample_ / 8) * channels_;
    return static_cast<int64_t>(samplesPerSecond_) * 8 / 1000 * frame;
}

void LinuxAudioRenderOSSStrategy::learnServerBlock() {
    int64_t mixed = 0;
    if (serverAhead(mixed)) serverBlock_ = std::max(serverBlock_, mixed);
}

int64_t LinuxAudioRenderOSSStrategy::queuedBytes(const OssDevice::Space& space) {
    return static_cast<int64_t>(space.fragmentsTotal) * space.fragmentSize - space.bytes;
}

bool LinuxAudioRenderOSSStrategy::heldBytes(int64_t& held) {
    // The output delay where the device gives it (a sound server's OSS
    // library): there the output space sees only the server's queue for
    // this stream, not what the server has mixed and not yet played, and
    // it moves in steps of the server's requests. A sound card is timed by
    // its output space.
    int delay = 0;
    if (device_->getOutputDelay(delay)) {
        held = std::max(delay, 0);
        return true;
    }
    OssDevice::Space space;
    if (!device_->getOutputSpace(space)) return false;
    held = static_cast<int64_t>(space.fragmentsTotal) * space.fragmentSize - space.bytes;
    return true;
}

int32_t LinuxAudioRenderOSSStrategy::writeChunk() {
    if (replayOffset_ < replay_.size()) {
        // Sound a pause took back goes first, at the volume set now: the
        // user may have turned it down while paused.
        const int32_t length =
            static_cast<int32_t>(std::min<size_t>(replay_.size() - replayOffset_, static_cast<size_t>(chunkSize)));
        playedClock_->setStarved(false);
        const ssize_t taken = writeAtVolume(replay_.data(), replay_.size(), replayOffset_, length);
        if (taken < 0) return -1;
        replayOffset_ += static_cast<size_t>(taken);
        if (replayOffset_ == replay_.size()) {
            replay_.clear();
            replayOffset_ = 0;
        }
        return static_cast<int32_t>(taken);
    }
    if (pendingLength_ == 0) {
        AudioDecoderContextInterface* source = getAudioSource();
        const int32_t decoded = source != nullptr ? source->decode(chunkBuffer_.data(), chunkSize) : 0;
        if (decoded <= 0) {
            // Nothing counts as played: the clock goes on by itself once the
            // device has played out what it holds.
            playedClock_->setStarved(true);
            return 0;
        }
        playedClock_->setStarved(false);
        pendingOffset_ = 0;
        pendingLength_ = std::min(decoded, chunkSize);
    }
    const ssize_t taken = writeAtVolume(chunkBuffer_.data(), static_cast<size_t>(pendingOffset_ + pendingLength_),
                                        static_cast<size_t>(pendingOffset_), pendingLength_);
    if (taken < 0) return -1;
    pendingOffset_ += static_cast<int32_t>(taken);
    pendingLength_ -= static_cast<int32_t>(taken);
    return static_cast<int32_t>(taken);
}

ssize_t LinuxAudioRenderOSSStrategy::writeAtVolume(const unsigned char* sound, size_t soundLength, size_t from,
                                                   int32_t length) {
    const int32_t volume = volume_.load();
    if (std::clamp(volume, 0, 100) == 100) return writeToDevice(sound + from, sound + from, length);
    // Whole samples are scaled, so a part the device did not take at once
    // may begin or end inside one.
    const size_t sampleBytes = static_cast<size_t>(bitsPerSample_ / 8);
    const size_t first = from - from % sampleBytes;
    const size_t last = from + static_cast<size_t>(length) + sampleBytes - 1;
    const size_t end = std::min(soundLength, last - last % sampleBytes);
    scaled_.assign(sound + first, sound + end);
    scaleVolume(scaled_.data(), static_cast<int32_t>(scaled_.size()), bitsPerSample_, volume);
    return writeToDevice(scaled_.data() + (from - first), sound + from, length);
}

ssize_t LinuxAudioRenderOSSStrategy::writeToDevice(const unsigned char* scaled, const unsigned char* sound,
                                                   int32_t length) {
    // Counted under the device's lock, so a clock reading never sees bytes
    // the device holds that are not yet counted as written.
    std::lock_guard<std::mutex> guard(deviceLock_);
    if (device_ == nullptr) return -1;
    const ssize_t taken = device_->write(scaled, static_cast<size_t>(length));
    if (taken > 0) {
        bytesWritten_.fetch_add(taken);
        // Kept as the source gave it: written again after a pause, it is
        // scaled by the volume set then.
        lastWritten_.append(sound, static_cast<size_t>(taken));
    }
    return taken;
}

void LinuxAudioRenderOSSStrategy::scaleVolume(unsigned char* data, int32_t length, int bitsPerSample,
                                               int32_t volume) {
    volume = std::clamp(volume, 0, 100);
    if (volume == 100) return;
    if (bitsPerSample == 8) {
        // Unsigned samples are scaled about their silence, 128.
        for (int32_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(128 + (data[i] - 128) * volume / 100);
        return;
    }
    for (int32_t i = 0; i + 1 < length; i += 2) {
        int16_t sample;
        std::memcpy(&sample, data + i, 2);
        sample = static_cast<int16_t>(sample / 100 * volume);
        std::memcpy(data + i, &sample, 2);
    }
}

void* LinuxAudioRenderOSSStrategy::writerThread(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* render = static_cast<LinuxAudioRenderOSSStrategy*>(thread->getData("audioRender"));
    if (render != nullptr) render->runWriter(*thread);
    return nullptr;
}

void LinuxAudioRenderOSSStrategy::runWriter(Thread& thread) {
    try {
        if (writeChunk() < 0) return endWriter("the sound device refused a write");
        while (!thread.isStopRequested()) {
            // What the device holds was scaled by the volume before: it
            // goes again, first, at the one set now.
            if (volumeChanged_.exchange(false)) takeBackUnplayedSound();
            OssDevice::Space space;
            bool reported;
            {
                std::lock_guard<std::mutex> guard(deviceLock_);
                reported = device_ != nullptr && device_->getOutputSpace(space);
                if (reported) learnServerBlock();
            }
            if (!reported) return endWriter("the sound device no longer reports its free space");
            int wait = pollInterval(space);
            if (space.bytes > chunkSize) {
                const int32_t taken = writeChunk();
                if (taken < 0) return endWriter("the sound device refused a write");
                if (taken > 0) continue;
                // Nothing taken. With a chunk pending the device refused
                // it although it reported the room (a sound server's socket
                // can be full for a moment): try again soon, or the sound
                // it holds runs out meanwhile. Otherwise the sound has ended.
                wait = hasPendingChunk() ? pollMilliseconds : longestPollMilliseconds;
            }
            if (sleeper_) {
                sleeper_(wait);
            } else {
                thread.sleepUnlessStopped(wait);
            }
        }
    } catch (const ZembException& e) {
        endWriter("an exception occurred: " + e.getMessage());
    } catch (const std::exception& e) {
        endWriter(std::string("an exception occurred: ") + e.what());
    } catch (...) {
        endWriter("an unknown exception occurred");
    }
}

int LinuxAudioRenderOSSStrategy::pollInterval(const OssDevice::Space& space) const {
    // Until the device has played half of what it can hold (at least room
    // for a chunk) at the rate it plays: a full device does not wake the
    // writer for one chunk at a time, and half its length of sound is still
    // queued when the writer comes.
    const int64_t byteRate = static_cast<int64_t>(samplesPerSecond_) * bitsPerSample_ / 8 * channels_;
    if (byteRate <= 0) return pollMilliseconds;
    // A sound server's OSS library answers a free count below 0 while it
    // sets up its stream, just after the first chunk: that says nothing
    // of a full device, and the stream may start with that chunk alone.
    if (space.bytes < 0) return pollMilliseconds;
    const int64_t capacity = static_cast<int64_t>(space.fragmentsTotal) * space.fragmentSize;
    const int64_t wanted = std::max<int64_t>(int64_t{chunkSize} + 1, capacity / 2);
    const int64_t missing = std::max<int64_t>(wanted - space.bytes, 0);
    const int64_t wait = missing * 1000 / byteRate;
    return static_cast<int>(std::clamp<int64_t>(wait, pollMilliseconds, longestPollMilliseconds));
}

void LinuxAudioRenderOSSStrategy::endWriter(const std::string& why) {
    writeProcessLog("The sound writer stopped: " + why);
    playedClock_->setStarved(true);
}
