/*
 * Playback time is the clock reading less a start moment, turned from microseconds into
 * milliseconds. start() sets that moment or moves it past a pause, pause() only notes when it
 * came, and both they and getTime() read the clock through now(). now() takes no lock itself, so
 * its callers must hold it.
 */
#include "players/media/SystemTimeBase.h"

#include <string>

#include "framework/ProcessLog.h"

SystemTimeBase::SystemTimeBase(MicrosecondClock& clock) : clock_(clock) {}

void SystemTimeBase::start() {
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t moment = now();
    if (!started_) {
        startTime_ = moment;
        started_ = true;
    } else if (pausePending_) {
        // Started at 1000 and paused at 5000, a start at 8000 moves startTime_ to 4000, so
        // getTime() goes on from 4.0 ms.
        startTime_ += moment - pauseTime_;
    }
    pausePending_ = false;
}

void SystemTimeBase::pause() {
    std::lock_guard<std::mutex> guard(lock_);
    // Paused already (a run of the play thread that ended before its first
    // picture started the clock): the clock stands since the first pause.
    if (pausePending_) return;
    pauseTime_ = now();
    pausePending_ = true;
}

double SystemTimeBase::getTime() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) return 0.0;
    return static_cast<double>(now() - startTime_) / 1000.0;
}

void SystemTimeBase::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    started_ = false;
    pausePending_ = false;
}

int64_t SystemTimeBase::now() {
    const int64_t reading = clock_.nowMicroseconds();
    if (hasReading_ && reading < lastReading_) {
        // Corrections add up: readings 100, 70, 90 are answered as 100, 100, 120.
        backwardsCorrection_ += lastReading_ - reading;
        writeProcessLog("SystemTimeBase: the clock went back by " + std::to_string(lastReading_ - reading) +
                        " us; the playback time goes on from where it stood");
    }
    hasReading_ = true;
    lastReading_ = reading;
    return reading + backwardsCorrection_;
}
