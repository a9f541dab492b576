#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"

#include <linux/soundcard.h>

#include <algorithm>
#include <exception>
#include <string>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/AudioDecoderContextInterface.h"
#include "players/media/AudioFormat.h"
#include "players/media/linux/NoSoundNotice.h"

LinuxAudioRenderOSSStrategy::LinuxAudioRenderOSSStrategy()
    : deviceFactory_(&OssDevice::openConfigured), playedClock_(std::make_unique<PlayedSoundClock>()) {
    setClassType("LinuxAudioRenderOSSStrategy");
    thread_.setThreadFunc(&LinuxAudioRenderOSSStrategy::writerThread);
    thread_.setData(this, "audioRender");
}

LinuxAudioRenderOSSStrategy::~LinuxAudioRenderOSSStrategy() { close(); }

void LinuxAudioRenderOSSStrategy::setClockSource(MicrosecondClock& clock) {
    playedClock_ = std::make_unique<PlayedSoundClock>(clock);
    clock_ = &clock;
}

bool LinuxAudioRenderOSSStrategy::isOpen() {
    std::shared_lock<std::shared_mutex> guard(deviceLock_);
    return open_;
}

int64_t LinuxAudioRenderOSSStrategy::getBytesWritten() {
    std::lock_guard<std::mutex> guard(ledgerLock_);
    return ledger_.movieWritten();
}

bool LinuxAudioRenderOSSStrategy::open(const AudioFormat* format) {
    close();
    if (format == nullptr) return false;
    const int bits = format->getBitsPerSample();
    const int channels = format->getChannels();
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || !format->hasPlayableRate()) {
        NoSoundNotice::tell("the sound renderer plays 8- or 16-bit PCM of one or two channels, not " +
                            std::to_string(bits) + "-bit, " + std::to_string(channels) + " channels at " +
                            std::to_string(format->getSamplesPerSecond()) + " Hz");
        return false;
    }
    std::unique_ptr<OssDevice> device = deviceFactory_ ? deviceFactory_() : nullptr;
    if (device == nullptr || !configure(*device, *format)) return false;

    std::lock_guard<std::mutex> writing(writeLock_);
    std::unique_lock<std::shared_mutex> guard(deviceLock_);
    std::lock_guard<std::mutex> counting(ledgerLock_);
    device_ = std::move(device);
    steadyStream_ = device_->needsSteadyStream();
    bitsPerSample_ = bits;
    channels_ = channels;
    samplesPerSecond_ = static_cast<int>(format->getSamplesPerSecond());
    millisecondFactor_ = static_cast<double>(1000 / (bits * channels / 8));
    fill_.configure(bytesFor(fillMilliseconds), bytesFor(mostFillMilliseconds), byteRate(), frameBytes(),
                    MicrosecondClock::monotonic().nowMicroseconds());
    fillTarget_.store(fill_.target());
    // The delay a device tells never comes near a few seconds of sound.
    ledger_ = SoundLedger(bytesFor(4000));
    chunkBuffer_.assign(chunkSize, 0);
    silence_.assign(static_cast<size_t>(bytesFor(longestPollMilliseconds)), bits == 8 ? 128 : 0);
    pendingOffset_ = 0;
    pendingLength_ = 0;
    frameRest_.clear();
    frameRestOffset_ = 0;
    frameFill_ = 0;
    leadInLeft_ = steadyStream_ ? bytesFor(leadInMilliseconds) : 0;
    volumeRamp_.configure(bits, channels, samplesPerSecond_, volume_.load());
    playedClock_->restart();
    open_ = true;
    writeProcessLog("Sound on " + device_->describe() + ": " + std::to_string(samplesPerSecond_) + " Hz, " +
                    std::to_string(channels) + " channels, " + std::to_string(bits) + "-bit" +
                    (steadyStream_ ? ", a sound server's stream kept fed" : ""));
    return true;
}

