#include "players/media/SoundFill.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

void SoundFill::configure(const Fills& fills, int64_t bytesPerSecond, int64_t frameBytes, int64_t nowMicroseconds) {
    base_ = fills.base;
    most_ = std::max(fills.most, fills.base);
    busy_ = std::clamp(fills.busy, base_, most_);
    heavy_ = std::clamp(fills.heavy, busy_, most_);
    bytesPerSecond_ = bytesPerSecond;
    frameBytes_ = std::max<int64_t>(frameBytes, 1);
    if (!configured_) forget(nowMicroseconds);
    configured_ = true;
    // What was learnt stands; the target is worked out anew for these fills.
    target_ = base_;
    shrunkAt_ = nowMicroseconds;
    settle(nowMicroseconds);
}

void SoundFill::forget(int64_t nowMicroseconds) {
    target_ = base_;
    lateNow_ = 0;
    lateBefore_.fill(0);
    lateTimesNow_ = 0;
    windowStart_ = nowMicroseconds;
    busyUntil_ = nowMicroseconds;
    heavyUntil_ = nowMicroseconds;
    shrunkAt_ = nowMicroseconds;
    everBusy_ = false;
    lastBusyAt_ = 0;
    presumed_ = false;
    quietSince_ = -1;
}

void SoundFill::markBusy(int64_t nowMicroseconds, bool heavy) {
    busyUntil_ = std::max(busyUntil_, nowMicroseconds + windowMicroseconds);
    if (heavy) heavyUntil_ = std::max(heavyUntil_, nowMicroseconds + windowMicroseconds);
    everBusy_ = true;
    lastBusyAt_ = nowMicroseconds;
}

bool SoundFill::startRun(double averagePercent, double recentPercent, int64_t nowMicroseconds) {
    rollWindow(nowMicroseconds);
    if (recentPercent >= 0.0) return notePressure(recentPercent, nowMicroseconds);
    const bool recentlyBusy = everBusy_ && nowMicroseconds - lastBusyAt_ < memoryMicroseconds;
    if (averagePercent >= busyAveragePressure || recentlyBusy) {
        // Presumed, until the run's first look at the pressure: the average
        // and the memory still tell of a load that has ended. Not new
        // evidence either: a run after a long busy spell does not stretch
        // the memory of it.
        presumed_ = true;
        quietSince_ = -1;
        busyUntilBefore_ = busyUntil_;
        heavyUntilBefore_ = heavyUntil_;
        targetBefore_ = target_;
        const int64_t lastBusyAt = lastBusyAt_;
        const bool everBusy = everBusy_;
        markBusy(nowMicroseconds, averagePercent >= heavyPressure);
        lastBusyAt_ = lastBusyAt;
        everBusy_ = everBusy;
    }
    return settle(nowMicroseconds);
}

void SoundFill::rollWindow(int64_t nowMicroseconds) {
    const int64_t elapsed = nowMicroseconds - windowStart_;
    if (elapsed < windowMicroseconds) return;
    // Whole windows may have passed without a look (a pause): each counts
    // as one without lateness.
    const int64_t passed = elapsed / windowMicroseconds;
    if (passed > static_cast<int64_t>(lateWindows)) {
        lateBefore_.fill(0);
    } else {
        const auto shift = static_cast<std::ptrdiff_t>(passed);
        std::move_backward(lateBefore_.begin(), lateBefore_.end() - shift, lateBefore_.end());
        std::fill(lateBefore_.begin(), lateBefore_.begin() + shift, 0);
        lateBefore_[static_cast<size_t>(passed - 1)] = lateNow_;
    }
    lateNow_ = 0;
    lateTimesNow_ = 0;
    windowStart_ = nowMicroseconds;
}

bool SoundFill::noteLateness(int64_t lateMicroseconds, int64_t nowMicroseconds) {
    rollWindow(nowMicroseconds);
    lateNow_ = std::max(lateNow_, lateMicroseconds);
    if (lateMicroseconds > stallLateMicroseconds ||
        (lateMicroseconds > busyLateMicroseconds && ++lateTimesNow_ >= 2)) {
        // Seen, not presumed: the quiet looks after it do not take it back.
        presumed_ = false;
        markBusy(nowMicroseconds, false);
    }
    return settle(nowMicroseconds);
}

