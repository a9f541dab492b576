#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"

#include <linux/soundcard.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

bool LinuxAudioRenderOSSStrategy::keepsStreamFed() {
    std::shared_lock<std::shared_mutex> guard(deviceLock_);
    return open_ && steadyStream_;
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
    atOnce_ = device_->commandsAtOnce();
    deviceVolume_ = device_->setVolume(volume_.load());
    bitsPerSample_ = bits;
    channels_ = channels;
    samplesPerSecond_ = static_cast<int>(format->getSamplesPerSecond());
    millisecondFactor_ = static_cast<double>(1000 / (bits * channels / 8));
    fill_.configure({bytesFor(fillMilliseconds), bytesFor(busyFillMilliseconds), bytesFor(heavyFillMilliseconds),
                     bytesFor(mostFillMilliseconds)},
                    byteRate(), frameBytes(), MicrosecondClock::monotonic().nowMicroseconds());
    fillTarget_.store(fill_.target());
    // The delay a device tells never comes near a few seconds of sound.
    ledger_ = SoundLedger(bytesFor(4000));
    chunkBuffer_.assign(chunkSize, 0);
    silence_.assign(static_cast<size_t>(bytesFor(longestPollMilliseconds)), bits == 8 ? 128 : 0);
    dropAhead();
    frameRest_.clear();
    frameRestOffset_ = 0;
    frameFill_ = 0;
    streamHeld_.store(false);
    streamEnded_ = false;
    holdRefused_ = false;
    holdPending_ = false;
    // The first look, when the writer starts, tells the load since the open.
    pressureLookedAt_ = MicrosecondClock::monotonic().nowMicroseconds();
    stallAtLook_ = SoundFill::processorStallMicroseconds();
    leadInLeft_ = steadyStream_ ? bytesFor(leadInMilliseconds) : 0;
    volumeRamp_.configure(bits, channels, samplesPerSecond_, scaledVolume());
    playedClock_->restart();
    open_ = true;
    writeProcessLog("Sound on " + device_->describe() + ": " + std::to_string(samplesPerSecond_) + " Hz, " +
                    std::to_string(channels) + " channels, " + std::to_string(bits) + "-bit, fragments of " +
                    std::to_string(millisecondsOf(blockSize_)) + " ms" +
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
    const int64_t wanted =
        rate * (device.feedsPipeWire() ? pipeWireFragmentMilliseconds : fragmentMilliseconds) / 1000;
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
        dropAhead();
        streamHeld_.store(false);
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
        dropAhead();
        if (!steadyStream_ || atOnce_) {
            // A device that takes a new start without losing sound drops
            // the old position's. A sound server's stream through its OSS
            // library plays it out: emptied, it would end, and the new one
            // would lose the start of the new position's sound.
            if (!device_->dropHeld()) {
                writeProcessLog("The sound device " + device_->describe() + " could not drop the sound it held");
            }
            frameRest_.clear();
            frameFill_ = 0;
            // A sink with rewinds lost the first milliseconds written
            // after its stream was emptied (5.6 ms after a seek): silence
            // takes them.
            if (atOnce_) leadInLeft_ = std::max(leadInLeft_, bytesFor(flushLeadInMilliseconds));
        }
        frameRestIsMovie_ = false;
        ledger_.restart();
        playedClock_->restart();
    }
    {
        // Whatever was set while paused is heard from the first byte on;
        // there is no sound before it to step from.
        std::lock_guard<std::mutex> writing(writeLock_);
        // Not yet held after the pause's drop: the stream goes on as it is.
        holdPending_ = false;
        volumeRamp_.settle(scaledVolume());
        if (adaptiveFill_) startRunFill();
        // After a stop's drop the first write begins a new stream on a
        // sound server, which loses some of its first sound: silence first.
        if (streamEnded_) {
            streamEnded_ = false;
            if (steadyStream_) leadInLeft_ = bytesFor(leadInMilliseconds);
        }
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

double LinuxAudioRenderOSSStrategy::pressureSinceLook(int64_t stall, int64_t now) {
    const double percent = stallAtLook_ >= 0 && stall >= 0 && pressureLookedAt_ > 0 && now > pressureLookedAt_
                               ? 100.0 * static_cast<double>(stall - stallAtLook_) / static_cast<double>(now - pressureLookedAt_)
                               : -1.0;
    pressureLookedAt_ = now;
    stallAtLook_ = stall;
    return percent;
}

void LinuxAudioRenderOSSStrategy::startRunFill() {
    // The fill is right from the run's first write: the looks at the
    // processor's pressure while it plays tell of a busy machine only after
    // a quarter of a second, and the first second is where its sound broke.
    // The share since the last look (the open, or the pause) tells where it
    // covers a tenth of a second at least.
    const SoundFill::ProcessorPressure pressure = SoundFill::readProcessorPressure();
    const int64_t now = MicrosecondClock::monotonic().nowMicroseconds();
    const double stalls = now - pressureLookedAt_ >= int64_t{firstLookMilliseconds} * 1000
                              ? pressureSinceLook(pressure.stallMicroseconds, now)
                              : -1.0;
    const bool taken = SoundFill::everyProcessorTaken();
    const double recent = SoundFill::pressureOrOccupancy(stalls, taken);
    fill_.startRun(pressure.average10, recent, now);
    runStartedAt_ = now;
    fillTarget_.store(fill_.target());
    const auto percent = [](double value) { return std::to_string(static_cast<int>(value + 0.5)) + " %"; };
    fillTold_ = millisecondsOf(fill_.target());
    writeProcessLog("The sound writer starts with " + std::to_string(fillTold_) +
                    " ms of sound in the device (" + (taken ? "every processor taken; " : "") +
                    "the processor's pressure " +
                    (stalls >= 0.0 ? percent(stalls) + " since the last look, " : std::string()) +
                    (pressure.average10 >= 0.0 ? percent(pressure.average10) + " over the last 10 s" : "not known") + ")");
}

void LinuxAudioRenderOSSStrategy::pause() {
    playing_.store(false);
    {
        // A write under way ends first: after the pause no more of the
        // movie's sound reaches the device.
        std::lock_guard<std::mutex> writing(writeLock_);
        holdAtOnce();
    }
    playedClock_->setRunning(false);
}

void LinuxAudioRenderOSSStrategy::holdAtOnce() {
    std::shared_lock<std::shared_mutex> guard(deviceLock_);
    if (!open_ || !atOnce_ || streamHeld_.load() || holdPending_) return;
    // What the device has not begun to play is dropped and written again
    // at the resume: the pause is heard as soon as what the sink mixed has
    // played, and nothing mixed is taken back (see the class comment).
    if (frameRest_.empty()) {
        // Under the ledger's lock: a clock reading sees the device's delay
        // with the drop and the ledger with its take-back, or neither (the
        // written bytes less a delay that no longer holds them would run
        // the clock ahead by what was dropped).
        std::lock_guard<std::mutex> counting(ledgerLock_);
        int64_t dropped = 0;
        if (device_->dropUnheard(dropped)) {
            takeBack(dropped);
            holdPending_ = true;
            playedOutAt_ = -1;
            unchangedHeld_ = -1;
            return;
        }
    }
    // Held with the movie's sound it queued: the pause is heard now, not
    // once the fill has played, and the resume goes on from the sample
    // after the last heard.
    if (device_->hold(true)) {
        streamHeld_.store(true);
    } else {
        writeProcessLog("The sound device " + device_->describe() + " did not hold its stream at the pause");
    }
}

void LinuxAudioRenderOSSStrategy::takeBack(int64_t bytes) {
    const auto movie = static_cast<size_t>(ledger_.takeBack(bytes));
    const size_t kept = std::min(movie, aheadOffset_);
    aheadOffset_ -= kept;
    if (kept < movie) {
        writeProcessLog("The sound writer had kept " + std::to_string(millisecondsOf(static_cast<int64_t>(kept))) +
                        " ms of the " + std::to_string(millisecondsOf(static_cast<int64_t>(movie))) +
                        " ms of sound the device dropped at the pause");
    }
    if (aheadBytes() > 0) playedClock_->setStarved(false);
    // A sink with rewinds mixes silence once the stream has run dry, and
    // takes it back for the sound written next: its monitor loses that
    // much of it (as after a new position), silence here.
    leadInLeft_ = std::max(leadInLeft_, bytesFor(flushLeadInMilliseconds));
}

int LinuxAudioRenderOSSStrategy::holdOncePlayedOut() {
    std::shared_lock<std::shared_mutex> guard(deviceLock_);
    if (device_ == nullptr) return restMilliseconds;
    const auto within = [](int64_t milliseconds) {
        return static_cast<int>(std::clamp<int64_t>(milliseconds, pollMilliseconds, longestPollMilliseconds));
    };
    int64_t held = 0;
    const int64_t now = clock_->nowMicroseconds();
    if (heldBytes(held) && held > 0) {
        // A server's stream run dry tells its last few milliseconds for as
        // long as it stays so: its interpolated time stands with the
        // stream. A delay that no longer falls counts as played out.
        if (held != unchangedHeld_) {
            unchangedHeld_ = held;
            unchangedSince_ = now;
        }
        if (now - unchangedSince_ < int64_t{holdMarginMilliseconds} * 1000) {
            playedOutAt_ = -1;
            return within(std::max<int64_t>(millisecondsOf(held) + 1, stillLookMilliseconds));
        }
    }
    // Played out by the device's reckoning, which a server's timing report
    // may leave behind its sink by a few milliseconds: a cork before its
    // sink has played what it mixed would take that back unheard.
    if (playedOutAt_ < 0) playedOutAt_ = now;
    const int64_t left = playedOutAt_ + int64_t{holdMarginMilliseconds} * 1000 - now;
    if (left > 0) return within((left + 999) / 1000);
    holdPending_ = false;
    if (!device_->hold(true)) {
        // Run dry and not held: the server mixes silence for it until the
        // resume, which goes on all the same.
        writeProcessLog("The sound device " + device_->describe() + " did not hold its stream at the pause");
        return restMilliseconds;
    }
    streamHeld_.store(true);
    return restMilliseconds;
}

size_t LinuxAudioRenderOSSStrategy::keptWrittenBytes() const {
    // All a device that drops at once can still hold: the most the writer
    // keeps in it, its fragments beyond that and its sink's part.
    return atOnce_ ? static_cast<size_t>(bytesFor(mostFillMilliseconds + 100)) : 0;
}

void LinuxAudioRenderOSSStrategy::setVolume(int32_t percent) {
    volume_.store(percent);
    std::shared_lock<std::shared_mutex> guard(deviceLock_);
    // The device's own volume is heard at once, sound already queued
    // included; the writer's scaling would reach only what it writes next.
    if (open_ && deviceVolume_) device_->setVolume(percent);
}

int32_t LinuxAudioRenderOSSStrategy::scaledVolume() const { return deviceVolume_ ? 100 : volume_.load(); }

void LinuxAudioRenderOSSStrategy::dropHeldSound() {
    pause();
    std::lock_guard<std::mutex> writing(writeLock_);
    std::shared_lock<std::shared_mutex> guard(deviceLock_);
    if (!open_) return;
    std::lock_guard<std::mutex> counting(ledgerLock_);
    if (!device_->dropHeld()) {
        writeProcessLog("The sound device " + device_->describe() + " could not drop the sound it held at the stop");
        return;
    }
    if (!atOnce_) {
        // A stream held when it ended must not leave the next one held: a
        // sound server's library keeps the hold for the stream it begins
        // next. A stream of the player's own is emptied and stays, held
        // until the next start.
        if (streamHeld_.load()) device_->hold(false);
        streamHeld_.store(false);
        streamEnded_ = true;
    } else if (!streamHeld_.load()) {
        // Emptied, it is held now rather than once what its sink mixed has
        // played (as at a pause): nothing of it is to be heard after a
        // stop, and the writer rests until the next start, so a hold left
        // for later never came and the sink never went idle.
        holdPending_ = false;
        if (device_->hold(true)) streamHeld_.store(true);
    }
    frameRest_.clear();
    frameRestOffset_ = 0;
    frameFill_ = 0;
    leadInLeft_ = 0;
    dropAhead();
    ledger_.restart();
    playedClock_->restart();
}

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

bool LinuxAudioRenderOSSStrategy::isSoundPlayedOut() {
    int64_t movieWritten = 0;
    int64_t held = 0;
    {
        std::shared_lock<std::shared_mutex> guard(deviceLock_);
        if (!open_) return true;
        if (!playedClock_->isStarved()) return false;
        if (!movieHeld(movieWritten, held)) return true;
        if (!heardByTheServersWord()) return false;
    }
    return held <= 0 || playedClock_->isFreeRunning();
}

bool LinuxAudioRenderOSSStrategy::heardByTheServersWord() {
    int reported = 0;
    if (!device_->getReportedDelay(reported)) return true;
    std::lock_guard<std::mutex> counting(ledgerLock_);
    return ledger_.movieAmongLast(reported) <= 0;
}

double LinuxAudioRenderOSSStrategy::restingTime() {
    int64_t movieWritten = 0;
    {
        std::shared_lock<std::shared_mutex> guard(deviceLock_);
        if (!open_ || playing_.load()) return -1.0;
        // Held at the pause: the clock stands where the sound stopped.
        if (atOnce_ && streamHeld_.load()) {
            guard.unlock();
            return getTime();
        }
        std::lock_guard<std::mutex> counting(ledgerLock_);
        movieWritten = ledger_.movieWritten();
    }
    return playedClock_->timeAt(static_cast<double>(movieWritten) * millisecondFactor_ / samplesPerSecond_);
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
    OssDevice::Space space;
    if (device_->getOutputDelay(delay)) {
        held = std::max(delay, 0);
        // Until the server has set up its stream and timed it, the library
        // tells a delay of 0, and then one that grows over some hundred ms,
        // while nothing or little of what was written has played (on a sink
        // with rewinds, over half a second after the first write): the
        // clock would count all of it as heard, and the first pictures
        // would come ahead of their sound. What is still queued for the
        // stream, by its output space, has not been heard either.
        //
        // Later the library tells the delay from its own reckoning of where
        // the server plays, which on a busy machine drifts off the server's
        // play over a few seconds of a stream, either way: measured, 20-60
        // ms below what the server's queue alone held (the pictures came as
        // much before their sound) and 40 ms beyond it and the sound the
        // server has mixed (they came as much after it). The output space
        // tells the queue in steps of the server's requests, each a
        // fragment, and the server mixes a fragment ahead (it asks for one
        // whenever it has mixed one): the delay is held within those two
        // fragments above the queue, where the space is whole (not while
        // the stream is set up and its count runs beyond the fill).
        if (device_->getOutputSpace(space) && space.bytes >= 0) {
            const int64_t queued = static_cast<int64_t>(space.fragmentsTotal) * space.fragmentSize - space.bytes;
            held = std::max(held, queued);
            if (queued <= keptFill(fillTarget_.load(), space.fragmentSize)) {
                held = std::min(held, queued + 2 * int64_t{space.fragmentSize});
            }
        }
        return true;
    }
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

int64_t LinuxAudioRenderOSSStrategy::roomToWrite(bool playing, int& wait, int64_t& least) {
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
    // Paused, the silence fed only keeps a sound server's stream from
    // running dry, and half the fill does that: a seek or fast forward
    // pauses first, and silence topped up behind the old position's sound
    // the stream still held was heard after it, before the new position's
    // (25-50 ms at each seek on a busy machine).
    const bool whole = playing && inWholeFragments(fill_.target(), space.fragmentSize);
    const int64_t fill = playing ? keptFill(fill_.target(), space.fragmentSize)
                                 : std::max(fill_.target() / 2 / frameBytes(), int64_t{1}) * frameBytes();
    int64_t room = std::min<int64_t>(space.bytes, fill - queued);
    least = topUpBytes(fill, space.fragmentSize);
    if (room < least) {
        wait = waitForRoom(room, least);
        return 0;
    }
    // A sound server's stream is topped up in whole fragments, as its room
    // grows: a part of one left over (the library's socket full for a
    // moment) would have the writer poll for the rest.
    if (whole) room -= room % space.fragmentSize;
    return room - room % frameBytes();
}

bool LinuxAudioRenderOSSStrategy::inWholeFragments(int64_t fill, int64_t fragment) const {
    // A sound server's library tells the room a fragment at a time and
    // takes about two at once (its socket holds no more): a fill and
    // top-ups in whole fragments keep every write whole and within that,
    // where a fragment is small beside the fill.
    return steadyStream_ && fragment > 0 && fragment <= fill / 2;
}

int64_t LinuxAudioRenderOSSStrategy::keptFill(int64_t fill, int64_t fragment) const {
    if (!inWholeFragments(fill, fragment)) return fill;
    return (fill + fragment - 1) / fragment * fragment;  // up: never less than the fill
}

int64_t LinuxAudioRenderOSSStrategy::getTopUpBytes() const {
    const int64_t fill = fillTarget_.load();
    return topUpBytes(keptFill(fill, blockSize_), blockSize_);
}

int LinuxAudioRenderOSSStrategy::waitForRoom(int64_t room, int64_t least) const {
    const int64_t rate = byteRate();
    if (rate <= 0) return pollMilliseconds;
    // Rounded up: a writer back a little early finds the room not yet
    // there, and polls.
    const int64_t missing = least - std::max<int64_t>(room, 0);
    return static_cast<int>(
        std::clamp<int64_t>((missing * 1000 + rate - 1) / rate, pollMilliseconds, longestPollMilliseconds));
}

int64_t LinuxAudioRenderOSSStrategy::topUpBytes(int64_t fill, int64_t fragment) const {
    // Topped up once a quarter of the fill has played, so the device never
    // holds much less than the fill; not more often, or the writer (and a
    // sound server's library with it) would wake for every few bytes.
    const int64_t half = std::max(fill / 2, frameBytes());
    int64_t least = std::clamp<int64_t>(std::max(bytesFor(topUpMilliseconds), fill / 4), frameBytes(), half);
    // A sound server's library tells its room in whole fragments, one more
    // at each of the server's requests: a top-up between two wholes would
    // wait for the next one polling every few milliseconds (through a
    // server five wake-ups a fragment, and the library's thread woken as
    // often). Whole fragments it is: up, as long as that is half the fill
    // at most; else down, where that is one at least.
    if (fragment > 0 && least % fragment != 0) {
        const int64_t up = least - least % fragment + fragment;
        if (up <= half) {
            least = up;
        } else if (least > fragment) {
            least -= least % fragment;
        }
    }
    // The library's socket takes two fragments at once: a larger top-up
    // was cut there, and the writer polled for the rest.
    if (steadyStream_ && fragment > 0) least = std::min<int64_t>(least, socketFragments * fragment);
    return least;
}

int32_t LinuxAudioRenderOSSStrategy::writeChunk() {
    int wait = 0;
    std::lock_guard<std::mutex> writing(writeLock_);
    return pass(true, wait);
}

int64_t LinuxAudioRenderOSSStrategy::millisecondsOf(int64_t bytes) const {
    return bytes * 1000 / std::max<int64_t>(byteRate(), 1);
}

void LinuxAudioRenderOSSStrategy::tellFill(const std::string& why) {
    const int64_t milliseconds = millisecondsOf(fill_.target());
    if (!SoundFill::worthTelling(fillTold_, milliseconds, millisecondsOf(fill_.base()))) return;
    fillTold_ = milliseconds;
    writeProcessLog("The sound writer keeps " + std::to_string(milliseconds) + " ms of sound in the device" + why);
}

int32_t LinuxAudioRenderOSSStrategy::pass(bool playing, int& wait, int64_t lateMicroseconds) {
    const int64_t now = MicrosecondClock::monotonic().nowMicroseconds();
    if (adaptiveFill_ && fill_.noteLateness(lateMicroseconds, now)) {
        fillTarget_.store(fill_.target());
        tellFill(lateMicroseconds > 0 ? ": it came back " + std::to_string(lateMicroseconds / 1000) + " ms late" : "");
    }
    // In a run's first second the looks come sooner, as at its start: a load
    // that began with the movie shows there before the sound is at risk
    // (on a sound server the run begins with its lead-in of silence).
    const int lookMilliseconds =
        now - runStartedAt_ < int64_t{youngRunMilliseconds} * 1000 ? firstLookMilliseconds : pressureLookMilliseconds;
    if (adaptiveFill_ && playing && now - pressureLookedAt_ >= int64_t{lookMilliseconds} * 1000) {
        const double stalls = pressureSinceLook(SoundFill::processorStallMicroseconds(), now);
        if (fill_.notePressure(SoundFill::pressureOrOccupancy(stalls, SoundFill::everyProcessorTaken()), now)) {
            fillTarget_.store(fill_.target());
            tellFill(" (the machine's load, " + std::to_string((now - runStartedAt_) / 1000) + " ms into the run)");
        }
    }
    wait = pollMilliseconds;
    if (!playing && holdPending_) {
        wait = holdOncePlayedOut();
        return 0;
    }
    if (!playing && restWhilePaused()) {
        wait = restMilliseconds;
        return 0;
    }
    if (playing && streamHeld_.load()) releaseStream();
    int64_t least = 0;
    const int64_t room = roomToWrite(playing, wait, least);
    if (room <= 0) return room < 0 ? noSpace : 0;
    bool idle = false;
    const ssize_t taken = writeInto(room, playing, idle);
    if (taken < 0) return refusedWrite;
    // Nothing taken. With sound waiting the device refused it although it
    // reported the room (a sound server's socket can be full for a
    // moment): tried again soon, or the sound it holds runs out meanwhile.
    // Otherwise there is nothing to write: paused, or the sound has ended.
    if (taken == 0) {
        wait = idle ? longestPollMilliseconds : pollMilliseconds;
    } else if (taken == room) {
        // All the room taken: the next is a top-up's worth of play away.
        // Asked at once, the device would tell none (and through a sound
        // server, its library's lock would be taken while the library's
        // thread hands on what was just written: both threads woken once
        // more at each top-up).
        wait = waitForRoom(0, least);
    } else {
        wait = 0;  // room left: on at once
    }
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
        if (taken != 0 || aheadBytes() > 0) return taken;
    }
    if (steadyStream_) return writeSilence(room);
    idle = true;
    return 0;
}

ssize_t LinuxAudioRenderOSSStrategy::writeMovie(int64_t room) {
    if (aheadBytes() == 0 && !decodeAhead(1)) {
        // Nothing counts as played: the clock goes on by itself once the
        // device has played out what it holds.
        playedClock_->setStarved(true);
        return 0;
    }
    playedClock_->setStarved(false);
    const size_t length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(aheadBytes()), room));
    const unsigned char* sound = ahead_.data() + aheadOffset_;
    const int32_t volume = scaledVolume();
    if (!volumeRamp_.isUnity(volume)) {
        scaled_.assign(sound, sound + length);
        volumeRamp_.scale(scaled_.data(), length, volume);
        sound = scaled_.data();
    }
    const ssize_t consumed = writeCounted(sound, length, true);
    if (consumed <= 0) return consumed;
    aheadOffset_ += static_cast<size_t>(consumed);
    volumeRamp_.advance(static_cast<size_t>(consumed / frameBytes()), volume);
    return consumed;
}

