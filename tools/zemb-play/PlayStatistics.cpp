/*
 * Keeps the play counts behind one mutex, so that one thread can report frames while another reads
 * the results. Each getter locks for itself, so two calls in a row may see different moments.
 */
#include "PlayStatistics.h"

#include <algorithm>
#include <cmath>

void PlayStatistics::frameShown(double frameTime, double clockTime, bool newPicture) {
    // Read before the lock, so waiting for it does not lengthen the first picture's time.
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(lock_);
    ++shown_;
    if (newPicture && firstPicture_ < 0.0) {
        firstPicture_ = std::chrono::duration<double, std::milli>(now - start_).count();
    }
    // Early and late count alike: a frame of 1000 shown at 960 or 1040 gives 40.
    if (measuring_) worstDrift_ = std::max(worstDrift_, std::fabs(clockTime - frameTime));
}

void PlayStatistics::frameShownStill(bool newPicture) {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(lock_);
    ++shown_;
    if (newPicture && firstPicture_ < 0.0) {
        firstPicture_ = std::chrono::duration<double, std::milli>(now - start_).count();
    }
}

void PlayStatistics::frameSkipped() {
    std::lock_guard<std::mutex> guard(lock_);
    ++skipped_;
}

void PlayStatistics::setMeasuring(bool measuring) {
    std::lock_guard<std::mutex> guard(lock_);
    measuring_ = measuring;
}

// Must come before the first picture, whose time is not worked out again.
void PlayStatistics::setStart(Clock::time_point start) {
    std::lock_guard<std::mutex> guard(lock_);
    start_ = start;
}

int64_t PlayStatistics::shown() {
    std::lock_guard<std::mutex> guard(lock_);
    return shown_;
}

int64_t PlayStatistics::skipped() {
    std::lock_guard<std::mutex> guard(lock_);
    return skipped_;
}

double PlayStatistics::worstDrift() {
    std::lock_guard<std::mutex> guard(lock_);
    return worstDrift_;
}

double PlayStatistics::firstPicture() {
    std::lock_guard<std::mutex> guard(lock_);
    return firstPicture_;
}