bool SoundFill::notePressure(double percent, int64_t nowMicroseconds) {
    rollWindow(nowMicroseconds);
    const int64_t before = target_;
    if (presumed_ && percent >= busyPressure) {
        // Seen: busy indeed. The heaviest load only where seen too: a fill
        // the average alone asked for beyond the busy one goes at once.
        presumed_ = false;
        if (percent < heavyPressure && heavyUntil_ > heavyUntilBefore_) {
            heavyUntil_ = heavyUntilBefore_;
            takeBack(busy_, nowMicroseconds);
        }
    }
    if (presumed_ && percent >= 0.0) {
        if (quietSince_ < 0) quietSince_ = nowMicroseconds;
        if (nowMicroseconds - quietSince_ >= quietStretchMicroseconds) {
            // Not busy after all: back at once to the fill before the run,
            // so an idle machine's change is heard as soon as ever.
            presumed_ = false;
            busyUntil_ = busyUntilBefore_;
            heavyUntil_ = heavyUntilBefore_;
            takeBack(base_, nowMicroseconds);
            return settle(nowMicroseconds) || target_ != before;
        }
    }
    if (percent >= busyPressure) markBusy(nowMicroseconds, percent >= heavyPressure);
    return settle(nowMicroseconds) || target_ != before;
}

void SoundFill::takeBack(int64_t least, int64_t nowMicroseconds) {
    target_ = std::min(target_, std::max(targetBefore_, least));
    shrunkAt_ = nowMicroseconds;
}

bool SoundFill::settle(int64_t nowMicroseconds) {
    const int64_t late = std::max(lateNow_, *std::max_element(lateBefore_.begin(), lateBefore_.end()));
    int64_t wanted = 2 * late * bytesPerSecond_ / 1000000;
    if (nowMicroseconds < busyUntil_) wanted = std::max(wanted, busy_);
    if (nowMicroseconds < heavyUntil_) wanted = std::max(wanted, heavy_);
    wanted = std::clamp(wanted, base_, most_);
    int64_t target = wanted;
    if (wanted >= target_) {
        shrunkAt_ = nowMicroseconds;
    } else {
        // A hundredth of a second of sound for each second since it last shrank.
        const int64_t step = (nowMicroseconds - shrunkAt_) * bytesPerSecond_ / 100000000;
        if (step < frameBytes_) return false;
        target = std::max(wanted, target_ - step);
        shrunkAt_ = nowMicroseconds;
    }
    target -= target % frameBytes_;
    if (target == target_) return false;
    target_ = target;
    return true;
}

int64_t SoundFill::processorStallMicroseconds() { return readProcessorPressure().stallMicroseconds; }

bool SoundFill::everyProcessorTaken(const char* loadPath) {
    std::FILE* file = std::fopen(loadPath, "re");
    if (file == nullptr) return false;
    // "0.50 0.40 0.30 2/345 12345": the fourth field's first number is
    // the count of tasks runnable now.
    long long running = -1;
    if (std::fscanf(file, "%*f %*f %*f %lld/", &running) != 1) running = -1;
    std::fclose(file);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // The count includes the task that reads it.
    return running > 0 && processors > 0 && running - 1 >= processors;
}

double SoundFill::pressureOrOccupancy(double percent, bool everyProcessorTaken) {
    return everyProcessorTaken ? std::max(percent, busyPressure) : percent;
}

SoundFill::ProcessorPressure SoundFill::readProcessorPressure(const char* path) {
    ProcessorPressure pressure;
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) return pressure;
    double avg10 = 0.0, avg60 = 0.0, avg300 = 0.0;
    long long total = -1;
    if (std::fscanf(file, "some avg10=%lf avg60=%lf avg300=%lf total=%lld", &avg10, &avg60, &avg300, &total) == 4 &&
        avg10 >= 0.0 && avg10 <= 100.0 && total >= 0) {
        pressure.average10 = avg10;
        pressure.stallMicroseconds = total;
    }
    std::fclose(file);
    return pressure;
}

bool SoundFill::worthTelling(int64_t toldMilliseconds, int64_t nowMilliseconds, int64_t baseMilliseconds) {
    if (toldMilliseconds < 0 || nowMilliseconds > toldMilliseconds) return true;
    if (nowMilliseconds == toldMilliseconds) return false;
    return nowMilliseconds <= baseMilliseconds || toldMilliseconds - nowMilliseconds >= tellStepMilliseconds;
}