bool LinuxAudioRenderOSSStrategy::decodeAhead(int64_t wanted) {
    AudioDecoderContextInterface* source = getAudioSource();
    if (source == nullptr || chunkBuffer_.empty()) return false;
    while (static_cast<int64_t>(aheadBytes()) < wanted) {
        const int32_t decoded = source->decode(chunkBuffer_.data(), chunkSize);
        if (decoded <= 0) return false;
        const size_t kept = keptWrittenBytes();
        if (aheadOffset_ > kept) {
            ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(aheadOffset_ - kept));
            aheadOffset_ = kept;
        }
        ahead_.insert(ahead_.end(), chunkBuffer_.begin(), chunkBuffer_.begin() + std::min(decoded, chunkSize));
    }
    return true;
}

void LinuxAudioRenderOSSStrategy::dropAhead() {
    ahead_.clear();
    aheadOffset_ = 0;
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

bool LinuxAudioRenderOSSStrategy::restWhilePaused() {
    // Dropped at a stop: silence written now would begin a new stream.
    if (streamEnded_) return true;
    // Held at the pause with the movie's sound queued: silence written now
    // would come between it and the resume's sound. A frame cut apart is
    // finished as the resume writes on.
    if (atOnce_ && streamHeld_.load()) return true;
    // A frame cut apart is finished first, whatever comes.
    if (!frameRest_.empty()) return false;
    if (!steadyStream_ || streamHeld_.load()) return true;
    if (holdRefused_) return false;
    {
        std::shared_lock<std::shared_mutex> guard(deviceLock_);
        int64_t delay = 0;
        if (device_ == nullptr || !heldBytes(delay)) return false;
        {
            // Silence only until the movie's sound has played out, and then
            // some: the delay a sound server's library tells may leave out
            // some of what the server still holds.
            std::lock_guard<std::mutex> counting(ledgerLock_);
            if (ledger_.movieAmongLast(delay + bytesFor(holdMarginMilliseconds)) > 0) return false;
        }
        // Held with the silence it has queued, not emptied: emptying
        // (SNDCTL_DSP_RESET) ends a server's stream, and a new stream at the
        // resume took a sink with rewinds up to half a second to start and
        // lost some of its first sound. That silence leads the resume in.
        if (!device_->hold(true)) {
            holdRefused_ = true;
            writeProcessLog("The sound device " + device_->describe() +
                            " cannot hold its stream: it is fed silence while paused");
            return false;
        }
    }
    streamHeld_.store(true);
    return true;
}

void LinuxAudioRenderOSSStrategy::releaseStream() {
    // The stream goes on with the silence it held in front of the movie's
    // sound: no lead-in of its own, a new stream's start-up is not met.
    {
        std::shared_lock<std::shared_mutex> guard(deviceLock_);
        if (device_ != nullptr) device_->hold(false);
    }
    streamHeld_.store(false);
}

void* LinuxAudioRenderOSSStrategy::writerThread(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    auto* render = static_cast<LinuxAudioRenderOSSStrategy*>(thread->getData("audioRender"));
    if (render != nullptr) render->runWriter(*thread);
    return nullptr;
}

void LinuxAudioRenderOSSStrategy::raiseWriterPriority() {
    // Only as far as the limits set for this process allow: a user's
    // desktop grants realtime priority that way (or not at all), and rights
    // beyond them (root's) are not the user's.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        sched_param parameter{};
        parameter.sched_priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, realtimePriority));
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &parameter) == 0) {
            writeProcessLog("The sound writer runs at realtime priority " + std::to_string(parameter.sched_priority));
            return;
        }
    }
    // RLIMIT_NICE allows a niceness down to 20 less the limit.
    if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur > 20) {
        const int lowest = 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
        const int wanted = std::max(lowest, mostNiceness);
        const auto self = static_cast<id_t>(syscall(SYS_gettid));
        if (wanted < getpriority(PRIO_PROCESS, self) && setpriority(PRIO_PROCESS, self, wanted) == 0) {
            writeProcessLog("The sound writer runs at niceness " + std::to_string(wanted));
        }
    }
}

