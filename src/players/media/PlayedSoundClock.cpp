/*
 * Computes the playback time as the played sound plus an offset, or, in a free run, as a base time
 * plus the running time passed since. `time` is the reading that moves the state: it notes when
 * the sound last advanced, enters a free run when the sound ends or stalls, and leaves it when the
 * device plays on. The other calls feed it or read what it left, all under one lock.
 */
#include "players/media/PlayedSoundClock.h"

#include <algorithm>
#include <string>

#include "framework/ProcessLog.h"

PlayedSoundClock::PlayedSoundClock(MicrosecondClock& clock) : clock_(clock) {}

void PlayedSoundClock::restart() {
    // Whether the writer runs is left as it is; its running time merely counts from 0 again.
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t now = clock_.nowMicroseconds();
    starved_ = false;
    offsetMs_ = 0.0;
    freeRunning_ = false;
    runningBefore_ = 0;
    runStart_ = now;
    lastPlayedMs_ = 0.0;
    lastAdvance_ = now;
    lastAdvanceRunning_ = 0;
    playedSinceRestart_ = false;
}

void PlayedSoundClock::setRunning(bool running) {
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t now = clock_.nowMicroseconds();
    // A repeated start must not move the start of the run, or the time run so far would be lost.
    if (running == running_) return;
    if (running) {
        runStart_ = now;
        // The stall watch starts anew, so the length of a pause is not taken for a device that
        // stopped.
        lastAdvance_ = now;
    } else {
        runningBefore_ += now - runStart_;
    }
    running_ = running;
}

void PlayedSoundClock::setStarved(bool starved) {
    std::lock_guard<std::mutex> guard(lock_);
    starved_ = starved;
}

bool PlayedSoundClock::isFreeRunning() {
    std::lock_guard<std::mutex> guard(lock_);
    return freeRunning_;
}

double PlayedSoundClock::timeAt(double playedMs) {
    std::lock_guard<std::mutex> guard(lock_);
    if (freeRunning_) return -1.0;
    return offsetMs_ + std::max(playedMs, 0.0);
}

bool PlayedSoundClock::isStarved() {
    std::lock_guard<std::mutex> guard(lock_);
    return starved_;
}

double PlayedSoundClock::lastPlayed() {
    std::lock_guard<std::mutex> guard(lock_);
    return lastPlayedMs_;
}

// Takes no lock itself; its callers hold it already.
int64_t PlayedSoundClock::runningMicroseconds(int64_t now) const {
    return runningBefore_ + (running_ ? now - runStart_ : 0);
}

void PlayedSoundClock::enterFreeRun(double playedMs, int64_t now, const char* why, double fromMs) {
    freeRunning_ = true;
    freeRunBaseMs_ = offsetMs_ + std::max(fromMs, 0.0);
    freeRunPlayedMs_ = playedMs;
    freeRunRunning_ = runningMicroseconds(now);
    writeProcessLog(std::string("Sound clock: ") + why + "; the picture follows the system clock from " +
                    std::to_string(static_cast<int64_t>(freeRunBaseMs_)) + " ms");
}

double PlayedSoundClock::time(double playedMs, bool holding) {
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t now = clock_.nowMicroseconds();
    // Where the sound stood at the reading before, and since when.
    const double previousPlayedMs = lastPlayedMs_;
    const int64_t previousRunning = lastAdvanceRunning_;
    if (playedMs != lastPlayedMs_) {
        if (playedMs > 0.0) playedSinceRestart_ = true;
        lastPlayedMs_ = playedMs;
        lastAdvance_ = now;
        lastAdvanceRunning_ = runningMicroseconds(now);
    }
    if (freeRunning_) {
        const double freeTime = freeRunBaseMs_ + static_cast<double>(runningMicroseconds(now) - freeRunRunning_) / 1000.0;
        // Merely moving is not enough: the played time must pass where it stood when the free run
        // began.
        if (playedMs <= freeRunPlayedMs_) return freeTime;
        // The device plays again: go on from the free run's time.
        freeRunning_ = false;
        // With a free run at 5300 ms and 5000 ms played, the offset becomes 300, so 5020 ms played
        // later reads as 5320.
        offsetMs_ = freeTime - std::max(playedMs, 0.0);
        return freeTime;
    }
    if (starved_ && !holding && running_) {
        // The device ran empty somewhere between the last reading and this
        // one, playing at its own pace until then: the time goes on from
        // the last reading at that pace, not from the moment it is noticed.
        const double sinceMs = static_cast<double>(runningMicroseconds(now) - previousRunning) / 1000.0;
        // If the sound last moved to 400 ms and 80 ms of running time have passed, a reading of
        // 400 or 470 starts the free run at 480, one of 500 at 500.
        enterFreeRun(playedMs, now, "no more sound to play",
                     std::max(playedMs, previousPlayedMs + std::max(sinceMs, 0.0)));
    } else if (holding && running_ &&
               now - lastAdvance_ > (playedSinceRestart_ ? stallMicroseconds : startStallMicroseconds)) {
        // Here the device still holds unplayed sound, so the time goes on from the played position
        // without adding the wait.
        enterFreeRun(playedMs, now, "the sound device has stopped playing", playedMs);
    }
    if (freeRunning_) return freeRunBaseMs_;
    return offsetMs_ + std::max(playedMs, 0.0);
}