bool LinuxAudioRenderOSSStrategy::configure(OssDevice& device, const AudioFormat& format) {
    askForShortFragments(device, format);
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

void LinuxAudioRenderOSSStrategy::askForShortFragments(OssDevice& device, const AudioFormat& format) {
    // Asked first, as OSS wants it. A device that keeps larger fragments is
    // filled only as far as `fillMilliseconds` all the same.
    const int64_t rate = int64_t{format.getSamplesPerSecond()} * format.getBitsPerSample() / 8 * format.getChannels();
    const int64_t wanted = rate * fragmentMilliseconds / 1000;
    int selector = 8;  // 256 bytes at least
    while (selector < 16 && (int64_t{1} << (selector + 1)) <= wanted) ++selector;
    // Room for the most the writer keeps, and a fragment more.
    const int64_t most = rate * mostFillMilliseconds / 1000;
    const int count = static_cast<int>(std::clamp<int64_t>((most >> selector) + 2, 2, 64));
    if (!device.setFragments(count, selector)) {
        writeProcessLog("The sound device " + device.describe() + " keeps its own fragments");
    }
}

bool LinuxAudioRenderOSSStrategy::close() {
    thread_.stop();
    playing_.store(false);
    playedClock_->setRunning(false);
    std::lock_guard<std::mutex> writing(writeLock_);
    std::unique_lock<std::shared_mutex> guard(deviceLock_);
    if (open_) {
        // What it holds would otherwise be played out (through a sound
        // server's library, waited for) as the device closes.
        device_->dropHeld();
        device_.reset();
        chunkBuffer_.clear();
        frameRest_.clear();
        pendingLength_ = 0;
        open_ = false;
    }
    return true;
}

void LinuxAudioRenderOSSStrategy::start() {
    if (!isOpen()) return;
    if (takeRestartFlag()) {
        // The movie was repositioned: the sound from here counts from 0.
        std::lock_guard<std::mutex> writing(writeLock_);
        std::shared_lock<std::shared_mutex> guard(deviceLock_);
        std::lock_guard<std::mutex> counting(ledgerLock_);
        pendingOffset_ = 0;
        pendingLength_ = 0;
        if (!steadyStream_) {
            // A device that takes a new start without losing sound drops
            // the old position's. A sound server's stream plays it out:
            // emptied, it would lose the start of the new position's.
            if (!device_->dropHeld()) {
                writeProcessLog("The sound device " + device_->describe() + " could not drop the sound it held");
            }
            frameRest_.clear();
            frameFill_ = 0;
        }
        frameRestIsMovie_ = false;
        ledger_.restart();
        playedClock_->restart();
    }
    {
        // Whatever was set while paused is heard from the first byte on;
        // there is no sound before it to step from.
        std::lock_guard<std::mutex> writing(writeLock_);
        volumeRamp_.settle(volume_.load());
    }
    playedClock_->setRunning(true);
    playing_.store(true);
    if (writerEnded_.exchange(false)) thread_.stop();
    if (thread_.isRunning()) {
        thread_.wake();
        return;
    }
    if (thread_.start() != 0) {
        playedClock_->setRunning(false);
        NoSoundNotice::tell("the sound writer thread could not be started");
    }
}

void LinuxAudioRenderOSSStrategy::pause() {
    playing_.store(false);
    // A write under way ends first: after the pause no more of the movie's
    // sound reaches the device.
    { std::lock_guard<std::mutex> writing(writeLock_); }
    playedClock_->setRunning(false);
}

void LinuxAudioRenderOSSStrategy::setVolume(int32_t percent) { volume_.store(percent); }

double LinuxAudioRenderOSSStrategy::getTime() {
    int64_t movieWritten = 0;
    int64_t held = 0;
    bool reported;
    {
        std::shared_lock<std::shared_mutex> guard(deviceLock_);
        if (!open_) return 0.0;
        reported = movieHeld(movieWritten, held);
    }
    if (!reported) {
        // Nothing new is known: the clock holds, and goes on without the
        // device should that last.
        return playedClock_->time(playedClock_->lastPlayed(), true);
    }
    const int64_t played = movieWritten - held;
    const double playedMs = static_cast<double>(played) * millisecondFactor_ / samplesPerSecond_;
    return playedClock_->time(playedMs, held > 0);
}

bool LinuxAudioRenderOSSStrategy::movieHeld(int64_t& written, int64_t& held) {
    // The device is asked outside the ledger's lock; a write that ended
    // meanwhile shows in the ledger's count, and the device is asked again.
    int64_t delay = 0;
    for (int attempt = 0;; ++attempt) {
        int64_t before;
        {
            std::lock_guard<std::mutex> counting(ledgerLock_);
            before = ledger_.written();
        }
        if (!heldBytes(delay)) return false;
        std::lock_guard<std::mutex> counting(ledgerLock_);
        if (ledger_.written() == before || attempt == 2) {
            written = ledger_.movieWritten();
            held = ledger_.movieAmongLast(delay);
            return true;
        }
    }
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

int64_t LinuxAudioRenderOSSStrategy::byteRate() const {
    return static_cast<int64_t>(samplesPerSecond_) * frameBytes();
}

int64_t LinuxAudioRenderOSSStrategy::bytesFor(int milliseconds) const {
    const int64_t frames = static_cast<int64_t>(samplesPerSecond_) * milliseconds / 1000;
    return std::max<int64_t>(frames, 1) * frameBytes();
}

int64_t LinuxAudioRenderOSSStrategy::roomToWrite(int& wait) {
    OssDevice::Space space;
    {
        std::shared_lock<std::shared_mutex> guard(deviceLock_);
        if (device_ == nullptr || !device_->getOutputSpace(space)) return -1;
    }
    wait = pollMilliseconds;
    // A sound server's OSS library answers a free count below 0 while it
    // sets up its stream, just after the first write: asked again soon.
    if (space.bytes < 0) return 0;
    const int64_t capacity = static_cast<int64_t>(space.fragmentsTotal) * space.fragmentSize;
    const int64_t queued = std::max<int64_t>(capacity - space.bytes, 0);
    const int64_t fill = fill_.target();
    const int64_t room = std::min<int64_t>(space.bytes, fill - queued);
    // Topped up every few milliseconds, so the device never holds much
    // less than the fill; not more often, or the writer would wake for
    // every few bytes.
    const int64_t least = std::clamp<int64_t>(bytesFor(topUpMilliseconds), frameBytes(), std::max(fill / 2, frameBytes()));
    if (room >= least) return room - room % frameBytes();
    const int64_t rate = byteRate();
    if (rate > 0) {
        wait = static_cast<int>(std::clamp<int64_t>((least - std::max<int64_t>(room, 0)) * 1000 / rate,
                                                    pollMilliseconds, longestPollMilliseconds));
    }
    return 0;
}

int32_t LinuxAudioRenderOSSStrategy::writeChunk() {
    int wait = 0;
    std::lock_guard<std::mutex> writing(writeLock_);
    return pass(true, wait);
}

int32_t LinuxAudioRenderOSSStrategy::pass(bool playing, int& wait, int64_t lateMicroseconds) {
    if (fill_.noteLateness(lateMicroseconds, MicrosecondClock::monotonic().nowMicroseconds())) {
        fillTarget_.store(fill_.target());
        writeProcessLog("The sound writer keeps " + std::to_string(fill_.target() * 1000 / std::max<int64_t>(byteRate(), 1)) +
                        " ms of sound in the device" +
                        (lateMicroseconds > 0 ? ": it came back " + std::to_string(lateMicroseconds / 1000) + " ms late" : ""));
    }
    wait = pollMilliseconds;
    const int64_t room = roomToWrite(wait);
    if (room <= 0) return room < 0 ? noSpace : 0;
    bool idle = false;
    const ssize_t taken = writeInto(room, playing, idle);
    if (taken < 0) return refusedWrite;
    // Nothing taken. With sound waiting the device refused it although it
    // reported the room (a sound server's socket can be full for a
    // moment): tried again soon, or the sound it holds runs out meanwhile.
    // Otherwise there is nothing to write: paused, or the sound has ended.
    if (taken == 0) wait = idle ? longestPollMilliseconds : pollMilliseconds;
    return static_cast<int32_t>(taken);
}

ssize_t LinuxAudioRenderOSSStrategy::writeInto(int64_t room, bool playing, bool& idle) {
    const int finished = finishFrame();
    if (finished <= 0) return finished;
    if (leadInLeft_ > 0) {
        const ssize_t taken = writeSilence(std::min(room, leadInLeft_));
        if (taken > 0) leadInLeft_ -= taken;
        return taken;
    }
    if (playing) {
        const ssize_t taken = writeMovie(room);
        // Nothing taken of a chunk waiting: the device refused it though
        // it reported room; it is tried again soon.
        if (taken != 0 || pendingLength_ > 0) return taken;
    }
    if (steadyStream_) return writeSilence(room);
    idle = true;
    return 0;
}

ssize_t LinuxAudioRenderOSSStrategy::writeMovie(int64_t room) {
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
    const size_t length = static_cast<size_t>(std::min<int64_t>(pendingLength_, room));
    const unsigned char* sound = chunkBuffer_.data() + pendingOffset_;
    const int32_t volume = volume_.load();
    if (!volumeRamp_.isUnity(volume)) {
        scaled_.assign(sound, sound + length);
        volumeRamp_.scale(scaled_.data(), length, volume);
        sound = scaled_.data();
    }
    const ssize_t consumed = writeCounted(sound, length, true);
    if (consumed <= 0) return consumed;
    pendingOffset_ += static_cast<int32_t>(consumed);
    pendingLength_ -= static_cast<int32_t>(consumed);
    volumeRamp_.advance(static_cast<size_t>(consumed / frameBytes()), volume);
    return consumed;
}

ssize_t LinuxAudioRenderOSSStrategy::writeSilence(int64_t room) {
    const int64_t length = std::min<int64_t>(room, static_cast<int64_t>(silence_.size()));
    return writeCounted(silence_.data(), static_cast<size_t>(length - length % frameBytes()), false);
}

ssize_t LinuxAudioRenderOSSStrategy::writeCounted(const unsigned char* data, size_t length, bool movie) {
    const ssize_t taken = writeToDevice(data, length, movie);
    if (taken <= 0 || frameFill_ == 0) return taken;
    // The device took part of a sample frame: its rest goes first in every
    // later write, whether the movie's sound or silence comes next, or each
    // sample after it would be heard shifted by a byte or in the other
    // channel.
    const size_t rest = static_cast<size_t>(frameBytes() - frameFill_);
    const size_t available = std::min(rest, length - static_cast<size_t>(taken));
    frameRest_.assign(data + taken, data + taken + available);
    frameRestOffset_ = 0;
    frameRestIsMovie_ = movie;
    return taken + static_cast<ssize_t>(available);
}

int LinuxAudioRenderOSSStrategy::finishFrame() {
    if (frameRestOffset_ >= frameRest_.size()) {
        frameRest_.clear();
        frameRestOffset_ = 0;
        return 1;
    }
    const ssize_t taken = writeToDevice(frameRest_.data() + frameRestOffset_, frameRest_.size() - frameRestOffset_,
                                        frameRestIsMovie_);
    if (taken < 0) return -1;
    frameRestOffset_ += static_cast<size_t>(taken);
    if (frameRestOffset_ < frameRest_.size()) return 0;
    frameRest_.clear();
    frameRestOffset_ = 0;
    return 1;
}

ssize_t LinuxAudioRenderOSSStrategy::writeToDevice(const unsigned char* data, size_t length, bool movie) {
    // Counted under the ledger's lock, so a clock reading never sees bytes
    // the device holds that are not yet counted as written.
    std::shared_lock<std::shared_mutex> guard(deviceLock_);
    std::lock_guard<std::mutex> counting(ledgerLock_);
    if (device_ == nullptr) return -1;
    if (length == 0) return 0;
    const ssize_t taken = device_->write(data, length);
    if (taken <= 0) return taken;
    if (movie) {
        ledger_.addMovie(taken);
    } else {
        ledger_.addSilence(taken);
    }
    frameFill_ = (frameFill_ + taken) % frameBytes();
    return taken;
}

void LinuxAudioRenderOSSStrategy::scaleVolume(unsigned char* data, int32_t length, int bitsPerSample,
                                               int32_t volume) {
    SoundVolume::scaleSteady(data, static_cast<size_t>(std::max(length, 0)), bitsPerSample, volume);
}

void* LinuxAudioRenderOSSStrategy::writerThread(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* render = static_cast<LinuxAudioRenderOSSStrategy*>(thread->getData("audioRender"));
    if (render != nullptr) render->runWriter(*thread);
    return nullptr;
}

void LinuxAudioRenderOSSStrategy::runWriter(Thread& thread) {
    MicrosecondClock& realTime = MicrosecondClock::monotonic();
    try {
        int64_t due = realTime.nowMicroseconds();  // when the writer meant to be back
        bool feeding = false;                      // whether it was keeping the device fed
        while (!thread.isStopRequested()) {
            int wait = pollMilliseconds;
            int32_t taken;
            {
                std::lock_guard<std::mutex> writing(writeLock_);
                const bool playing = playing_.load();
                // Only a writer that keeps the device fed can be late for it.
                const int64_t late = feeding ? std::max<int64_t>(realTime.nowMicroseconds() - due, 0) : 0;
                taken = pass(playing, wait, late);
                feeding = steadyStream_ || (playing && !playedClock_->isStarved());
            }
            if (taken == noSpace) return endWriter("the sound device no longer reports its free space");
            if (taken == refusedWrite) return endWriter("the sound device refused a write");
            due = realTime.nowMicroseconds() + (taken > 0 ? 0 : int64_t{wait} * 1000);
            if (taken > 0) continue;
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

void LinuxAudioRenderOSSStrategy::endWriter(const std::string& why) {
    writeProcessLog("The sound writer stopped: " + why);
    playedClock_->setStarved(true);
    writerEnded_.store(true);
}