void LinuxAudioRenderOSSStrategy::runWriter(Thread& thread) {
    // Its lateness is the machine's, on the monotonic clock; how long it
    // sleeps is reckoned on the clock the device plays by (the same one,
    // but where a test moves that clock by hand), or a decode that took
    // real time would cut a wait the device's clock never saw pass, and the
    // writer would come back before the room it waits for.
    MicrosecondClock& clock = MicrosecondClock::monotonic();
    MicrosecondClock& deviceClock = *clock_;
    if (!sleeper_) raiseWriterPriority();
    try {
        int64_t due = clock.nowMicroseconds();  // when the writer meant to be back
        int64_t wakeAt = deviceClock.nowMicroseconds();  // the same, by the device's clock
        bool feeding = false;                      // whether it was keeping the device fed
        while (!thread.isStopRequested()) {
            int wait = pollMilliseconds;
            int32_t taken;
            {
                std::lock_guard<std::mutex> writing(writeLock_);
                const bool playing = playing_.load();
                // Only a writer that keeps the device fed with the movie's
                // sound can be late for it.
                const int64_t late = feeding && playing ? std::max<int64_t>(clock.nowMicroseconds() - due, 0) : 0;
                taken = pass(playing, wait, late);
                feeding = wait != restMilliseconds && (steadyStream_ || (playing && !playedClock_->isStarved()));
                due = clock.nowMicroseconds() + int64_t{wait} * 1000;
                wakeAt = deviceClock.nowMicroseconds() + int64_t{wait} * 1000;
                // The device is topped up: now there is time to decode what
                // it will want next.
                if (wait > 0 && playing) decodeAhead(bytesFor(aheadMilliseconds));
            }
            if (taken == noSpace) return endWriter("the sound device no longer reports its free space");
            if (taken == refusedWrite) return endWriter("the sound device refused a write");
            if (wait == 0) continue;
            // The time spent decoding comes off the wait.
            const int64_t left = (wakeAt - deviceClock.nowMicroseconds() + 999) / 1000;
            const int sleep = wait == restMilliseconds ? wait : static_cast<int>(std::clamp<int64_t>(left, 0, wait));
            if (sleep == 0) continue;
            if (sleeper_) {
                sleeper_(sleep);
            } else {
                thread.sleepUnlessStopped(sleep);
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
