#include "tools/TimeUtility.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// 0 means "not recorded yet"; a reading is shifted by one so it is never 0.
std::atomic<int64_t> startTime{0};

int64_t readClock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

}  // namespace

int64_t TimeUtility::getCurrentTime() {
    int64_t start = startTime.load(std::memory_order_acquire);
    if (start == 0) {
        int64_t first = readClock();
        // Whichever thread reads the clock first records the start time.
        if (startTime.compare_exchange_strong(start, first, std::memory_order_acq_rel)) start = first;
    }
    return readClock() - start;
}

void TimeUtility::sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(milliseconds) * 1000));
}

void TimeUtility::sleepForever() {
    for (;;) sleep(10000);
}

void TimeUtility::init() { startTime.store(readClock(), std::memory_order_release); }
